/*
 * Turns knob, fader and switch movements into mixer settings and writes the resulting values back
 * to the skin. A typical handler finds the mixer or channel strip, converts the knob value, sets
 * it, then shows the value read back. Deck equaliser and gain changes are also given to the deck's
 * player, so that they stay with the track. The crossfader, its audio and video twins and the cue
 * controls move one another; a flag on setKnobPosition decides whether the moved knob's own
 * handler runs, which is what prevents endless loops. Automatic crossfades to one side start here
 * and continue in the auto-mix code.
 */
#include "main_dj/actions/QVMixerActions.h"

#include "main_dj/actions/QVAutoMix.h"
#include "main_dj/engine/QVEngineReads.h"
#include "main_dj/frame/QVAppState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "actions_dj/ActionVocabulary.h"
#include "dsp/analysis/AutoGainHeadroom.h"
#include "dsp/deck/CSoundSource.h"
#include "dsp/mixer/CQVMixer.h"
#include "dsp/mixer/CQVMixerChannel.h"
#include "gui/QVPreferences.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVControlWrites.h"
#include "main_dj/engine/QVNotifications.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/actions/QVTrackLoadingActions.h"

using namespace controlwrites;

// The caller's buffer must hold at least 16 characters, the limit given to snprintf.
void dB_to_char(float db, char* out) {
  if (out == nullptr) return;
  // Levels of -38 dB and below are shown as minus infinity.
  if (db <= -38.0f) {
    std::snprintf(out, 16, "- oo");
    return;
  }
  // Rounds to tenths and splits the digits as integers: -3.27 gives r = -33 and m = 33, printed as
  // "-3.3 dB". The sign is a separate character because whole and tenth digits of -0.5 are 0 and
  // 5, and the 0 could not carry it.
  int const r = static_cast<int>(std::lrintf(10.0f * db));
  int const m = r < 0 ? -r : r;
  std::snprintf(out, 16, db < -0.01f ? "-%d.%d dB" : "%d.%d dB", m / 10, m % 10);
}

