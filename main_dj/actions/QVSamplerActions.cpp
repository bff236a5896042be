/*
 * Handles what the user does to the sampler slots: each handler turns its tag into a player
 * through player(), changes that player or its mixer channel, and writes the matching control
 * through names built by samplerControl(). Sound reaches a slot by one route,
 * samplerLoadAudioAndSetDetails(), whether it comes from the chooser, a bank entry, a finished
 * recording or a deck's loop, so player and controls are reset together there. The bank lists
 * depend on a shared listing that samplerBankItems() reads again from disk; a list item is
 * resolved by its position in that listing, so the lists must be filled from the same reading.
 * Handlers that open dialogs first pass themselves to the main thread.
 */
#include "main_dj/actions/QVSamplerActions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "actions_dj/ActionVocabulary.h"
#include "actions_dj/Translations.h"
#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/QVLogging.h"
#include "common/XMLHelpers.h"
#include "dsp/deck/CSoundSource.h"
#include "dsp/mixer/CQVMixer.h"
#include "dsp/players/QVSamplerPlayer.h"
#include "gui/QVChooserDialogs.h"
#include "gui/QVDialogs.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVNodeDropDown.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "main_dj/frame/QVActionControls.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/frame/QVAppState.h"

namespace {

constexpr int kSamplers = QVAudioEngine::kSamplers;
// Top of the volume range: OnSliderChange_SamplerVolume() shows 127 as 100 and kSentLoopVolume,
// 102, as 80 (102 * 100 / 127 = 80.3).
constexpr int kFullVolume = 127;
constexpr int kSentLoopVolume = 102;
constexpr int kMonitorLevel = 110;
constexpr int kBeatItems = 7;  // items 1..7: 1, 2, 4 ... 64 beats
// A loop of 16 divisions is a quarter of a beat, one of 128 is two beats.
constexpr int kDivisionsPerBeat = 64;
constexpr int kFramesPerPeak = 100;  // the position slider's drawing of the sample, as a deck's
constexpr float kFilterBase = 1.106f;
constexpr float kFilterResonance = 0.707f;
// The first item of a sampler's bank list: what the list is for.
constexpr char kBankListTitle[] = "Samples";
// The numbers are the values stored under the "SamplerMode" preference, so renumbering them would
// change what a saved setting means.
enum SamplerMode { kToggle = 0, kRestart = 1, kHold = 2 };

// The range check for the whole group: tags come in unchecked, and a null result, for a missing
// engine or an index outside the slots, makes the handlers do nothing. The engine owns the player.
QVSamplerPlayer* player(int i) {
  if (appState().objects.audioEngine == nullptr || i < 0 || i >= kSamplers) return nullptr;
  return &appState().objects.audioEngine->sampler(i);
}

// Sampler i's control of the family that sampler 1's action names.
std::string samplerControl(char const* sampler1Action, int i) {
  // Relies on the vocabulary keeping a family's eight names next to each other in slot order: slot
  // 3 of "sampler1_vol" is the action three entries after it. An entry inserted between them would
  // send the text or position to a wrong control.
  char const* name = GetActionName(GetActionIndex(sampler1Action) + i);
  return name != nullptr ? name : "";
}

// Read again at each press and release, so a changed preference works from the next event on.
// Without preferences the mode is toggle.
int samplerMode() {
  int mode = kToggle;
  if (auto* preferences = appState().objects.preferences) preferences->getValue("SamplerMode", mode);
  return mode;
}

// Inverse of the shift in OnDropdownChange_SamplerBeats(): 16 beats gives item 5, as 1 << 4 is 16.
// A count that is no power of two up to 64, such as 0 or 3, gives 0, the entry that handler
// ignores.
int itemForBeats(int beats) {
  for (int item = 1; item <= kBeatItems; ++item) {
    if (beats == 1 << (item - 1)) return item;
  }
  return 0;
}

// One sample a sampler's list offers: a file of the samples folder, with the settings the bank
// file gives it (plain settings for a file the bank does not name).
struct TQVBankSample {
  QVString path;
  int volume = kFullVolume;
  int pitch = 0;
  int beats = 0;
  bool autosync = false;
  bool loop = false;
  int index = 0;  // the slot the bank file puts it in (1..8), 0 for none
};

// The bank file's samples in file order, each with its folder + "file" path.
std::vector<TQVBankSample> readBankFile(QVString const& bankFile, QVString const& folder) {
  // A bank file that cannot be opened gives an empty list, so callers go on as with an empty bank.
  // The folder is joined to the file name as it stands: it must already end in a separator.
  std::vector<TQVBankSample> out;
  xmlDoc* doc = nullptr;
  xmlNode* node = nullptr;
  if (!openXMLFile(bankFile.toStdString().c_str(), "sampler", &doc, &node, 1, 0)) return out;
  for (; node != nullptr; node = node->next) {
    // Siblings in an XML tree include the white space between elements, so the node type is tested
    // before the name.
    if (node->type != XML_ELEMENT_NODE || std::string(reinterpret_cast<char const*>(node->name)) != "sample") continue;
    // The values are matched to TQVBankSample's fields by position alone; reordering the fields
    // there without changing this line would swap settings, several of them being plain ints.
    out.push_back({folder + decodeStrNode2(node, "file"), decodeIntNode(node, "volume"), decodeIntNode(node, "pitch"),
                   decodeIntNode(node, "beats"), decodeBooleanNode(node, "autosync"), decodeBooleanNode(node, "loop"),
                   decodeIntNode(node, "index")});
  }
  closeXMLFile(doc);
  return out;
}

bool isSampleFile(QVString const& name) {
  std::string const utf8 = name.toStdString();
  for (char const* ending : {".wav", ".aif", ".aiff", ".mp3", ".ogg", ".m4a", ".flac", ".wma"}) {
    if (FileHasExtension(utf8.c_str(), ending)) return true;
  }
  return false;
}

// What the samplers' lists offer, in their order: the bank file's samples, then every other
// sound of the samples folder (recordings among them) by name. Item k + 1 of a list is entry k.
std::vector<TQVBankSample>& bankListing() {
  static std::vector<TQVBankSample> listing;
  return listing;
}

// Builds the new listing aside and replaces the shared one at the end. Bank entries keep their
// file order and settings at the front; the other sounds follow with the defaults of
// TQVBankSample.
void readBankListing() {
  QVString folder = processFolders().samples;
  folder.appendSeparatorIfNeeded();
  std::vector<TQVBankSample> listing = readBankFile(folder + "sampler.xml", folder);
  std::vector<QVString> others;
  void* handle = nullptr;
  QVString name;
  bool isFolder = false;
  for (bool found = findFirst(folder, "*", &handle, &name, &isFolder); found; found = findNext(handle, &name, &isFolder)) {
    if (isFolder || !isSampleFile(name)) continue;
    // Compares full paths, so a sound the bank already names is not offered a second time without
    // its settings.
    bool const inBank = std::any_of(listing.begin(), listing.end(), [&](TQVBankSample const& s) {
      return s.path == folder + name;
    });
    if (!inBank) others.push_back(name);
  }
  if (handle != nullptr) findClose(handle);
  // A folder scan promises no order; sorting keeps the items in the same places from one reading
  // to the next.
  std::sort(others.begin(), others.end(), [](QVString const& a, QVString const& b) { return a.cmp(b) < 0; });
  for (QVString const& other : others) listing.push_back({folder + other});
  bankListing() = std::move(listing);
}

// Shows the tempo as heard, the sample's own times the playing speed: 128 at speed 1.025 is 131.2,
// shown as 131. A product that rounds below 1, as for a sample without a tempo, shows dashes.
void showTempo(int i) {
  QVSamplerPlayer* p = player(i);
  if (p == nullptr) return;
  long const tempo = std::lrint(p->GetCurrentBPM() * p->GetSpeed());
  QVString text("---");
  if (tempo >= 1) text.printf("%ld", tempo);
  setActionText(samplerControl("sampler1_bpm_val", i), 0, text);
}

// Stops before moving, so a sounding slot does not jump audibly to its start; the next play then
// begins at the top.
void stopAndRewind(QVSamplerPlayer& p) {
  p.SetPlaying(0);
  p.SetCurrentPos(0);
}

void fillFromFile(int i, QVString const& path) { samplerLoadAudioAndSetDetails(i, path, nullptr, 0, kFullVolume, 0, 0, false, false); }

// Playback stops before the chooser opens, and cancelling leaves the old sample loaded but
// stopped. The deferred call passes a null node, since the one given may be gone when it runs.
void OnButtonPress_SamplerLoad(int value, int i, int deck, QVDrawNode*) {
  QVSamplerPlayer* p = player(i);
  if (p == nullptr || deferredToMainThread([=] { OnButtonPress_SamplerLoad(value, i, deck, nullptr); })) return;
  p->SetPlaying(0);
  TQVFileChoice choice;
  choice.title = getTextName(GetTextIndex("txt_load_sample_title"));
  choice.wildcard = getTextName(GetTextIndex("txt_all_supported_files")) + "|*.mp3;*.wav;*.aif;*.m4a;*.wma;*.ogg";
  QVString const path = chooseFile(appState().objects.mainFrame, choice);
  if (!path.isEmpty()) fillFromFile(i, path);
}

// Toggle stops and rewinds a playing slot and starts a silent one; restart goes back to the top at
// each press; hold starts here and leaves the stop to the release handler. An unknown mode changes
// nothing, not even the pitch knob.
void OnButtonPress_SamplerPlayNew(int, int i, int, QVDrawNode*) {
  QVSamplerPlayer* p = player(i);
  if (p == nullptr) return;
  switch (samplerMode()) {
    case kHold:
      p->SetPlaying(1);
      break;
    case kRestart:
      p->SetCurrentPos(0);
      p->SetPlaying(1);
      break;
    case kToggle:
      if (p->GetPlaying() != 0) stopAndRewind(*p);
      else p->SetPlaying(1);
      break;
    default:
      return;
  }
  // Auto-sync may have changed the speed: the pitch knob shows it.
  setActionKnobPos(samplerControl("sampler1_pitch", i), 0, 10000 - static_cast<int>(std::lrint(p->GetSpeed() * 10000)),
                   false);
}

// An empty slot asks for a file on release, in each mode. This may run off the main thread,
// because OnButtonPress_SamplerLoad() carries itself over.
void OnButtonRelease_SamplerPlayNew(int value, int i, int deck, QVDrawNode* node) {
  QVSamplerPlayer* p = player(i);
  if (p == nullptr) return;
  if (samplerMode() == kHold) stopAndRewind(*p);
  if (p->GetLength() <= 0) OnButtonPress_SamplerLoad(value, i, deck, node);
}

void OnButtonRightPress_SamplerPlayNew(int, int i, int, QVDrawNode*) {
  if (QVSamplerPlayer* p = player(i)) stopAndRewind(*p);
}

void OnButtonPress_SamplerLoop(int value, int i, int, QVDrawNode*) {
  if (QVSamplerPlayer* p = player(i)) p->SetLooping(value != 0 ? 1 : 0);
}

// Zero ends a recording and loads its result into the slot; non-zero starts one. The button has
// already changed when this runs, so refusing the question or failing to start has to switch it
// back.
void OnButtonRelease_SamplerRec(int value, int i, int deck, QVDrawNode*) {
  QVSamplerPlayer* p = player(i);
  // The tick ends a long recording from the render thread; the question needs the main one.
  if (p == nullptr || deferredToMainThread([=] { OnButtonRelease_SamplerRec(value, i, deck, nullptr); })) return;
  std::string const button = samplerControl("sampler1_rec", i);
  if (value == 0) {
    // The name is fetched before the stop call, so it does not depend on what stopping does to it.
    // An empty name leaves the slot as it was.
    QVString const recorded = p->getRecordingFilename();
    p->startStopRecordingFromAudioRecCallback(false, QVString());
    if (!recorded.isEmpty()) {
      fillFromFile(i, recorded);
      // The new file lies in the samples folder, so all eight lists are filled again to offer it.
      refreshSamplerBankLists();
    }
    return;
  }
  if (p->GetLength() > 0 &&
      !showConfirmationDialog("Are you sure you want to unload the current sample and start recording?",
                              "Confirm recording")) {
    setActionSwitched(button, 0, false, false);
    return;
  }
  p->SetPlaying(0);
  QVString const name = samplerRecordingName(processFolders().samples, static_cast<long long>(std::time(nullptr)), i);
  if (!p->startStopRecordingFromAudioRecCallback(true, name)) setActionSwitched(button, 0, false, false);
}

// Sync is set first and taken back when the sample has no tempo, so player and button both end up
// off.
void OnButtonPress_SamplerSync(int value, int i, int, QVDrawNode*) {
  QVSamplerPlayer* p = player(i);
  if (p == nullptr) return;
  p->SetAutoSync(value != 0 ? 1 : 0);
  if (value == 0 || p->GetCurrentBPM() > 0) return;
  // Without a tempo there is nothing to follow.
  if (appState().sampler.loadingSamplerNo != -1) showMessageDialog(getTextName(GetTextIndex("txt_please_set_bpm_first")), "");
  p->SetAutoSync(0);
  setActionSwitched(samplerControl("sampler1_sync", i), 0, false, false);
}

// Sampler channels follow others in the mixer, hence the offset from slot to channel. Switching
// the monitor off is a level of 0 on the same fader.
void OnButtonPress_SamplerMonitor(int value, int i, int, QVDrawNode*) {
  if (player(i) == nullptr) return;
  appState().objects.audioEngine->mixer().SetCuePFLFaderPosition(i + QVAudioEngine::kFirstSamplerChannel,
                                                 value != 0 ? kMonitorLevel : 0);
}

void OnSliderChange_SamplerVolume(int value, int i, int, QVDrawNode*) {
  if (player(i) == nullptr) return;
  appState().objects.audioEngine->mixer().SetFaderPosition(i + QVAudioEngine::kFirstSamplerChannel, value);
  QVString text;
  text.printf("%d", static_cast<int>(std::lrintf(static_cast<float>(value) * 100.0f / 127.0f)));
  setActionText(samplerControl("sampler1_vol_val", i), 0, text);
}

void OnSliderChange_SamplerMasterVolume(int value, int, int, QVDrawNode*) {
  for (int i = 0; i < kSamplers; ++i) setActionKnobPos(samplerControl("sampler1_vol", i), 0, value, false);
}

void OnSliderChange_SamplerPitch(int value, int i, int, QVDrawNode*) {
  QVSamplerPlayer* p = player(i);
  if (p == nullptr) return;
  // The knob counts hundredths of a percent, and a positive value slows down: 250 gives 1 - 0.025
  // = 0.975. Multiplying by the direction keeps a reversed sample reversed.
  p->SetSpeed(p->GetDirection() * (1.0 - value / 10000.0));
  setActionText(samplerControl("sampler1_pitch_val", i), 0, samplerPitchText(value));
  showTempo(i);
}

void OnSliderChange_SamplerFilter(int value, int i, int, QVDrawNode*) {
  QVSamplerPlayer* p = player(i);
  if (p == nullptr) return;
  TQVSamplerFilter const filter = samplerFilterForKnob(value);
  p->setCutoffFilter(filter.lowPass, filter.frequency, kFilterResonance);
}

// Item n stands for 2 to the power n - 1, so item 4 sets 8 beats. The title and unknown items are
// ignored and leave the player's count alone. The tempo follows from the count, so it is shown
// again.
void OnDropdownChange_SamplerBeats(int item, int i, int, QVDrawNode*) {
  QVSamplerPlayer* p = player(i);
  if (p == nullptr || item < 1 || item > kBeatItems) return;
  p->SetTotalBeats(1 << (item - 1));
  showTempo(i);
}

void OnButtonPress_SamplerBpmValue(int, int i, int, QVDrawNode*) {
  if (QVNodeDropDown* list = actionDropDown(samplerControl("dropdown_sampler1_beats", i))) list->triggerSelection();
}

// A sample of the bank chosen from sampler i's list goes on that sampler; the list shows its
// title again, ready for the next choice.
void OnDropdownChange_Sampler(int item, int i, int, QVDrawNode*) {
  // Reset before the item is checked, so the list returns to its title even when the choice is not
  // usable.
  if (QVNodeDropDown* list = actionDropDown(samplerControl("dropdown_sampler1", i))) list->setSelected(0, false);
  std::vector<TQVBankSample> const& bank = bankListing();
  if (player(i) == nullptr || item < 1 || item > static_cast<int>(bank.size())) return;
  TQVBankSample const& sample = bank[static_cast<size_t>(item - 1)];
  samplerLoadAudioAndSetDetails(i, sample.path, nullptr, 0, sample.volume, sample.pitch, sample.beats,
                                sample.autosync, sample.loop);
}

// Lets the table answer an action name that needs no work.
void noSamplerAction(int, int, int, QVDrawNode*) {}

// A loop shorter than a beat is repeated to make about one beat.
void FSendLoopToOnChange(int item, int, int deck, QVDrawNode*) {
  for (char const* list : {"dropdown_send_loop_to", "dropdown_send_loop_to2"}) {
    if (QVNodeDropDown* d = actionDropDown(list, deck)) d->setSelected(0, false);
  }
  // Item 0 is the list's title and items from 1 on are slots, hence the item - 1 in the load
  // below.
  if (item <= 0 || item > kSamplers || appState().objects.audioEngine == nullptr || deck < 0 || deck >= QVAudioEngine::kDecks) return;
  CSoundSource& source = appState().objects.audioEngine->deck(deck);
  int const length = source.GetCurrentLoopSize();
  int const divisions = source.GetLoopSizeIn64Divisions();
  if (length <= 0 || divisions < 1) return;
  // Whole-number division: 16 divisions give 4 repeats counted as 1 beat, while 128 give 1 repeat
  // counted as 2 beats.
  int const repeats = divisions >= kDivisionsPerBeat ? 1 : kDivisionsPerBeat / divisions;
  int const beats = divisions >= kDivisionsPerBeat ? divisions / kDivisionsPerBeat : 1;
  // Widened before multiplying, as up to 64 repeats of an int length could overflow an int. Past
  // the limit check the total fits one again.
  long long const total = static_cast<long long>(repeats) * length;
  if (total > kSamplerMaxFrames) {
    QVLOG("send loop to sampler %d: %lld frames is more than a sampler holds", item, total);
    return;
  }
  // Two floats per frame, left and right. The deck fills the first pass, and the loop below copies
  // it behind itself, each copy starting r * length frames in.
  std::vector<float> frames(static_cast<size_t>(total) * 2);
  source.GetAudioData(frames.data(), source.state().loops.current.start, length);
  for (int r = 1; r < repeats; ++r) {
    std::copy_n(frames.begin(), size_t(length) * 2, frames.begin() + std::ptrdiff_t(r) * length * 2);
  }
  samplerLoadAudioAndSetDetails(item - 1, QVString(), frames.data(), static_cast<int>(total), kSentLoopVolume, 0, beats,
                                true, true);
}

}  // namespace

