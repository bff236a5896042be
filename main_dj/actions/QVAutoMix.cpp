#include "main_dj/actions/QVAutoMix.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "actions_dj/ActionVocabulary.h"
#include "dsp/deck/CSoundSource.h"
#include "gui/QVMainThread.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/actions/QVAutoMixBeats.h"
#include "main_dj/actions/QVPitchKeyActions.h"
#include "main_dj/actions/QVTrackLoadingActions.h"
#include "main_dj/frame/QVGuiTickState.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppState.h"
#include "main_dj/actions/QVMixerActions.h"

namespace {

constexpr int kCrossfaderMax = 127;
constexpr int kCrossfaderMiddle = 64;    // from here on the crossfader is on deck B's side
constexpr int kFramesPerTenth = 4410;
constexpr int kFramesPerLimitUnit = 1323000;  // the track limit counts 30 seconds
constexpr int kBeatMatchBelow = 41;      // A to B: beat matching while the crossfader is still here
constexpr int kBeatMatchAbove = 85;      // B to A, mirrored

void loadNextAction(int deck) { FDeck_LoadNext(0, 0, deck, nullptr); }
void syncDeck(int deck, int master) { FDeck_Sync(deck, master); }
void resetDeckPitch(int deck) { FDeck_ResetPitch(deck); }

QVAutoMixCalls const kActions{&loadNextAction, &syncDeck, &resetDeckPitch};
std::atomic<QVAutoMixCalls const*> calls{&kActions};

// A deck faded in while its track is still loading: started as soon as the load completes.
std::atomic<int> startWhenLoaded[QVAudioEngine::kDecks];

// Set for every deck when the DJ takes the crossfader; a deck's trigger clears it on the first
// frame the deck is not due. A deck due when the hand moved thus stays the DJ's until its track
// changes or its position leaves the due stretch, instead of fighting the hand every frame.
std::atomic<int> heldByHand[QVAudioEngine::kDecks];

// The side list and the loading actions belong to the main thread; the tick runs on the render
// thread, so a load asked for there is handed over.
void loadNextOnMainThread(int deck) {
  if (isMainThread() || !postToMainThread([deck] { autoMixCalls().loadNext(deck); }))
    autoMixCalls().loadNext(deck);
}

int preferenceInt(char const* name) {
  QVPreferences* const store = getPreferencesObject();
  int value = 0;
  if (store == nullptr || !store->getValue(name, value)) return 0;
  return value;
}

QVNodeSliderKnob* crossfader() {
  static int const action = GetActionIndex("crossfader");
  return skinControlAs<QVNodeSliderKnob>(action);
}

// Without notification of a hand move: the crossfader's change handler moves the mixer.
void setCrossfader(float pos) {
  if (QVNodeSliderKnob* node = crossfader()) {
    node->SetPos(static_cast<int>(std::lrintf(std::clamp(pos, 0.0f, float(kCrossfaderMax)))), false);
  }
}

bool deckPlayable(CSoundSource& deck) {
  return deck.GetLength() >= 1 && !deck.isLoadPending();
}

// The incoming deck plays from every frame of its crossfade on; one still loading is started
// once its load completes, even after the crossfade ended.
void playIncoming(int d) {
  CSoundSource& deck = appState().objects.audioEngine->deck(d);
  if (deckPlayable(deck)) {
    deck.PlayPause(1);
  } else if (deck.isLoadPending()) {
    startWhenLoaded[d].store(1, std::memory_order_relaxed);
  }
}

void startLoadedDecks() {
  for (int d = 0; d < QVAudioEngine::kDecks; ++d) {
    if (startWhenLoaded[d].load(std::memory_order_relaxed) == 0) continue;
    CSoundSource& deck = appState().objects.audioEngine->deck(d);
    if (deck.isLoadPending()) continue;
    startWhenLoaded[d].store(0, std::memory_order_relaxed);
    if (deck.GetLength() >= 1) deck.PlayPause(1);  // a failed load leaves the deck empty
  }
}

void advanceCrossfade(int c, int phaseOffset) {
  bool const aToB = appState().automix.aToB.load(std::memory_order_relaxed) != 0;
  float const step = appState().automix.step.load(std::memory_order_relaxed);
  int const incoming = aToB ? 1 : 0;
  int const outgoing = 1 - incoming;
  float const pos = std::clamp(appState().automix.pos.load(std::memory_order_relaxed) + (aToB ? step : -step), 0.0f,
                               float(kCrossfaderMax));
  appState().automix.pos.store(pos, std::memory_order_relaxed);
  setCrossfader(pos);
  playIncoming(incoming);
  bool const matchWindow = aToB ? c <= kBeatMatchBelow : c >= kBeatMatchAbove;
  if (matchWindow && std::abs(phaseOffset) >= kAutoMixNudgeOffset && preferenceInt("BeatMatchingWhenAutoMix") != 0)
    autoMixCalls().sync(incoming, outgoing);
  bool const complete = aToB ? pos >= kCrossfaderMax - step : step >= pos;
  if (!complete) return;
  float const end = aToB ? float(kCrossfaderMax) : 0.0f;
  appState().automix.pos.store(end, std::memory_order_relaxed);
  setCrossfader(end);
  if (preferenceInt("UseSlowPitchReset") != 0 && preferenceInt("ResetPitchAfterAutoMix") != 0)
    autoMixCalls().resetPitch(incoming);
  loadNextOnMainThread(outgoing);
  appState().automix.isMixing.store(0, std::memory_order_release);
}

}  // namespace