namespace {

// Keeps the setting untouched in SetEqGainValues.
constexpr float kKeepStored = -1000.0f;
// The same slot is used for setting the filter's mix and for reading its display text, so the
// label describes the effect the knob moves.
constexpr int kFilterSlot = 19;
constexpr int kCrossfaderMax = 127;
// The cue mix below which only deck A is heard, and from which only deck B.
constexpr int kLowBand = 1;
// Bands are numbered from 1, and these numbers serve both as the strip's band argument and as
// indexes into deckEqVal and micEqVal.
constexpr int kMidBand = 2;
constexpr int kHighBand = 3;

// Names resolve once, the first time a mixer action runs.
struct Ids {
  int crossfader = GetActionIndex("crossfader");
  int cfAudio = GetActionIndex("cf_audio");
  int cfVideo = GetActionIndex("cf_video");
  int cfVideoAlt = GetActionIndex("cf_video_alt");
  int lock = GetActionIndex("lock_crossfaders");
  int lockAlt = GetActionIndex("lock_crossfaders_alt");
  int cuePflMix = GetActionIndex("cue_pfl_mix");
  int deckMonitor = GetActionIndex("deck_monitor");
  int deckGainVal = GetActionIndex("deck_gain_val");
  int deckCutoff = GetActionIndex("deck_cutoff");
  int masterGainVal = GetActionIndex("master_gain_val");
  int micGainVal = GetActionIndex("mic_gain_val");
  int monitorGainVal = GetActionIndex("monitor_gain_val");
  int monitorGain = GetActionIndex("monitor_gain");
  int monitorGain2 = GetActionIndex("monitor_gain2");
  // Entry 0 is a filler that lets the band numbers 1 to 3 index the array directly.
  int deckEqVal[4] = {0, GetActionIndex("deck_eq_low_val"), GetActionIndex("deck_eq_mid_val"),
                      GetActionIndex("deck_eq_high_val")};
  int micEqVal[4] = {0, GetActionIndex("mic_eq_low_val"), GetActionIndex("mic_eq_mid_val"),
                     GetActionIndex("mic_eq_high_val")};
};
Ids const& ids() {
  static Ids const kIds;
  return kIds;
}

// Null until an audio engine exists, so the handlers test the result before use.
CQVMixer* mixer() {
  auto* audioEngine = appState().objects.audioEngine;
  return audioEngine != nullptr ? &audioEngine->mixer() : nullptr;
}

bool isDeck(int deck) { return deck >= 0 && deck < QVAudioEngine::kDecks; }

// The deck number is checked before the engine is asked for its strip; a bad number gives null,
// like a missing engine.
CQVMixerChannel* deckStrip(int deck) {
  auto* audioEngine = appState().objects.audioEngine;
  return audioEngine != nullptr && isDeck(deck) ? &audioEngine->deckStrip(deck) : nullptr;
}

CQVMixerChannel* micStrip() {
  auto* audioEngine = appState().objects.audioEngine;
  return audioEngine != nullptr ? &audioEngine->microphoneStrip() : nullptr;
}

CSoundSource* deckPlayer(int deck) {
  auto* audioEngine = appState().objects.audioEngine;
  return audioEngine != nullptr && isDeck(deck) ? &audioEngine->deck(deck) : nullptr;
}

void showDb(int action, int deck, float db) {
  char text[32];
  dB_to_char(db, text);
  setText(action, deck, text);
}

// Without a preferences object the change is dropped.
void writePreference(char const* key, int value) {
  if (auto* preferences = appState().objects.preferences) preferences->setValue(key, value, 0, false, false);
}

// --- Equalisers, kills and filter ---

void deckEq(int band, int value, int deck) {
  CQVMixerChannel* strip = deckStrip(deck);
  if (strip == nullptr) return;
  float const db = eqKnobToDb(value);
  strip->SetEq(band, db);
  // The player is given the changed band alone. A mid knob at 20 passes -1000, 2.0, -1000, -1000,
  // so the low, high and gain settings stay as stored.
  if (CSoundSource* player = deckPlayer(deck)) {
    player->SetEqGainValues(band == kLowBand ? db : kKeepStored, band == kMidBand ? db : kKeepStored,
                            band == kHighBand ? db : kKeepStored, kKeepStored);
  }
  // The label shows the strip's own value and not the one just computed, so knob and kill handlers
  // display the same source.
  showDb(ids().deckEqVal[band], deck, strip->GetEq(band));
}

// The microphone has no track to remember settings for, so unlike deckEq there is no second write.
void micEq(int band, int value) {
  CQVMixerChannel* strip = micStrip();
  if (strip == nullptr) return;
  strip->SetEq(band, eqKnobToDb(value));
  showDb(ids().micEqVal[band], 0, strip->GetEq(band));
}

void deckKill(int band, char const* notification, int value, int deck) {
  if (CQVMixerChannel* strip = deckStrip(deck)) {
    strip->SetEqKill(band, value);
    // The label is refreshed here because a kill may change the level the strip reports without
    // the knob having moved.
    showDb(ids().deckEqVal[band], deck, strip->GetEq(band));
  }
  // Sent even when the deck has no strip, so that a controller's light still follows the switch.
  // The microphone version returns before this point when its strip is missing.
  SetControllerNotification(notification, deck, value, 0.0, nullptr);
}

void micKill(int band, char const* notification, int value, int deck) {
  CQVMixerChannel* strip = micStrip();
  if (strip == nullptr) return;
  strip->SetEqKill(band, value);
  showDb(ids().micEqVal[band], 0, strip->GetEq(band));
  SetControllerNotification(notification, deck, value, 0.0, nullptr);
}

void FDeck_Cutoff(int value, int, int deck, QVDrawNode*) {
  CQVMixerChannel* strip = deckStrip(deck);
  if (strip == nullptr) {
    // Without a strip there is no valid reading, and the label is blanked so that it does not keep
    // an old one.
    setText(ids().deckCutoff, deck, "");
    return;
  }
  strip->SetFxDryWet(kFilterSlot, cutoffKnobToDryWet(value));
  char text[64] = {};
  // The text comes from the effect after the new mix is set; reading it earlier would show the
  // previous position.
  strip->GetFxParamValueUnit(kFilterSlot, 0, text, sizeof text, false);
  setText(ids().deckCutoff, deck, text);
}

void FMic_EqLow(int value, int, int, QVDrawNode*) { micEq(kLowBand, value); }
void FMic_EqMid(int value, int, int, QVDrawNode*) { micEq(kMidBand, value); }
void FMic_EqHigh(int value, int, int, QVDrawNode*) { micEq(kHighBand, value); }
void FMic_KillLow(int value, int, int deck, QVDrawNode*) { micKill(kLowBand, "micKillLow", value, deck); }
void FMic_KillMid(int value, int, int deck, QVDrawNode*) { micKill(kMidBand, "micKillMid", value, deck); }
void FMic_KillHigh(int value, int, int deck, QVDrawNode*) { micKill(kHighBand, "micKillHigh", value, deck); }

// --- Levels and gains ---

void FFaderDeck(int value, int, int deck, QVDrawNode*) {
  if (CQVMixer* m = mixer()) m->SetFaderPosition(deck, value);
}

void FGainDeck(int value, int, int deck, QVDrawNode*) {
  CQVMixer* m = mixer();
  if (m == nullptr) return;
  // The knob counts tenths of a decibel: 35 is 3.5 dB.
  float const db = static_cast<float>(value) / 10.0f;
  m->SetChannelGain(deck, db);
  // The player stores its gain on a different footing from the one applied to the channel, so the
  // value is converted first. The three equaliser arguments are left as they were.
  if (CSoundSource* player = deckPlayer(deck))
    player->SetEqGainValues(kKeepStored, kKeepStored, kKeepStored, storedGainForAppliedDb(db));
  showDb(ids().deckGainVal, deck, m->GetChannelGain(deck));
}

void FVolumeMaster(int value, int, int, QVDrawNode*) {
  if (CQVMixer* m = mixer()) m->SetMasterVolume(value);
}
void FVolumeMonitor(int value, int, int, QVDrawNode*) {
  if (CQVMixer* m = mixer()) m->SetMonitorVolume(value);
}
void FVolumeMicrophone(int value, int, int, QVDrawNode*) {
  if (CQVMixer* m = mixer()) m->SetMicrophoneVolume(value);
}

void FGainMaster(int value, int, int, QVDrawNode*) {
  CQVMixer* m = mixer();
  if (m == nullptr) return;
  // Tenths of a decibel again, as for the deck gain.
  m->SetMasterGain(static_cast<float>(value) / 10.0f);
  showDb(ids().masterGainVal, 0, m->GetMasterGain());
}

void FGainMic(int value, int, int, QVDrawNode*) {
  CQVMixer* m = mixer();
  if (m == nullptr) return;
  m->SetMicrophoneGain(static_cast<float>(value) / 10.0f);
  showDb(ids().micGainVal, 0, m->GetMicrophoneGain());
}

void FGainMonitor(int value, int tag, int, QVDrawNode*) {
  CQVMixer* m = mixer();
  if (m == nullptr) return;
  // This knob counts whole decibels: 3 means 3 dB, where the master and microphone gains would
  // take it as 0.3.
  m->SetMonitorGain(static_cast<float>(value));
  showDb(ids().monitorGainVal, 0, m->GetMonitorGain());
  // Two knobs control the same gain, and the one that was not moved follows. The tag tells which
  // was moved: 0 moves monitor_gain2 along, another tag moves monitor_gain. The false keeps the
  // follower from calling back here.
  setKnobPosition(tag == 0 ? ids().monitorGain2 : ids().monitorGain, 0, value, false);
}

void FMasterBalance(int value, int, int, QVDrawNode*) {
  // Scales the knob so that 64 steps make a full unit: 32 gives 0.5 and -64 gives -1.
  if (CQVMixer* m = mixer()) m->SetMasterBalance(static_cast<float>(value) / 64.0f);
}

void FPhonesSplitClick(int value, int, int, QVDrawNode*) {
  if (CQVMixer* m = mixer()) m->SetMonitorSplitMode(value);
}

// This handler and the next have no effect, but their names still resolve through the table.
void FTalkOver(int, int, int, QVDrawNode*) {}
void FOnAir(int, int, int, QVDrawNode*) {}

// --- Crossfader and headphone cue ---

void FCrossFaderTrack(int, int, int, QVDrawNode*) { stopAutoMixByHand(); }

// The audio knob does not set the mixer itself. It moves the main crossfader with its handler
// enabled, and FCrossFader does the work.
void FCFAudioTrack(int value, int, int, QVDrawNode*) { setKnobPosition(ids().crossfader, 0, value, true); }

void FCFVideoTrack(int value, int, int, QVDrawNode* node) {
  // While locked, the video knob acts as the main crossfader, and FCrossFader then moves the
  // picture and both video knobs. Unlocked, it changes the picture alone and leaves the sound as
  // it is.
  if (appState().settings.crossfadersLocked != 0) {
    setKnobPosition(ids().crossfader, 0, value, true);
    return;
  }
  for (int action : {ids().cfVideo, ids().cfVideoAlt}) {
    // The knob being dragged is left out, and its twin follows without running its handler. With
    // no node given, both are moved.
    if (node == nullptr || node->id != action) setKnobPosition(action, 0, value, false);
  }
  // Maps 0..127 to 0..1. The cast matters, since dividing two integers would give 0 for everything
  // below 127.
  SetVideoFader(value / static_cast<double>(kCrossfaderMax));
}

void FLockCrossfaders(int value, int, int, QVDrawNode*) {
  appState().settings.crossfadersLocked = value;
  // The two lock buttons show one setting, so both are updated whichever was pressed. The faders
  // stay where they are until the next movement.
  setSwitchedQuietly(ids().lock, 0, value != 0);
  setSwitchedQuietly(ids().lockAlt, 0, value != 0);
}

void FCuePflMixFader(int value, int, int, QVDrawNode*) {
  if (CQVMixer* m = mixer()) m->SetCuePFLMixPosition(value);
  // Between the two thresholds both decks are heard and both buttons are lit; beyond either one, a
  // single button stays lit. cueMixFromMonitorButtons uses the same tests, so these places must
  // change together.
  setSwitchedQuietly(ids().deckMonitor, 0, value < kCueMixOnlyDeckBFrom);
  setSwitchedQuietly(ids().deckMonitor, 1, value >= kCueMixOnlyDeckABelow);
}

void FCuePgmMixFader(int value, int, int, QVDrawNode*) {
  if (CQVMixer* m = mixer()) m->SetCuePgmMixPosition(value);
}

// `value`: the pressed monitor button's new state.
void FDeck_Monitor(int value, int, int deck, QVDrawNode*) {
  CQVMixer const* m = mixer();
  if (skinNodeManager() == nullptr || !isDeck(deck) || m == nullptr) return;
  // The new position is worked out from the mixer's current one and not from the buttons' lights.
  // Turning deck 0 off while it alone is heard gives 127, which hands the headphones to deck 1.
  int const cueMix = cueMixFromMonitorButtons(deck, value != 0, m->GetCuePFLMixPosition());
  // The knob's change handler sets the mixer and lights the buttons; a button left dark with
  // its deck heard is lit here for a skin without the knob.
  setSwitchedQuietly(ids().deckMonitor, 1 - deck, cueMix != (deck == 0 ? 0 : 127));
  // The true runs FCuePflMixFader, which passes the position to the mixer.
  setKnobPosition(ids().cuePflMix, 0, cueMix, true);
}

// --- Switches that write a setting ---

void FCFCurve(int value, int, int, QVDrawNode*) { writePreference("CrossfaderCurve", value); }
void FRandom(int value, int, int, QVDrawNode*) { writePreference("Random", value); }
void FAutoMixSwitch(int value, int, int, QVDrawNode*) { writePreference("AutoMixOn", value); }
// Stored as 0 or 1, whereas the three switches above store the value as it comes.
void FAudioMasterLimiter(int value, int, int, QVDrawNode*) { writePreference("Limiter", value != 0 ? 1 : 0); }

// --- Automatic crossfade to one side ---

int fadeTimeTenths() {
  int tenths = 0;
  // A missing preferences object or an unreadable setting gives 0, which startCrossfadeTowards
  // takes as an immediate change.
  if (appState().objects.preferences == nullptr || !appState().objects.preferences->getValue("AutoMixFadeTime", tenths)) return 0;
  return tenths;
}

void startCrossfadeTowards(int targetDeck, int position) {
  // Holds the number of the deck being faded to, so 1 stands for a fade from A to B and 0 for the
  // opposite direction.
  appState().automix.aToB = targetDeck;
  CSoundSource* target = deckPlayer(targetDeck);
  // A target deck without a track is given the next one before the fade begins, so that the
  // crossfader does not move towards an empty deck.
  if (target != nullptr && target->GetLength() < 1) FDeck_LoadNext(0, 0, targetDeck, nullptr);
  int const tenths = fadeTimeTenths();
  if (tenths <= 0) {
    // No fade time: the crossfade is over as soon as it starts.
    appState().automix.isMixing = 0;
    // Jumps to the target's end, 0 for deck 0 and 127 otherwise. The handler must run here, or the
    // knob would move without the mixer following.
    setKnobPosition(ids().crossfader, 0, targetDeck == 0 ? 0 : kCrossfaderMax, true);
    return;
  }
  // The current position is handed over so that the fade starts where the crossfader stands.
  startAutoMixCrossfade(targetDeck == 1, position);
}

// Private to this file and handed out through mixerActionHandlers. Both the local handlers and
// those defined further down are entered here.
TQVActionHandlerEntry const kHandlers[] = {
    {"FDeck_EqLow", QVHandlerForm::Action, {&FDeck_EqLow}},
    {"FDeck_EqMid", QVHandlerForm::Action, {&FDeck_EqMid}},
    {"FDeck_EqHigh", QVHandlerForm::Action, {&FDeck_EqHigh}},
    {"FMic_EqLow", QVHandlerForm::Action, {&FMic_EqLow}},
    {"FMic_EqMid", QVHandlerForm::Action, {&FMic_EqMid}},
    {"FMic_EqHigh", QVHandlerForm::Action, {&FMic_EqHigh}},
    {"FDeck_KillLow", QVHandlerForm::Action, {&FDeck_KillLow}},
    {"FDeck_KillMid", QVHandlerForm::Action, {&FDeck_KillMid}},
    {"FDeck_KillHigh", QVHandlerForm::Action, {&FDeck_KillHigh}},
    {"FMic_KillLow", QVHandlerForm::Action, {&FMic_KillLow}},
    {"FMic_KillMid", QVHandlerForm::Action, {&FMic_KillMid}},
    {"FMic_KillHigh", QVHandlerForm::Action, {&FMic_KillHigh}},
    {"FDeck_Cutoff", QVHandlerForm::Action, {&FDeck_Cutoff}},
    {"FFaderDeck", QVHandlerForm::Action, {&FFaderDeck}},
    {"FGainDeck", QVHandlerForm::Action, {&FGainDeck}},
    {"FVolumeMaster", QVHandlerForm::Action, {&FVolumeMaster}},
    {"FVolumeMonitor", QVHandlerForm::Action, {&FVolumeMonitor}},
    {"FVolumeMicrophone", QVHandlerForm::Action, {&FVolumeMicrophone}},
    {"FGainMaster", QVHandlerForm::Action, {&FGainMaster}},
    {"FGainMic", QVHandlerForm::Action, {&FGainMic}},
    {"FGainMonitor", QVHandlerForm::Action, {&FGainMonitor}},
    {"FMasterBalance", QVHandlerForm::Action, {&FMasterBalance}},
    {"FPhonesSplitClick", QVHandlerForm::Action, {&FPhonesSplitClick}},
    {"FTalkOver", QVHandlerForm::Action, {&FTalkOver}},
    {"FOnAir", QVHandlerForm::Action, {&FOnAir}},
    {"FCrossFader", QVHandlerForm::Action, {&FCrossFader}},
    {"FCrossFaderTrack", QVHandlerForm::Action, {&FCrossFaderTrack}},
    {"FCFAudioTrack", QVHandlerForm::Action, {&FCFAudioTrack}},
    {"FCFVideoTrack", QVHandlerForm::Action, {&FCFVideoTrack}},
    {"FLockCrossfaders", QVHandlerForm::Action, {&FLockCrossfaders}},
    {"FCuePflMixFader", QVHandlerForm::Action, {&FCuePflMixFader}},
    {"FCuePgmMixFader", QVHandlerForm::Action, {&FCuePgmMixFader}},
    {"FDeck_Monitor", QVHandlerForm::Action, {&FDeck_Monitor}},
    {"FAutoDjToLeft", QVHandlerForm::Action, {&FAutoDjToLeft}},
    {"FAutoDjToRight", QVHandlerForm::Action, {&FAutoDjToRight}},
    {"FCFCurve", QVHandlerForm::Action, {&FCFCurve}},
    {"FRandom", QVHandlerForm::Action, {&FRandom}},
    {"FAutoMixSwitch", QVHandlerForm::Action, {&FAutoMixSwitch}},
    {"FAudioMasterLimiter", QVHandlerForm::Action, {&FAudioMasterLimiter}},
};

}  // namespace