// Instant play: from the start, whatever the play mode; the pitch knob shows the speed
// auto-sync may have chosen.
void OnButtonPress_SamplerPlay(int, int i, int, QVDrawNode*) {
  QVSamplerPlayer* p = player(i);
  if (p == nullptr) return;
  p->SetCurrentPos(0);
  p->SetPlaying(1);
  // Inverse of the pitch handler's formula: at speed 1.025 the knob goes to 10000 - 10250 = -250.
  setActionKnobPos(samplerControl("sampler1_pitch", i), 0, 10000 - static_cast<int>(std::lrint(p->GetSpeed() * 10000)),
                   false);
}

void OnButtonPress_SamplerStop(int, int i, int, QVDrawNode*) {
  if (QVSamplerPlayer* p = player(i)) stopAndRewind(*p);
}

// The cutoff grows exponentially, so each knob step multiplies it by 1.106. The low-pass side runs
// from about 38 at -63 to about 19,400 at -1, the high-pass side from about 34 at 1 to about
// 17,500 at 63; near the middle both therefore cut little.
TQVSamplerFilter samplerFilterForKnob(int value) {
  if (value < 0) return {true, std::pow(kFilterBase, static_cast<float>(value + 99))};
  if (value > 0) return {false, std::pow(kFilterBase, static_cast<float>(value + 34))};
  return {true, 0.0f};
}

