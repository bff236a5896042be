/*
 * Answers a script's question for a named value by trying groups of keys in turn and writing the
 * first match through Answer, which sets a value and its type together. GetEngineValue starts with
 * the keys that need no deck, then the table of control states, then the effects, and turns to the
 * audio engine last, so the earlier groups are tried even when there is none. Artist and title can
 * pass through getScrollTextValue, whose position per deck and text is shared state behind
 * scrollLock. The key list at the end is written out separately and takes no part in a lookup.
 */
#include "main_dj/script/QVEngineValues.h"

#include "main_dj/actions/QVEffectActions.h"
#include "main_dj/frame/QVAppState.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "actions_dj/ActionVocabulary.h"
#include "common/Utf8.h"
#include "dsp/deck/CSoundSource.h"
#include "dsp/players/QVSamplerPlayer.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeJogWheel.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "gui_nodes/QVNodeVUMeter.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVSkinControls.h"

namespace {

constexpr double kFramesPerSecond = 44100.0;
// About 10 ms at 44100 frames per second: 440 / 44100 = 0.00998 s.
constexpr int kCueNearFrames = 440;
constexpr int kScrollDecks = 2;
constexpr int kScrollTexts = 3;
constexpr int kSamplerKeys = 8;

// Keys answered by a control's state: a button's switch or a slider's position. A global
// action's control is read whatever the deck.
struct ControlKey {
  char const* key;
  char const* control;
};
constexpr ControlKey kControlKeys[] = {
    {"keyLock", "deck_key_lock"},
    {"monitor", "deck_monitor"},
    {"analogIn", "deck_analogin"},
    {"timecodeIn", "deck_timecodein"},
    {"brake", "deck_brake"},
    {"reverse", "deck_reverse"},
    {"micKillLow", "mic_kill_low"},
    {"micKillMid", "mic_kill_mid"},
    {"micKillHigh", "mic_kill_high"},
    {"killLow", "deck_kill_low"},
    {"killMid", "deck_kill_mid"},
    {"killHigh", "deck_kill_high"},
    {"onAir", "onair"},
    {"talkOver", "talkover"},
    {"autoDj", "autodj"},
    {"random", "random"},
    {"crossfader", "crossfader"},
    {"cfAudio", "cf_audio"},
    {"cfVideo", "cf_video"},
    {"monitorGain", "monitor_gain"},
};

// The deck effects with a button, a dry/wet knob and two parameter knobs each.
constexpr char const* kEffects[] = {"Pan",     "Flanger",  "Phaser",     "Reverb",      "Echo",      "Delay",
                                    "Beatwaw", "CutoffLP", "CutoffHP", "BitCrusher", "Tremolo"};
// Runs in step with kEffectControlSuffixes: index k must mean the same knob in both, and the empty
// entry is the effect's own button.
constexpr char const* kEffectKnobSuffixes[] = {"", "DryWet", "Param1", "Param2"};
constexpr char const* kEffectControlSuffixes[] = {"", "_drywet", "_param1", "_param2"};

std::string lower(std::string s) {
  // The cast to unsigned char matters because tolower is undefined for negative values other than
  // EOF, and a char holding a byte above 127 can be negative.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// --- Controls ---

int controlAction(char const* control) { return GetActionIndex(control); }

// Index 0 counts as an unknown name here. The result is also null when the node table has nothing
// for the action, so callers must accept null.
QVDrawNode* controlNode(char const* control, int deck) {
  int const action = controlAction(control);
  if (action == 0) return nullptr;
  // A global action's node sits in its global slot; the deck's copies are never set.
  return skinControl(action, GetActionGlobal(action) != 0 ? 0 : deck);
}

bool perDeck(char const* control) { return GetActionGlobal(controlAction(control)) == 0; }

// A null node fails both casts, so a control missing from the skin reads as 0, the same as a
// button that is off.
int controlState(QVDrawNode* node) {
  if (auto* button = dynamic_cast<QVNodeButton*>(node)) return button->getSwitched() ? 1 : 0;
  if (auto* slider = dynamic_cast<QVNodeSliderKnob*>(node)) return slider->GetPos();
  return 0;
}

double meterDb(char const* control, int deck) {
  auto* meter = dynamic_cast<QVNodeVUMeter*>(controlNode(control, deck));
  return meter != nullptr ? meter->getValueDB() : 0.0;
}

// --- Scroll windows ---

struct ScrollRecord {
  // Counted in bytes, unlike offset, which counts code points.
  int length = 0;
  int offset = 0;
  int step = 1;
  char text[kScrollTextBytes + 1] = {};
};
std::mutex scrollLock;
ScrollRecord scrollValues[kScrollDecks][kScrollTexts];

// Byte offsets of each code point's start, and the end.
std::vector<size_t> codePointStarts(char const* text) {
  std::vector<size_t> starts;
  size_t i = 0;
  for (; text[i] != '\0'; ++i) {
    // Bytes of the form 10xxxxxx continue a code point and are skipped: "aé", stored as 61 C3 A9,
    // gives the starts 0 and 1 and the end 3.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(i);
  return starts;
}

void copyText(char* out, char const* text) {
  // memmove is used because out and text may be the same buffer; n + 1 takes the terminator along.
  size_t const n = std::strlen(text);
  std::memmove(out, text, n + 1);
}

// --- Deck answers ---

bool hasTrack(CSoundSource& deck) { return deck.GetLength() > 0; }

std::string artistTitle(CSoundSource& deck, int which) {
  if (!hasTrack(deck)) return {};
  std::string const artist = deck.GetArtist().toStdString();
  std::string const title = deck.GetTitle().toStdString();
  if (which == 1) return artist;
  if (which == 2) return title;
  if (artist.empty()) return title;
  if (title.empty()) return artist;
  return artist + " - " + title;
}

// Holds references to the caller's outputs, so a write lands there at once. The type changes
// together with its value, and the other outputs keep what they had.
struct Answer {
  int& outInt;
  double& outNumber;
  char* outText;
  int& outType;
  void integer(int v) { outInt = v, outType = kEngineValueInt; }
  void number(double v) { outNumber = v, outType = kEngineValueNumber; }
  void text(std::string const& v) {
    utf8::copyBounded(outText, kEngineValueTextBytes, v);
    outType = kEngineValueText;
  }
};

bool effectKey(std::string const& key, int deck, Answer& answer) {
  for (char const* effect : kEffects) {
    for (size_t k = 0; k < std::size(kEffectKnobSuffixes); ++k) {
      if (key != std::string("fx") + effect + kEffectKnobSuffixes[k]) continue;
      // Key "fxCutoffLPDryWet" reads the control "deck_fx_cutofflp_drywet".
      std::string const control = "deck_fx_" + lower(effect) + kEffectControlSuffixes[k];
      answer.integer(controlState(controlNode(control.c_str(), deck)));
      return true;
    }
  }
  // The effect chosen in slot 1 or 2, and its knobs scaled to a controller's 0..127.
  for (int slot = 1; slot <= 2; ++slot) {
    std::string const prefix = "fx" + std::to_string(slot);
    if (key == prefix) {
      answer.integer(currentFxBankOfDeck(deck, slot - 1));
      return true;
    }
    for (char const* knob : {"DryWet", "Param1", "Param2"}) {
      if (key != prefix + knob) continue;
      std::string const control = "deck_fx" + std::to_string(slot) + "_" + lower(knob);
      int const v = controlState(controlNode(control.c_str(), deck));
      // The slider's position is taken as 0..1000: 250 gives 31.75, which rounds to 32, and 1000
      // gives 127.
      answer.integer(static_cast<int>(std::lrintf(static_cast<float>(v) / 1000.0f * 127.0f)));
      return true;
    }
  }
  return false;
}

bool samplerKey(std::string const& key, Answer& answer) {
  for (int i = 1; i <= kSamplerKeys; ++i) {
    std::string const prefix = "sampler" + std::to_string(i);
    bool const loaded = key == prefix + "loaded";
    if (!loaded && key != prefix + "playing") continue;
    QVSamplerPlayer* const sampler = QVSamplerPlayer::getSampler(i - 1);
    // The key is known even if the sampler is not there, so it answers 0 instead of falling
    // through as unknown.
    if (sampler == nullptr) return answer.integer(0), true;
    answer.integer(loaded ? (sampler->GetLength() > 0 ? 1 : 0) : (sampler->GetPlaying() != 0 ? 1 : 0));
    return true;
  }
  return false;
}

// Keys that need no deck.
bool globalKey(std::string const& key, Answer& answer) {
  if (key == "onbeat") return answer.integer(0), true;
  if (key == "vumeterMic") return answer.number(meterDb("vm_microphone", 0)), true;
  if (key == "vumeterMasterL") return answer.number(meterDb("vm_masterl", 0)), true;
  if (key == "vumeterMasterR") return answer.number(meterDb("vm_masterr", 0)), true;
  if (key == "pitchRange") {
    int range = 0;
    QVPreferences* const store = getPreferencesObject();
    // A failed read answers 0, whatever it may have left in range.
    if (store == nullptr || !store->getValue("PitchRange", range)) range = 0;
    return answer.integer(range), true;
  }
  if (key == "lbMode") {
    QVNodeManager* const manager = skinNodeManager();
    QVDrawNode* const focus = manager != nullptr ? manager->getKBFocusNode() : nullptr;
    int mode = 0;
    // The null test comes first because controlNode is null too when the skin has no such list,
    // and two nulls would compare equal.
    if (focus != nullptr && focus == controlNode("browser", 0)) mode = 1;
    if (focus != nullptr && focus == controlNode("sidelist", 0)) mode = 2;
    return answer.integer(mode), true;
  }
  return samplerKey(key, answer);
}

bool textKey(std::string const& key, int deck, Answer& answer, int scrollWidth) {
  int const which = key == "artist-title" ? 0 : key == "artist" ? 1 : key == "title" ? 2 : -1;
  if (which < 0) return false;
  std::string const text = artistTitle(appState().objects.audioEngine->deck(deck), which);
  // Without a track the text is emptied; only "artist-title" still answers it.
  if (which != 0 && !hasTrack(appState().objects.audioEngine->deck(deck))) {
    answer.outText[0] = '\0';
    return true;
  }
  answer.text(text);
  // The text goes in and comes out through one buffer, which works because getScrollTextValue
  // copies its input before writing.
  if (scrollWidth >= 1) getScrollTextValue(deck, which, scrollWidth, answer.outText, answer.outText);
  return true;
}

// The keys read from the deck's state, all from one copy of it.
bool deckStateKey(std::string const& key, CSoundSource& d, int position, Answer& answer) {
  // Rules out other keys first, so that they do not cost a copy of the deck's state.
  bool const cueKey = key == "cue" || key.starts_with("cuepos");
  if (!cueKey && !key.starts_with("loop")) return false;
  TDeckState const state = d.state();
  if (key == "cue") {
    // A cue below 1 counts as not set. With the cue at frame 44100, position 44500 is 400 frames
    // away and answers 1, while 44600 answers 0.
    int const cue = state.cueFrame(-1);
    return answer.integer(cue >= 1 && std::abs(cue - position) <= kCueNearFrames ? 1 : 0), true;
  }
  if (key == "loopSize") return answer.integer(d.loopSizeIn64Divisions(state)), true;
  if (key == "looping") return answer.integer(state.loops.active != 0 ? 1 : 0), true;
  if (key == "loopIn") return answer.integer(state.loops.inPending != 0 ? 1 : 0), true;
  for (int i = 1; i <= CSoundSource::kHotCues; ++i) {
    if (key == "cuepos" + std::to_string(i)) return answer.integer(state.cueFrame(i - 1)), true;
  }
  for (int i = 1; i <= TDeckLoops::kSaved; ++i) {
    if (key == "looppos" + std::to_string(i)) return answer.integer(state.loops.saved[i - 1].start), true;
  }
  return false;
}

// Needs an audio engine and deck 0 or 1; GetEngineValue checks both before calling. Length and
// position are read once here and shared by the time keys and the cue test.
bool deckKey(std::string const& key, int deck, Answer& answer) {
  CSoundSource& d = appState().objects.audioEngine->deck(deck);
  int const length = d.GetLength();
  int const position = d.GetCurrentPos();
  if (key == "bpm") return answer.number(d.GetCurrentBPM()), true;
  if (key == "currentBpm") {
    int const pitch = controlState(controlNode("deck_pitch", deck));
    // The slider counts ten-thousandths and lowers the tempo as it rises: at 500 a deck BPM of 120
    // answers 120 x 0.95 = 114.
    return answer.number(d.GetCurrentBPM() * (1.0 - pitch / 10000.0)), true;
  }
  if (key == "pitch") return answer.integer(d.GetPitch()), true;
  if (key == "timeElapsed") return answer.number(length > 0 ? position / kFramesPerSecond : 0.0), true;
  if (key == "timeRemain") return answer.number(length > 0 ? (length - position) / kFramesPerSecond : 0.0), true;
  if (key == "play") return answer.integer(length > 0 && d.isPlaying() ? 1 : 0), true;
  if (key == "pitchIs0") return answer.integer(controlState(controlNode("deck_pitch", deck)) == 0 ? 1 : 0), true;
  if (key == "cueposin") return answer.integer(d.GetMixInCue()), true;
  if (key == "cueposout") return answer.integer(d.GetMixOutCue()), true;
  if (deckStateKey(key, d, position, answer)) return true;
  if (key == "vumeterDeck") return answer.number(meterDb("vm_deck", deck)), true;
  if (key == "vumeterDeckL") return answer.number(meterDb("vm_deckl", deck)), true;
  if (key == "vumeterDeckR") return answer.number(meterDb("vm_deckr", deck)), true;
  if (key == "jogWheelAngle") {
    auto* wheel = dynamic_cast<QVNodeJogWheel*>(controlNode("deck_wheel", deck));
    return answer.number(wheel != nullptr ? wheel->getAngle() : 0.0), true;
  }
  return false;
}

}  // namespace

// An unknown key leaves outType at unknown and the value outputs untouched, as does a per-deck key
// with a deck out of range, so a caller must look at outType before using a value.
void GetEngineValue(char const* key, int deck, int& outInt, double& outNumber, char* outText, int& outType,
                    int scrollWidth) {
  outType = kEngineValueUnknown;
  if (key == nullptr || outText == nullptr) return;
  std::string const k = key;
  Answer answer{outInt, outNumber, outText, outType};
  if (globalKey(k, answer)) return;
  for (ControlKey const& c : kControlKeys) {
    if (k != c.key) continue;
    // A global control ignores the deck, so it answers even for deck -1.
    if (perDeck(c.control) && (deck < 0 || deck > 1)) return;
    answer.integer(controlState(controlNode(c.control, deck)));
    return;
  }
  // Everything else reads a deck: never an index outside the two decks.
  if (deck < 0 || deck > 1) return;
  if (effectKey(k, deck, answer)) return;
  if (appState().objects.audioEngine == nullptr) return;
  if (textKey(k, deck, answer, scrollWidth)) return;
  deckKey(k, deck, answer);
}

// Each call shows the window at the stored offset, then moves the offset for the next call.
// "ABCDE" with a width of 3 gives ABC, BCD, CDE, BCD, ABC and so on: at offset 2 the window
// touches the end and the step turns to -1, at offset 0 it turns back to 1.
void getScrollTextValue(int deck, int which, int width, char const* text, char* out) {
  if (text == nullptr || out == nullptr) return;
  if (deck < 0 || deck >= kScrollDecks || which < 0 || which >= kScrollTexts) {
    copyText(out, text);
    return;
  }
  // This copy is taken before out is written, since both may be one buffer. The cut at 511 bytes
  // leaves room for the terminator in the record's 512.
  std::string incoming = text;
  incoming.resize(utf8::boundaryAtOrBefore(incoming, kScrollTextBytes));
  std::lock_guard<std::mutex> lock(scrollLock);
  ScrollRecord& r = scrollValues[deck][which];
  // A new text starts at its beginning; a change of width alone keeps the place.
  if (static_cast<int>(incoming.size()) != r.length || incoming != r.text) {
    std::memcpy(r.text, incoming.c_str(), incoming.size() + 1);
    r.length = static_cast<int>(incoming.size());
    r.offset = 0;
    r.step = 1;
  }
  std::vector<size_t> const starts = codePointStarts(r.text);
  int const characters = static_cast<int>(starts.size()) - 1;
  // Text that fits is shown whole, and the offset stays as it was for a later, narrower window.
  if (width >= characters) {
    copyText(out, r.text);
    return;
  }
  // A narrower window than last time leaves the offset where a wider one may not reach.
  if (r.offset > characters - width) r.offset = characters - width;
  if (r.offset < 0) r.offset = 0;
  size_t const from = starts[static_cast<size_t>(r.offset)];
  size_t const to = starts[static_cast<size_t>(r.offset + width)];
  std::memmove(out, r.text + from, to - from);
  out[to - from] = '\0';
  r.offset += r.step;
  if (r.offset + width >= characters) r.step = -1;
  if (r.offset < 1) r.step = 1;
}

void resetScrollTextValues() {
  std::lock_guard<std::mutex> lock(scrollLock);
  for (auto& deck : scrollValues) {
    for (ScrollRecord& r : deck) r = ScrollRecord();
  }
}

namespace {

// Kept by hand apart from the matching code: a key added to a lookup shows up in the list when it
// is added here as well.
std::vector<std::string> makeKeyList() {
  std::vector<std::string> keys = {"bpm",     "currentBpm", "pitch",    "timeElapsed", "timeRemain", "artist-title",
                                   "artist",  "title",      "play",     "cue",         "keyLock",    "pitchIs0",
                                   "loopSize", "looping",   "loopIn",   "monitor"};
  for (int i = 1; i <= CSoundSource::kHotCues; ++i) keys.push_back("cuepos" + std::to_string(i));
  keys.insert(keys.end(), {"cueposin", "cueposout"});
  for (int i = 1; i <= 5; ++i) keys.push_back("looppos" + std::to_string(i));
  keys.insert(keys.end(), {"onbeat", "vumeterDeck", "vumeterDeckL", "vumeterDeckR", "vumeterMic", "vumeterMasterL",
                           "vumeterMasterR", "analogIn", "timecodeIn", "brake", "reverse", "micKillLow", "micKillMid",
                           "micKillHigh", "killLow", "killMid", "killHigh"});
  for (char const* suffix : kEffectKnobSuffixes) {
    for (char const* effect : kEffects) keys.push_back(std::string("fx") + effect + suffix);
  }
  keys.insert(keys.end(), {"onAir", "talkOver", "autoDj", "random", "lbMode"});
  for (char const* state : {"loaded", "playing"}) {
    for (int i = 1; i <= kSamplerKeys; ++i) keys.push_back("sampler" + std::to_string(i) + state);
  }
  keys.insert(keys.end(), {"crossfader", "cfAudio", "cfVideo", "pitchRange", "jogWheelAngle", "monitorGain", "fx1",
                           "fx2", "fx1DryWet", "fx2DryWet", "fx1Param1", "fx2Param1", "fx1Param2", "fx2Param2"});
  return keys;
}

std::vector<std::string> const& keyList() {
  // Built on the first call and not changed afterwards, so the pointers getEngineValueKey hands
  // out stay valid while the program runs.
  static std::vector<std::string> const keys = makeKeyList();
  return keys;
}

}  // namespace

int getEngineValueKeyCount() { return static_cast<int>(keyList().size()); }

char const* getEngineValueKey(int index) {
  if (index < 0 || index >= getEngineValueKeyCount()) return nullptr;
  return keyList()[static_cast<size_t>(index)].c_str();
}