// Cuts are three times as steep as boosts: 100 gives 10 dB and -100 gives -30 dB. Zero is neutral
// on either branch.
float eqKnobToDb(int value) {
  float const v = static_cast<float>(value);
  return value >= 0 ? v / 10.0f : 3.0f * v / 10.0f;
}

// The shift by 64 maps -62 to 2/127, about 0.016, 0 to about 0.504, and 63 to exactly 1.
float cutoffKnobToDryWet(int value) {
  // The knob's bottom two steps are both fully dry.
  return value <= -63 ? 0.0f : static_cast<float>(value + 64) / 127.0f;
}

// Decides from what is heard now plus the one button pressed. With only deck 0 heard at position
// 0, turning deck 1 on gives 63 and both are heard; turning deck 1 off again gives 0.
int cueMixFromMonitorButtons(int pressedDeck, bool pressedOn, int cueMix) {
  constexpr int kBoth = 63;
  constexpr int kOnlyA = 0;
  constexpr int kOnlyB = 127;
  bool heard[2] = {cueMix < kCueMixOnlyDeckBFrom, cueMix >= kCueMixOnlyDeckABelow};
  // pressedDeck indexes an array of two, so it must be 0 or 1. The button's new state replaces
  // what the position implied for that deck.
  heard[pressedDeck] = pressedOn;
  if (heard[0] && heard[1]) return kBoth;
  if (heard[0]) return kOnlyA;
  if (heard[1]) return kOnlyB;
  // The only one heard went off: the headphones move to the other deck.
  return pressedDeck == 1 ? kOnlyA : kOnlyB;
}

