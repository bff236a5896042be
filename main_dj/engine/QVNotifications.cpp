/*
 * Turns the state of the decks, samplers and skin into named notifications and sends the ones that
 * changed. HandleControllerNotifications is one pass: it advances the blink counters, polls into
 * the slots, takes the changed slots, then gives each to MainNotification, which updates the skin,
 * and to the fan-out. Every slot holds a current and a last sent value under slotsLock, so several
 * changes between two passes go out as one, with the latest value. The lock is released before
 * sending, so a receiver may set notifications itself.
 */
#include "main_dj/engine/QVNotifications.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "common/QVUtilities.h"
#include "dsp/deck/CSoundSource.h"
#include "dsp/players/QVSamplerPlayer.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "gui_nodes/QVNodeText.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppState.h"
#include "main_dj/engine/QVEngineReads.h"

namespace {

constexpr int kDeckSlots = 4;
constexpr int kDeckNames = 53;
constexpr int kGlobalNames = 24;
// 53 names for 4 decks plus 24 global names make 236 slots. A name added to a list needs its count
// and kCtrlNotifsTotal raised with it.
static_assert(kDeckNames * kDeckSlots + kGlobalNames == kCtrlNotifsTotal);
// 441 frames at 44100 per second are 10 ms.
constexpr int kCueWindowFrames = 441;
constexpr int kSampleRate = 44100;
constexpr int kCuePoints = 10;
constexpr int kLoopSlots = 5;
static_assert(kLoopSlots == TDeckLoops::kSaved);

constexpr char const* kDeckNameList[kDeckNames] = {
    "beatPos", "play", "cue", "keyLock", "pitchIs0", "loopSize", "loopIn", "looping", "loopBlink", "monitor",
    "onbeat", "cuepos1", "cuepos2", "cuepos3", "cuepos4", "cuepos5", "cuepos6", "cuepos7", "cuepos8", "cuepos9",
    "cuepos10", "cueposin", "cueposout", "artist", "title", "analogIn", "timecodeIn", "brake", "justLoaded",
    "looppos1", "looppos2", "looppos3", "looppos4", "looppos5", "reverse", "fxPan", "fxFlanger", "fxPhaser",
    "fxReverb", "fxEcho", "fxDelay", "fxBeatwaw", "fxCutoffLP", "fxCutoffHP", "fxBitCrusher", "fxTremolo",
    "killLow", "killMid", "killHigh", "micKillLow", "micKillMid", "micKillHigh", "sequencer",
};
constexpr char const* kGlobalNameList[kGlobalNames] = {
    "sampler1", "sampler2", "sampler3", "sampler4", "sampler5", "sampler6", "sampler7", "sampler8",
    "samplerBlink1", "samplerBlink2", "samplerBlink3", "samplerBlink4", "samplerBlink5", "samplerBlink6",
    "samplerBlink7", "samplerBlink8", "onAir", "talkOver", "autoDj", "random", "loopMode", "lbMode", "lbBrowsing",
    "pitchRange",
};

// A difference between current and sent is what makes a slot go out. deck is -1 for the global
// names, and oneShot marks an event rather than a lasting state.
struct Slot {
  char const* name;
  int deck;
  bool oneShot;
  TQVNotificationValue current;
  TQVNotificationValue sent;
};

// Slots of one name, deck 0 to 3, follow each other; the global names come last.
std::array<Slot, kCtrlNotifsTotal> makeSlots() {
  std::array<Slot, kCtrlNotifsTotal> slots{};
  int i = 0;
  for (char const* name : kDeckNameList) {
    for (int deck = 0; deck < kDeckSlots; ++deck) slots[i++] = {name, deck, std::strcmp(name, "justLoaded") == 0, {}, {}};
  }
  for (char const* name : kGlobalNameList) slots[i++] = {name, -1, std::strcmp(name, "lbBrowsing") == 0, {}, {}};
  return slots;
}

std::mutex slotsLock;
std::array<Slot, kCtrlNotifsTotal> slots = makeSlots();  // values under slotsLock

// The pass's state (render thread).
int globalBlinkCount = 1;
int globalBlinkFastCount = 1;
int loopBlinkCount[QVAudioEngine::kDecks] = {0, 0};
TNotificationFanOut fanOut;
struct Outgoing {
  Slot const* slot;
  TQVNotificationValue value;
};
// The values are copied here so they can be sent without the lock; the slot pointer serves only
// for the name and deck. Static storage keeps this large array off the stack.
std::array<Outgoing, kCtrlNotifsTotal> outgoing;  // the changed slots of one pass

// Copies at most 511 bytes, never ending inside a UTF-8 character, and leaves the last byte 0.
void copyNotificationText(char (&to)[kCtrlNotifTextBytes], char const* from) {
  // The scan is bounded, so a longer text is not read to its end just to measure it.
  size_t length = strnlen(from, kCtrlNotifTextBytes);
  if (length > kCtrlNotifTextBytes - 1) {
    // When the first byte left out continues a character, the cut moves back to that character's
    // start. A two-byte character at 510 and 511 is dropped whole and 510 bytes are copied.
    length = kCtrlNotifTextBytes - 1;
    while (length > 0 && (static_cast<unsigned char>(from[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(to, from, length);
  // Zeroing the rest ends the string and removes what a longer earlier text left behind.
  std::memset(to + length, 0, kCtrlNotifTextBytes - length);
}

bool sameValue(TQVNotificationValue const& a, TQVNotificationValue const& b) {
  // The number is compared exactly, so even the smallest change counts as a new value.
  return a.value == b.value && a.number == b.number && std::strcmp(a.text, b.text) == 0;
}

// Counts up through the lit phase, then down through the dark one, and steps over 0. With a limit
// of 4 the counts are 1, 2, 3, -1, -2, -3 and 1 again, so three passes on and three off; a limit
// of 8 gives seven and seven.
void advanceBlink(int& count, int limit) {
  count += count > 0 ? 1 : -1;
  if (count >= limit) count = -1;
  else if (count <= -limit) count = 1;
}

// The loop start is set and the end awaited: 1, 1, 1, 0, 0, 0, 1 ... over the passes.
int loopBlink(int deck, bool looping, bool loopStartSet) {
  int& count = loopBlinkCount[deck];
  if (looping || !loopStartSet) {
    // Zero means no blink is running, so the next pending loop starts with the light on.
    count = 0;
    return looping ? 1 : 0;
  }
  if (count == 0) count = 1;
  else advanceBlink(count, 4);
  return count > 0 ? 1 : 0;
}

int actionOf(char const* name) { return GetActionIndex(name); }

// The random switch only writes its setting, which is what it shows.
bool randomOn() {
  // A missing store, a missing setting and a stored 0 all read as off.
  int value = 0;
  QVPreferences* const store = appState().objects.preferences;
  return store != nullptr && store->getValue("Random", value) && value != 0;
}

// The null text leaves the text already in the slot as it was.
void set(char const* name, int deck, int value, double number = 0.0) {
  SetControllerNotification(name, deck, value, number, nullptr);
}

void lightMixPads(int deck, TDeckState const& state);

// Writes one deck's state into its slots. The play light is steady while playing, blinks for a
// loaded but stopped track and is dark without one. The cue light is steady when stopped near the
// cue, and otherwise blinks while a cue point can be set.
void pollDeck(int d, CSoundSource& deck) {
  // One reading of the deck: the lights of one poll show one state of it.
  DeckDisplaySnapshot const snapshot = deck.displaySnapshot();
  TDeckState const& state = snapshot.state;
  bool const looping = state.loops.active != 0;
  bool const loopStartSet = state.loops.inPending != 0;
  bool const playing = state.transport.playing != 0;
  int const length = snapshot.lengthFrames;
  int const position = snapshot.positionFrames;
  int const cue = state.cueFrame(-1);
  // A cue frame below 1 counts as unset. With the cue at 44100 and the deck stopped at 44300 the
  // distance is 200, which is near; at 44541 it is 441, which is not.
  bool const nearCue = cue >= 1 && !playing && std::abs(cue - position) < kCueWindowFrames;

  set("keyLock", d, state.transport.keyLock != 0 ? 1 : 0);
  set("pitchIs0", d, pitchSliderPositionOf(state) == 0 ? 1 : 0);
  set("loopSize", d, deck.loopSizeIn64Divisions(state));
  set("looping", d, looping ? 1 : 0);
  set("loopIn", d, loopStartSet ? 1 : 0);
  set("monitor", d, deckIsMonitored(d) ? 1 : 0);
  char name[24];
  for (int i = 0; i < kCuePoints; ++i) {
    // Names count from 1 and cue slots from 0, so "cuepos1" carries slot 0.
    std::snprintf(name, sizeof name, "cuepos%d", i + 1);
    set(name, d, state.cueFrame(i));
  }
  set("cueposin", d, deck.GetMixInCue());
  set("cueposout", d, deck.GetMixOutCue());
  lightMixPads(d, state);
  for (int i = 0; i < kLoopSlots; ++i) {
    std::snprintf(name, sizeof name, "looppos%d", i + 1);
    set(name, d, state.loops.saved[i].start);
  }
  set("play", d, playing || (length >= 1 && globalBlinkCount > 0) ? 1 : 0);
  set("cue", d, nearCue || (CSoundSource::canSetCuePointNow(state) && globalBlinkCount > 0) ? 1 : 0);
  set("loopBlink", d, loopBlink(d, looping, loopStartSet));
}

void pollGlobals() {
  // Both indices are looked up on the first call and kept.
  static int const browserAction = actionOf("browser");
  static int const sidelistAction = actionOf("sidelist");
  set("random", -1, randomOn() ? 1 : 0);
  int listMode = 0;
  if (QVNodeManager* manager = skinNodeManager()) {
    QVDrawNode* const focus = manager->getKBFocusNode();
    // The null test on the focus keeps it from matching a control that the skin lacks.
    if (focus != nullptr && focus == skinControl(browserAction)) listMode = 1;
    else if (focus != nullptr && focus == skinControl(sidelistAction)) listMode = 2;
  }
  set("lbMode", -1, listMode);
  // Without an engine the sampler slots keep their last values, while the random switch and the
  // list mode above are still polled.
  if (appState().objects.audioEngine == nullptr) return;
  char name[24];
  for (int i = 0; i < QVAudioEngine::kSamplers; ++i) {
    QVSamplerPlayer& sampler = appState().objects.audioEngine->sampler(i);
    // The sampler's value tells whether it holds a sound and its number whether it plays;
    // MainNotification lights the button from the number.
    bool const holds = sampler.GetLength() >= 1;
    bool const playing = sampler.GetPlaying() != 0;
    std::snprintf(name, sizeof name, "sampler%d", i + 1);
    set(name, -1, holds ? 1 : 0, playing ? 1.0 : 0.0);
    // A loaded sampler is lit steadily while stopped and flashes while playing; an empty one stays
    // dark.
    std::snprintf(name, sizeof name, "samplerBlink%d", i + 1);
    set(name, -1, holds && (!playing || globalBlinkFastCount > 0) ? 1 : 0);
  }
}

// Takes the changed slots; a one-shot slot is cleared without that clearing being sent.
int takeChangedSlots() {
  std::lock_guard<std::mutex> lock(slotsLock);
  int count = 0;
  for (Slot& slot : slots) {
    if (sameValue(slot.current, slot.sent)) continue;
    outgoing[count++] = {&slot, slot.current};
    if (slot.oneShot) {
      // Both sides return to the same blank value, so the clearing is not seen as a change and the
      // same event counts as new next time. A "justLoaded" of 1 set before each of two passes is
      // sent twice, where an ordinary slot would send it once.
      slot.current = {};
      slot.sent = {};
    } else {
      slot.sent = slot.current;
    }
  }
  return count;
}

void lightButton(int action, int deck, bool on) {
  if (auto* button = skinControlAs<QVNodeButton>(action, deck)) button->setMouseOverBlocked(on);
}

// minimum is the lowest frame count that has a time: callers pass 1 for cues, where 0 is unset,
// and 0 for loops.
void showTime(int action, int deck, int frames, int minimum) {
  if (auto* label = skinControlAs<QVNodeText>(action, deck)) {
    label->setCaption(convert_sample_time_to_digits(frames, kSampleRate, "-", minimum).c_str());
  }
}

// The skin controls each notification lights or labels, resolved once.
struct SkinTargets {
  int play = actionOf("deck_play_pause");
  int cue = actionOf("deck_cue");
  int resetPitch = actionOf("deck_reset_pitch");
  // Entries 0 to 9 are the numbered cues, 10 is the mix-in point and 11 the mix-out point. The
  // last two are read through kMixInSlot and kMixOutSlot, so those constants and this order must
  // agree.
  int cueLabels[12];
  int cueButtons[12];
  int loopInEnd = actionOf("deck_loop_in_end");
  int loopOut = actionOf("deck_loop_out");
  int loopLabels[kLoopSlots];
  int loopButtons[kLoopSlots];
  int samplerPlay = actionOf("sampler1_play");
  SkinTargets() {
    char name[32];
    for (int i = 0; i < kCuePoints; ++i) {
      std::snprintf(name, sizeof name, "deck_cue%d_label", i + 1);
      cueLabels[i] = actionOf(name);
      std::snprintf(name, sizeof name, "deck_cuepos_%d", i + 1);
      cueButtons[i] = actionOf(name);
    }
    cueLabels[10] = actionOf("deck_cue_in_label");
    cueLabels[11] = actionOf("deck_cue_out_label");
    cueButtons[10] = actionOf("deck_cue_in");
    cueButtons[11] = actionOf("deck_cue_out");
    for (int i = 0; i < kLoopSlots; ++i) {
      std::snprintf(name, sizeof name, "deck_loop%d_label", i + 1);
      loopLabels[i] = actionOf(name);
      std::snprintf(name, sizeof name, "deck_loop%d", i + 1);
      loopButtons[i] = actionOf(name);
    }
  }
};

SkinTargets const& skinTargets() {
  // Built on the first call rather than at program start, then shared by all later calls.
  static SkinTargets const targets;
  return targets;
}

// A cue slot's time on its label, and its pad lit while the slot holds a cue (0 is unset).
void showCue(SkinTargets const& targets, int slot, int deck, int frames) {
  showTime(targets.cueLabels[slot], deck, frames, 1);
  lightButton(targets.cueButtons[slot], deck, frames >= 1);
}

// "cueposin" and "cueposout" tell the controllers and the labels 0 and the track length,
// whatever the mix points are; the pads light from the deck's own mix-point slots.
void lightMixPads(int deck, TDeckState const& state) {
  for (int slot : {CSoundSource::kMixInSlot, CSoundSource::kMixOutSlot}) {
    // These pads are set directly on every poll and not through a slot, so they are refreshed even
    // when nothing changed.
    lightButton(skinTargets().cueButtons[slot], deck, state.cueFrame(slot) >= 1);
  }
}

// The number after a name's prefix ("cuepos7" -> 7), 0 when the name is not prefix + number.
int suffixNumber(char const* name, char const* prefix) {
  size_t const n = std::strlen(prefix);
  // A digit from 1 to 9 must follow the prefix, so "cueposin" and, for the prefix "sampler",
  // "samplerBlink3" both give 0, while "cuepos10" gives 10.
  if (std::strncmp(name, prefix, n) != 0 || name[n] < '1' || name[n] > '9') return 0;
  return std::atoi(name + n);
}

}  // namespace

// Stores a value for the next pass and sends nothing itself. The name and deck must both match a
// slot; an unknown pair is ignored. A null text keeps the earlier one, so clearing it takes an
// empty string.
void SetControllerNotification(char const* name, int deck, int value, double number, char const* text) {
  if (name == nullptr) return;
  std::lock_guard<std::mutex> lock(slotsLock);
  for (Slot& slot : slots) {
    if (slot.deck != deck || std::strcmp(slot.name, name) != 0) continue;
    slot.current.value = value;
    slot.current.number = number;
    if (text != nullptr) copyNotificationText(slot.current.text, text);
    return;
  }
}

int getCtrlNotifsTotal() { return kCtrlNotifsTotal; }

char const* getCtrlNotifName(int index) { return index >= 0 && index < kCtrlNotifsTotal ? slots[index].name : nullptr; }

// A bad index gives -2, because -1 already stands for a global name.
int getCtrlNotifDeck(int index) { return index >= 0 && index < kCtrlNotifsTotal ? slots[index].deck : -2; }

bool getCtrlNotifValue(int index, TQVNotificationValue& out) {
  if (index < 0 || index >= kCtrlNotifsTotal) return false;
  std::lock_guard<std::mutex> lock(slotsLock);
  // This is the latest value set, which may not have been sent yet; a one-shot slot reads blank
  // once a pass has taken it.
  out = slots[index].current;
  return true;
}

void HandleControllerNotifications() {
  // The counters move once per pass, before any polling, so the lights that share a counter stay
  // in step.
  advanceBlink(globalBlinkCount, 8);
  advanceBlink(globalBlinkFastCount, 4);
  pollGlobals();
  if (appState().objects.audioEngine != nullptr) {
    for (int d = 0; d < QVAudioEngine::kDecks; ++d) pollDeck(d, appState().objects.audioEngine->deck(d));
  }
  int const count = takeChangedSlots();
  // A value set by a receiver during this loop waits for the next pass, because the changed slots
  // have already been taken.
  for (int i = 0; i < count; ++i) {
    Outgoing const& out = outgoing[i];
    MainNotification(out.slot->name, out.slot->deck, out.value.value, out.value.number, out.value.text);
    if (fanOut) fanOut(out.slot->name, out.slot->deck, out.value.value, out.value.number, out.value.text);
  }
}

// Updates the skin controls tied to a notification. The text is not used, and a name that matches
// no branch changes nothing here, though the fan-out still gets it.
void MainNotification(char const* name, int deck, int value, double number, char const*) {
  SkinTargets const& targets = skinTargets();
  if (std::strcmp(name, "play") == 0) return lightButton(targets.play, deck, value != 0);
  if (std::strcmp(name, "cue") == 0) return lightButton(targets.cue, deck, value != 0);
  if (std::strcmp(name, "pitchIs0") == 0) return lightButton(targets.resetPitch, deck, value != 0);
  if (std::strcmp(name, "loopIn") == 0) return lightButton(targets.loopInEnd, deck, value != 0);
  if (std::strcmp(name, "looping") == 0) return lightButton(targets.loopOut, deck, value != 0);
  if (std::strcmp(name, "cueposin") == 0) return showTime(targets.cueLabels[CSoundSource::kMixInSlot], deck, value, 1);
  if (std::strcmp(name, "cueposout") == 0) return showTime(targets.cueLabels[CSoundSource::kMixOutSlot], deck, value, 1);
  if (int const cue = suffixNumber(name, "cuepos"); cue >= 1 && cue <= kCuePoints) {
    return showCue(targets, cue - 1, deck, value);
  }
  // A loop at the very start of the track has a time too: only an empty slot (-1) shows "-".
  if (int const loop = suffixNumber(name, "looppos"); loop >= 1 && loop <= kLoopSlots) {
    showTime(targets.loopLabels[loop - 1], deck, value, 0);
    return lightButton(targets.loopButtons[loop - 1], deck, value >= 0);
  }
  if (int const sampler = suffixNumber(name, "sampler"); sampler >= 1 && sampler <= QVAudioEngine::kSamplers) {
    // Relies on the sampler play actions having consecutive indices: sampler 3 uses the index of
    // "sampler1_play" plus 2.
    return lightButton(targets.samplerPlay + sampler - 1, 0, number > 0);
  }
}

void setNotificationFanOut(TNotificationFanOut newFanOut) { fanOut = std::move(newFanOut); }

void resetControllerNotifications() {
  std::lock_guard<std::mutex> lock(slotsLock);
  // Current and sent are blank in every slot afterwards, so the next pass sends only values that
  // differ from blank. The fan-out stays installed.
  slots = makeSlots();
  globalBlinkCount = 1;
  globalBlinkFastCount = 1;
  loopBlinkCount[0] = loopBlinkCount[1] = 0;
}