// The value is in hundredths of a percent with the sign turned round, as positive slows down: -250
// reads "2.50 %". The minus sign is part of the format because 5 / 100 is 0 and would lose it in
// "-0.05 %".
QVString samplerPitchText(int value) {
  QVString text("0 %");
  if (value == 0) return text;
  int const magnitude = std::abs(value);
  char hundredths[4];
  std::snprintf(hundredths, sizeof hundredths, "%02d", magnitude % 100);
  text.printf(value > 0 ? "-%d.%s %%" : "%d.%s %%", magnitude / 100, hundredths);
  return text;
}

QVString samplerRecordingName(QVString const& folder, long long when, int index) {
  // Month names of our own: the name never depends on the process locale.
  static char const* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t const t = static_cast<std::time_t>(when);
  std::tm local{};
  localtime_r(&t, &local);
  char name[64];
  // Slot 2 on 5 March at 14:07:09 gives "sample-Mar05-140709-2.aif". The index keeps slots started
  // within the same second apart.
  std::snprintf(name, sizeof name, "sample-%s%02d-%02d%02d%02d-%d.aif", kMonths[local.tm_mon], local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec, index);
  QVString path = folder;
  path.appendSeparatorIfNeeded();
  return path + name;
}

// Frames win over the path when both are given. A failed open shows "error" as the name, but the
// rest still runs, so the controls do not keep the previous sample's settings.
void samplerLoadAudioAndSetDetails(int n, QVString const& path, float const* frames, int count, int volume, int pitch,
                                   int beats, bool autosync, bool loop) {
  QVSamplerPlayer* p = player(n);
  if (p == nullptr) return;
  appState().sampler.loadingSamplerNo = n;
  p->SetPlaying(0);
  // The old sound is stopped and closed before the new one opens, so after a failed open the slot
  // does not go on with it.
  p->Close();
  QVString name("error");
  if (frames != nullptr) {
    if (p->Open(frames, count) != 0) name = "loop";
  } else if (p->Open(path) != 0) {
    name = path.getNameAndExt();
  }
  setActionText(samplerControl("sampler1_name", n), 0, name);
  // The beat count first, so the tempo is known when sync is switched on.
  if (QVNodeDropDown* list = actionDropDown(samplerControl("dropdown_sampler1_beats", n)))
    list->setSelected(itemForBeats(beats), true);
  setActionKnobPos(samplerControl("sampler1_pos", n), 0, 0, false);
  if (QVNodeSliderKnob* position = actionKnob(samplerControl("sampler1_pos", n))) {
    std::vector<float> const peaks = p->peakEnvelope(kFramesPerPeak);
    position->updateData(peaks.data(), static_cast<int>(peaks.size()));
  }
  setActionKnobPos(samplerControl("sampler1_vol", n), 0, volume, true);
  setActionKnobPos(samplerControl("sampler1_pitch", n), 0, pitch, true);
  setActionSwitched(samplerControl("sampler1_rec", n), 0, false, false);
  // The handlers run directly: the players' state follows even where the skin draws these
  // as plain buttons, whose notification would report them off.
  OnButtonPress_SamplerLoop(loop ? 1 : 0, n, -1, nullptr);
  setActionSwitched(samplerControl("sampler1_loop", n), 0, loop, false);
  OnButtonPress_SamplerSync(autosync ? 1 : 0, n, -1, nullptr);
  // Lit only with a tempo, the same condition under which the sync handler keeps sync on.
  setActionSwitched(samplerControl("sampler1_sync", n), 0, autosync && p->GetCurrentBPM() > 0, false);
  appState().sampler.loadingSamplerNo = -1;
}