void FDeck_EqLow(int value, int, int deck, QVDrawNode*) { deckEq(kLowBand, value, deck); }
void FDeck_EqMid(int value, int, int deck, QVDrawNode*) { deckEq(kMidBand, value, deck); }
void FDeck_EqHigh(int value, int, int deck, QVDrawNode*) { deckEq(kHighBand, value, deck); }
void FDeck_KillLow(int value, int, int deck, QVDrawNode*) { deckKill(kLowBand, "killLow", value, deck); }
void FDeck_KillMid(int value, int, int deck, QVDrawNode*) { deckKill(kMidBand, "killMid", value, deck); }
void FDeck_KillHigh(int value, int, int deck, QVDrawNode*) { deckKill(kHighBand, "killHigh", value, deck); }

// Every route to the audio crossfade ends here, including the audio knob, the locked video knob
// and the immediate side change. When the faders are locked, the picture and both video knobs go
// along.
void FCrossFader(int value, int, int, QVDrawNode*) {
  if (CQVMixer* m = mixer()) m->SetCrossfaderPosition(value);
  if (appState().settings.crossfadersLocked != 0) {
    SetVideoFader(value / static_cast<double>(kCrossfaderMax));
    setKnobPosition(ids().cfVideo, 0, value, false);
    setKnobPosition(ids().cfVideoAlt, 0, value, false);
  }
  // Moved without its handler: FCFAudioTrack would set the main crossfader again and lead straight
  // back to this function.
  setKnobPosition(ids().cfAudio, 0, value, false);
}

void FAutoDjToLeft(int, int, int, QVDrawNode*) {
  if (skinNodeManager() == nullptr) return;
  int const position = crossfaderPosition();
  // Positions 0 to 2 count as already on the left and start nothing; 3 is the first that does.
  if (position < 3) return;
  startCrossfadeTowards(0, position);
}

void FAutoDjToRight(int, int, int, QVDrawNode*) {
  if (skinNodeManager() == nullptr) return;
  int const position = crossfaderPosition();
  // The mirror of the left side: 125 to 127 count as arrived, while 124 still starts a fade.
  if (position > kCrossfaderMax - 3) return;
  startCrossfadeTowards(1, position);
}

TQVActionHandlerEntry const* mixerActionHandlers(int& count) {
  // The count travels with the pointer because the table's size is known only inside this file.
  count = static_cast<int>(std::size(kHandlers));
  return kHandlers;
}