void resetAutoMixState() {
  appState().automix.isMixing.store(0);
  appState().automix.aToB.store(0);
  appState().automix.step.store(0.0f);
  appState().automix.pos.store(0.0f);
  for (auto& pending : startWhenLoaded) pending.store(0);
  for (auto& held : heldByHand) held.store(0);
}

void stopAutoMixByHand() {
  for (auto& held : heldByHand) held.store(1, std::memory_order_relaxed);
  appState().automix.isMixing.store(0, std::memory_order_release);
}

float autoMixStepFor(double frameSeconds, int fadeTenths) {
  if (fadeTenths <= 0) return float(kCrossfaderMax);
  return static_cast<float>(frameSeconds * 1000.0 * kCrossfaderMax / (fadeTenths * 100.0));
}

void startAutoMixCrossfade(bool aToB, int from) {
  appState().automix.aToB.store(aToB ? 1 : 0, std::memory_order_relaxed);
  appState().automix.step.store(autoMixStepFor(guiTickState().lastDt.load(), preferenceInt("AutoMixFadeTime")),
                     std::memory_order_relaxed);
  appState().automix.pos.store(float(std::clamp(from, 0, kCrossfaderMax)), std::memory_order_relaxed);
  appState().automix.isMixing.store(1, std::memory_order_release);
}

void FAutoMixNext(int, int, int, QVDrawNode*) {
  int const c = crossfaderPosition();
  bool const aToB = c < kCrossfaderMiddle;
  int const target = aToB ? 1 : 0;
  if (appState().objects.audioEngine != nullptr && appState().objects.audioEngine->deck(target).GetLength() < 1) {
    // The deck comes in while its track may still be loading: it starts once opened.
    appState().loading.playAfterLoading[target] = 1;
    loadNextOnMainThread(target);
  }
  startAutoMixCrossfade(aToB, c);
}

void autoMixDeckTrigger(int deck, int lengthFrames, int positionFrames) {
  if (deck < 0 || deck >= QVAudioEngine::kDecks || appState().objects.audioEngine == nullptr) return;
  if (appState().automix.isMixing.load(std::memory_order_acquire) != 0 || preferenceInt("AutoMixOn") == 0) return;
  CSoundSource& source = appState().objects.audioEngine->deck(deck);
  long long const limit = static_cast<long long>(preferenceInt("AutoMixLimitTrack")) * kFramesPerLimitUnit;
  // Without automatic cue points the whole track counts, up to its last frame.
  bool const autoCue = preferenceInt("UseAutoCueing") != 0;
  long long const mixIn = autoCue ? source.GetMixInCue() : 0;
  long long const mixOut = autoCue ? source.GetMixOutCue() : lengthFrames - 1LL;
  long long const fade = preferenceInt("AutoMixFadeTime");
  long long const remaining = static_cast<long long>(lengthFrames) - positionFrames;
  // An empty deck has nothing to play out: counting it due would sweep the crossfader back and
  // forth between two empty decks once the side list runs dry.
  bool const due = lengthFrames >= 1 && (remaining < fade * kFramesPerTenth + (lengthFrames - mixOut) ||
                                         (limit > 0 && positionFrames - mixIn > limit));
  if (!due) {
    heldByHand[deck].store(0, std::memory_order_relaxed);
    return;
  }
  if (heldByHand[deck].load(std::memory_order_relaxed) != 0) return;
  bool const onItsSide = deck == 0 ? crossfaderPosition() < kCrossfaderMiddle : crossfaderPosition() >= kCrossfaderMiddle;
  if (onItsSide) FAutoMixNext(0, 0, deck, nullptr);
}

void processAutoMix(int& phaseOffset) {
  phaseOffset = 0;
  if (appState().objects.audioEngine == nullptr) return;
  int const c = crossfaderPosition();
  phaseOffset = showBeatsAndKeepInStep(c);
  startLoadedDecks();
  if (appState().automix.isMixing.load(std::memory_order_acquire) == 0) return;
  advanceCrossfade(c, phaseOffset);
}

void setAutoMixCalls(QVAutoMixCalls const* replacement) {
  calls.store(replacement != nullptr ? replacement : &kActions);
}

QVAutoMixCalls const& autoMixCalls() { return *calls.load(); }

namespace {

TQVActionHandlerEntry const kAutoMixHandlers[] = {
    {"FAutoMixNext", QVHandlerForm::Action, {&FAutoMixNext}},
};

}  // namespace

TQVHandlerTable autoMixHandlerTable() {
  return {kAutoMixHandlers, static_cast<int>(std::size(kAutoMixHandlers))};
}