// Slots the file does not name keep their sound; when two entries share an index, the later one
// stays. A slot counts as loaded by its length, since the load routine returns no result.
void LoadSamplerBanks(QVString const& bankFile, QVString const& folder) {
  int loaded = 0;
  for (TQVBankSample const& sample : readBankFile(bankFile, folder)) {
    if (sample.index < 1 || sample.index > kSamplers) continue;
    samplerLoadAudioAndSetDetails(sample.index - 1, sample.path, nullptr, 0, sample.volume, sample.pitch, sample.beats,
                                  sample.autosync, sample.loop);
    if (QVSamplerPlayer* p = player(sample.index - 1); p != nullptr && p->GetLength() > 0) ++loaded;
  }
  QVLOG("sample bank: %d of %d slots filled from '%s'", loaded, kSamplers, bankFile.toStdString().c_str());
}

// Renews the shared listing as well as returning names. The title takes position 0, which is why
// item 1 is listing entry 0.
std::vector<QVString> samplerBankItems() {
  readBankListing();
  std::vector<QVString> items{QVString(kBankListTitle)};
  for (TQVBankSample const& sample : bankListing()) items.push_back(sample.path.getNameAndExt());
  return items;
}

// Reads the folder once for all lists, so their items agree with the listing. Slots whose list the
// skin lacks are skipped.
void refreshSamplerBankLists() {
  std::vector<QVString> const items = samplerBankItems();
  for (int i = 0; i < kSamplers; ++i) {
    QVNodeDropDown* list = actionDropDown(samplerControl("dropdown_sampler1", i));
    if (list == nullptr) continue;
    list->clearItems();
    for (QVString const& item : items) list->addItem(item);
    list->setSelected(0, false);
  }
}

// The header's extern declaration gives this const table external linkage; without that include it
// would be private to this file.
TQVActionHandlerEntry const kSamplerHandlers[] = {
    {"OnButtonPress_SamplerPlayNew", QVHandlerForm::Action, {&OnButtonPress_SamplerPlayNew}},
    {"OnButtonRelease_SamplerPlayNew", QVHandlerForm::Action, {&OnButtonRelease_SamplerPlayNew}},
    {"OnButtonRightPress_SamplerPlayNew", QVHandlerForm::Action, {&OnButtonRightPress_SamplerPlayNew}},
    {"OnButtonRightRelease_SamplerPlayNew", QVHandlerForm::Action, {&noSamplerAction}},
    {"OnButtonPress_SamplerPlay", QVHandlerForm::Action, {&OnButtonPress_SamplerPlay}},
    {"OnButtonPress_SamplerStop", QVHandlerForm::Action, {&OnButtonPress_SamplerStop}},
    {"OnButtonPress_SamplerLoop", QVHandlerForm::Action, {&OnButtonPress_SamplerLoop}},
    {"OnButtonPress_SamplerLoad", QVHandlerForm::Action, {&OnButtonPress_SamplerLoad}},
    {"OnButtonRelease_SamplerRec", QVHandlerForm::Action, {&OnButtonRelease_SamplerRec}},
    {"OnButtonPress_SamplerSync", QVHandlerForm::Action, {&OnButtonPress_SamplerSync}},
    {"OnButtonPress_SamplerMonitor", QVHandlerForm::Action, {&OnButtonPress_SamplerMonitor}},
    {"OnSliderChange_SamplerVolume", QVHandlerForm::Action, {&OnSliderChange_SamplerVolume}},
    {"OnSliderChange_SamplerMasterVolume", QVHandlerForm::Action, {&OnSliderChange_SamplerMasterVolume}},
    {"OnSliderChange_SamplerPitch", QVHandlerForm::Action, {&OnSliderChange_SamplerPitch}},
    {"OnSliderChange_SamplerFilter", QVHandlerForm::Action, {&OnSliderChange_SamplerFilter}},
    {"OnDropdownChange_SamplerBeats", QVHandlerForm::Action, {&OnDropdownChange_SamplerBeats}},
    {"OnButtonPress_SamplerBpmValue", QVHandlerForm::Action, {&OnButtonPress_SamplerBpmValue}},
    {"OnDropdownChange_Sampler", QVHandlerForm::Action, {&OnDropdownChange_Sampler}},
    {"OnSliderTrack_SamplerPos", QVHandlerForm::Action, {&noSamplerAction}},
    {"FSendLoopToOnChange", QVHandlerForm::Action, {&FSendLoopToOnChange}},
};
int const kSamplerHandlerCount = static_cast<int>(std::size(kSamplerHandlers));
