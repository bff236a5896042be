/*
 * Runs one frame of interface upkeep from updatingGUICallback, which installGuiTick registers with
 * the main frame. MIDI requests are handled even without a skin; everything after them needs the
 * skin's node manager. Afis_TIME has to run before the deck readers, because jog wheels, markers
 * and the stepping search use the deck snapshot it takes. The remaining work runs every frame
 * (level meters, search), when a dt accumulator passes its period (battery, samplers,
 * controllers), or on chosen steps of the ten-frame counter (texts, markers, pitch glide,
 * preview). Controls are looked up by action number through tickControls and skipped when the skin
 * lacks them, while timers and flags live in the shared state.
 */
#include "main_dj/tick/QVGuiTick.h"

#include "controllers/QVHardwareController.h"
#include "controllers/QVMidiQueue.h"
#include "main_dj/actions/QVAppSkinSelection.h"
#include "main_dj/frame/QVAppState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "common/AppFolders.h"
#include "common/QVBatteryReader.h"
#include "common/QVCpuUsage.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "dsp/deck/CSoundSource.h"
#include "dsp/mixer/CQVMixer.h"
#include "dsp/players/QVPreviewPlayer.h"
#include "dsp/players/QVSamplerPlayer.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeJogWheel.h"
#include "gui_nodes/QVNodePlayLive.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "gui_nodes/QVNodeSoundDisplay.h"
#include "gui_nodes/QVNodeText.h"
#include "gui_nodes/QVNodeVUMeter.h"
#include "gui_nodes/video/QVVideoEffectNames.h"
#include "main_dj/actions/QVActionHandlerRegistry.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVAppServices.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/actions/QVAutoMix.h"
#include "main_dj/tick/QVDisplayUpdates.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/engine/QVNotifications.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/engine/QVDeckFrameSnapshots.h"
#include "soundio/QVAudioMultiOutput.h"

namespace {

constexpr double kNotificationPeriod = 0.065;
constexpr double kStartupCheckDelay = 0.5;
constexpr double kBatteryPeriod = 1.55;
constexpr double kControllerTickPeriod = 0.02;
constexpr double kSamplerPeriod = 0.066;
constexpr double kSamplerRecordingLimitSeconds = 10.0;
constexpr int kTickSampleRate = 44100;
constexpr int kRecordRpm = 33;
constexpr int kScreensaverSteps = 41;
constexpr int kSearchLinearSeconds = 20;
constexpr int kSearchMaxJumpSeconds = 120;
constexpr int kHoldClearSteps = 2;  // a hold timer at this value clears on its next step-6 frame

// The controls the tick writes, resolved once.
struct TickControls {
  int cpu = GetActionIndex("vm_cpu");
  int cpu2 = GetActionIndex("vm_cpu2");
  int battery = GetActionIndex("vm_battery");
  int status = GetActionIndex("status_background_processing");
  int wheel = GetActionIndex("deck_wheel");
  int playLive = GetActionIndex("deck_playlive");
  int samplerRec = GetActionIndex("sampler1_rec");
  int samplerPos = GetActionIndex("sampler1_pos");
  int time = GetActionIndex("time");
  int recordTime = GetActionIndex("record_time");
  int deckPos = GetActionIndex("deck_pos");
  int deckPitch = GetActionIndex("deck_pitch");
  int waveform = GetActionIndex("sd_deck");
  int preview = GetActionIndex("preview");
  int masterL = GetActionIndex("vm_masterl");
  int masterR = GetActionIndex("vm_masterr");
  int mic = GetActionIndex("vm_microphone");
  int micL = GetActionIndex("vm_microphonel");
  int micR = GetActionIndex("vm_microphoner");
  int deckMeter = GetActionIndex("vm_deck");
  int deckMeterL = GetActionIndex("vm_deckl");
  int deckMeterR = GetActionIndex("vm_deckr");
  int sidelist = GetActionIndex("sidelist");
  int playlist = GetActionIndex("playlist");
};

TickControls const& tickControls() {
  // Built on the first call rather than at program load, so the names are looked up only once the
  // tick is running, and later calls cost no string lookup.
  static TickControls const c;
  return c;
}

QVGuiTickState& state = guiTickState();
// Written by setStartupCheckWork and read by the render thread, hence atomic; null means there is
// nothing to hand over.
std::atomic<void (*)()> startupCheckWork{nullptr};

QVBatteryReader& batteryReader() {
  static QVBatteryReader reader(CQVCpuUsage::kPowerSupplyRoot);
  return reader;
}

// Render thread only.
CQVCpuUsage& cpuUsage() {
  static CQVCpuUsage usage;
  return usage;
}

// True when the accumulator passed its period; the remainder is kept.
bool accumulate(double& timer, double dt, double period) {
  // Fires at most once per call and takes off a single period, so a long frame is made up for on
  // the following ones: with a period of 0.02 and a dt of 0.05 this call returns true and leaves
  // 0.03, which makes the next call fire as well.
  timer += dt;
  if (timer <= period) return false;
  timer -= period;
  return true;
}

void takeSkinChange() {
  std::string name;
  if (!takeSkinChangeRequest(name)) return;
  // The name is captured by value because the lambda may run after this function has returned and
  // its local string is gone.
  runOnMainThread([name] { changeSkin(name.c_str()); });
}

void forceInitWhenHidden(int action) {
  auto* list = skinControlAs<QVNodePlaylist>(action);
  if (list != nullptr && list->getIsNodeOrAnyOfItsParentsHidden()) list->forceInitWhenNotVisible();
}

void startupCheck(double dt) {
  double timer = state.addNewTracksTimer.load(std::memory_order_acquire);
  // A negative timer means no check is pending. Setting it to 0 arms the check, which then fires
  // on the first frame where the summed dt exceeds kStartupCheckDelay.
  if (timer < 0) return;
  timer += dt;
  if (timer <= kStartupCheckDelay) {
    state.addNewTracksTimer.store(timer, std::memory_order_release);
    return;
  }
  // Disarmed before the work is handed over, so later frames return early and the work is posted
  // once per arming.
  state.addNewTracksTimer.store(-1, std::memory_order_release);
  // The browser is made by its own node class; it initialises itself when shown.
  forceInitWhenHidden(tickControls().sidelist);
  forceInitWhenHidden(tickControls().playlist);
  if (void (*work)() = startupCheckWork.load(std::memory_order_acquire)) runOnMainThread(work);
}

void advanceFrameCounter() {
  int const old = state.frameCounter;
  state.frameCounter = old + 1;
  // The counter takes the values 0 to 9. The frame that finds 9 wraps it to 0 and reads the CPU
  // load, so the load is refreshed once every ten frames, on the same frame as the other step-0
  // work.
  if (old < 9) return;
  state.frameCounter = 0;
  float first = 0, load = 0;
  cpuUsage().getUsage(first, load);
  for (int action : {tickControls().cpu, tickControls().cpu2}) {
    if (auto* meter = skinControlAs<QVNodeVUMeter>(action)) meter->setValue(load);
  }
}

void updateBattery(double dt) {
  if (!accumulate(state.batteryTimer, dt, kBatteryPeriod)) return;
  // The request only asks for a reading, which is made on another thread. The level taken on the
  // next line can therefore still be the previous one, and the meter may trail by one period.
  batteryReader().requestRead();
  if (auto* meter = skinControlAs<QVNodeVUMeter>(tickControls().battery)) meter->setValue(batteryReader().level());
}

void takeBackgroundMessage() {
  QVString text;
  if (!takeBackgroundProcessingMessage(text)) return;
  if (auto* label = skinControlAs<QVNodeText>(tickControls().status)) label->setCaption(text);
}

void updateDeckIndicators() {
  if (appState().objects.audioEngine == nullptr) return;
  for (int d = 0; d < kTickDecks; ++d) {
    DeckDisplaySnapshot const& frame = deckFrameSnapshot(d);
    if (auto* wheel = skinControlAs<QVNodeJogWheel>(tickControls().wheel, d)) {
      // Frames become seconds for the wheel: position 441000 divided by 44100 gives 10.0 s, turned
      // at 33 rpm.
      wheel->updatePos(frame.positionFrames / double(kTickSampleRate), kRecordRpm);
    }
    if (auto* live = skinControlAs<QVNodePlayLive>(tickControls().playLive, d)) {
      // Both conditions are needed: a deck without a track has length 0 and is never shown as
      // live, whatever its play state says.
      live->updateState(frame.lengthFrames > 0 && frame.playing());
    }
  }
}

// A recording that reached its limit is stopped through its button, on the main thread:
// stopping decodes the whole recording.
void updateSamplers(double dt) {
  // accumulate stands first in the condition, so the timer goes on running while there is no
  // engine.
  if (!accumulate(state.samplersTimer, dt, kSamplerPeriod) || appState().objects.audioEngine == nullptr) return;
  for (int i = 0; i < QVAudioEngine::kSamplers; ++i) {
    QVSamplerPlayer& sampler = appState().objects.audioEngine->sampler(i);
    if (sampler.getRecordingTime() >= kSamplerRecordingLimitSeconds) {
      // Several passes can go by before the main thread gets to the stop. The exchange lets only
      // the first of them post it, and the lambda lowers the flag after switching the button so
      // that a later recording can be stopped too.
      if (!state.samplerStopPosted[i].exchange(true)) {
        int const action = tickControls().samplerRec + i;
        runOnMainThread([action, i] {
          if (auto* button = skinControlAs<QVNodeButton>(action)) button->setSwitched(false, true);
          state.samplerStopPosted[i].store(false);
        });
      }
    }
    // Sampler controls are reached by adding i to the first one's number, so the action numbers of
    // the samplers must be consecutive, as they must be for the record buttons above.
    if (auto* knob = skinControlAs<QVNodeSliderKnob>(tickControls().samplerPos + i)) {
      int const length = sampler.GetLength();
      // The knob runs from 0 to 1000: position 22050 in a length of 88200 gives 250. An empty
      // sampler shows 0, which also avoids dividing by zero.
      knob->SetPos(length < 1 ? 0 : int(std::lrintf(1000.0f * float(sampler.GetCurrentPos()) / float(length))),
                   false);
    }
  }
}

void showClock() {
  auto* label = skinControlAs<QVNodeText>(tickControls().time);
  if (label == nullptr) return;
  std::time_t const now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the local struct instead of the C library's shared one, which another thread
  // could overwrite between the two calls.
  localtime_r(&now, &local);
  char text[256];
  std::strftime(text, sizeof text, "%I:%M%p", &local);
  label->setCaption(text);
}

void showRecordTime() {
  auto* label = skinControlAs<QVNodeText>(tickControls().recordTime);
  if (label == nullptr || appState().objects.audioEngine == nullptr) return;
  label->setCaption(formatRecordTime(appState().objects.audioEngine->output().getRecordingTime()).c_str());
}

// Advances the running hold timers; clears the slot of each that reached its clearing step.
template <int N, typename Clear>
void advanceHoldTimers(std::atomic<int> (&timers)[N], Clear clear) {
  for (int slot = 0; slot < N; ++slot) {
    int const held = timers[slot].load(std::memory_order_acquire);
    // A negative value marks an idle slot. This runs once per ten frames, so a timer at 0 goes to
    // 1, then 2, and is cleared on the third pass; a release that sets it negative before then
    // keeps the cue or loop.
    if (held < 0) continue;
    if (held >= kHoldClearSteps) {
      timers[slot].store(-1, std::memory_order_release);
      clear(slot);
    } else {
      int expected = held;  // a press or release meanwhile wins
      timers[slot].compare_exchange_strong(expected, held + 1);
    }
  }
}

void colourMarkers(int d, CSoundSource& deck) {
  auto* display = skinControlAs<QVNodeSoundDisplay>(tickControls().waveform, d);
  auto* slider = skinControlAs<QVNodeSliderKnob>(tickControls().deckPos, d);
  if (slider == nullptr) return;
  TTrackMarker* markers = nullptr;
  int count = 0;
  deck.GetTrackMarkers(deckFrameSnapshot(d).state, &markers, count);
  auto paint = [](TTrackMarker& m, QVColorFloat const& c, int width) {
    m.colour[0] = c.r, m.colour[1] = c.g, m.colour[2] = c.b, m.colour[3] = c.a;
    m.penWidth = width;
  };
  // Colours are written straight into the array the deck pointed to. Without a waveform display
  // there are no colours to take, so the markers go to the slider as they came; kinds not listed
  // here also keep their colour and width.
  for (int i = 0; display != nullptr && i < count; ++i) {
    TTrackMarker& m = markers[i];
    if (m.kind == 16 || m.kind == 32 || m.kind == 64 || m.kind == 128) paint(m, display->getLoopColor(), 1);
    else if (m.kind == 4) paint(m, display->getCueColor(), 1);
    else if (m.kind == 8) paint(m, display->getCueColor(), 2);
    else if (m.kind == 1 || m.kind == 2) paint(m, display->getCursorColor(), 1);
  }
  slider->updateMarkersDisplayData(markers, count);
}

void stepSix() {
  updateTrackInfoGraphics();
  showClock();
  showRecordTime();
  if (appState().objects.audioEngine == nullptr) return;
  for (int d = 0; d < kTickDecks; ++d) {
    CSoundSource& deck = appState().objects.audioEngine->deck(d);
    advanceHoldTimers(state.cuePointTimer[d], [&](int) { deck.ClearCurrentCue(); });
    colourMarkers(d, deck);
    advanceHoldTimers(state.loopTimer[d], [&](int slot) { deck.SetLoopNo(slot, -1, -1); });
  }
}

void resetPitch(int d) {
  TQVResolvedHandler const handler = resolveActionHandler("FDeck_ResetPitch");
  // The handler is looked up by name at each settling. When callAction reports true the call has
  // been taken and the fallback below is skipped.
  if (handler.slot.callAction(0, 0, d, skinControl(tickControls().deckPitch, d))) return;
  // Until the pitch actions are in place: end the glide at exactly 0.
  state.slowResetPitch[d].store(0);
  if (auto* slider = skinControlAs<QVNodeSliderKnob>(tickControls().deckPitch, d)) slider->SetPos(0, false);
}

// Deck B settles only on a step on which deck A did not move: the flag is shared.
void slowPitchReset() {
  bool settled = true;
  for (int d = 0; d < kTickDecks; ++d) {
    if (state.slowResetPitch[d].load(std::memory_order_acquire) == 0) continue;
    auto* slider = skinControlAs<QVNodeSliderKnob>(tickControls().deckPitch, d);
    // Each pass moves the slider one SLOW_PITCH_MOD towards zero. With a step of M, 2.5M goes to
    // 1.5M, then 0.5M; the next pass finds it within one step and calls resetPitch. A deck without
    // a pitch slider has nothing to glide and goes straight to the reset.
    if (slider != nullptr && slider->GetPos() > SLOW_PITCH_MOD) {
      slider->SetPos(slider->GetPos() - SLOW_PITCH_MOD, false);
      settled = false;
    }
    if (slider != nullptr && slider->GetPos() < -SLOW_PITCH_MOD) {
      slider->SetPos(slider->GetPos() + SLOW_PITCH_MOD, false);
      settled = false;
    } else if (settled) {
      resetPitch(d);
    }
  }
}

void showPreviewPosition() {
  if (appState().objects.audioEngine == nullptr) return;
  if (auto* knob = skinControlAs<QVNodeSliderKnob>(tickControls().preview)) {
    knob->SetPos(appState().objects.audioEngine->preview().GetCurrentPos() / 100, false);
  }
}

void setMeter(int action, int deck, float db) {
  if (auto* meter = skinControlAs<QVNodeVUMeter>(action, deck)) meter->setValueDB(db);
}

void updateLevelMeters() {
  if (appState().objects.audioEngine == nullptr) return;
  CQVMixer& mixer = appState().objects.audioEngine->mixer();
  TickControls const& c = tickControls();
  float left = 0, right = 0;
  mixer.VUGetMasterRms(left, right);
  setMeter(c.masterL, 0, left);
  setMeter(c.masterR, 0, right);
  mixer.VUGetMicrophoneRms(left, right);
  // A single meter shows the louder channel: -20 dB left and -12 dB right give -12.
  setMeter(c.mic, 0, std::max(left, right));
  setMeter(c.micL, 0, left);
  setMeter(c.micR, 0, right);
  for (int d = 0; d < kTickDecks; ++d) {
    mixer.VUGetChannelRms(d, left, right);
    setMeter(c.deckMeter, d, std::max(left, right));
    setMeter(c.deckMeterL, d, left);
    setMeter(c.deckMeterR, d, right);
  }
}

// The next jump of a held search: 1 s more each frame up to 20 s, then a tenth more, at most
// 120 s. Returns the jump in seconds and advances the counter.
int nextSearchJump(std::atomic<int>& counter) {
  int const v = counter.load(std::memory_order_acquire);
  if (v < 0) return -1;
  int expected = v;  // a release meanwhile wins
  // Integer division sets the growth: from 20 the counter goes to 22, 24, 26, 28, 30, 33. The
  // value from before the advance is returned, and the clamp turns a starting 0 into a jump of 1
  // s. Callers take -1 as "not held".
  counter.compare_exchange_strong(expected, v < kSearchLinearSeconds ? v + 1 : v + v / 10);
  return std::clamp(v, 1, kSearchMaxJumpSeconds);
}

void steppingSearch() {
  if (appState().objects.audioEngine == nullptr) return;
  for (int d = 0; d < kTickDecks; ++d) {
    CSoundSource& deck = appState().objects.audioEngine->deck(d);
    DeckDisplaySnapshot const& frame = deckFrameSnapshot(d);
    if (int const jump = nextSearchJump(state.searchLeftDeck[d]); jump >= 0) {
      // The target is absolute, counted from this frame's snapshot, and held inside the track: at
      // frame 88200 a 5 s jump back would give -132300, so it becomes 0. The forward search stops
      // at the track length in the same way.
      deck.SetPositionAsync(std::max(0.0, double(frame.positionFrames) - double(jump) * kTickSampleRate));
    }
    if (int const jump = nextSearchJump(state.searchRightDeck[d]); jump >= 0) {
      double const length = frame.lengthFrames;
      deck.SetPositionAsync(std::min(length, double(frame.positionFrames) + double(jump) * kTickSampleRate));
    }
    // Called for both decks on every frame, whether or not a search is held.
    deck.BendAndSearch_TimerFunction();
  }
}

}  // namespace


void updatingGUICallback(double dt) {
  state.lastDt = dt;
  if (!state.videoShadersInit) {
    setVideoEffect(cfg_enable_video_opengl, 0, 0, 0);
    setVideoEffect(cfg_enable_video_opengl, 1, 0, 0);
    setVideoTransition(cfg_enable_video_opengl, 0);
    state.videoShadersInit = true;
  }
  // Stands before the node manager test so that MIDI requests are also processed while no skin is
  // loaded.
  MIDIProcessRequestCallback(true);
  if (skinNodeManager() == nullptr) return;
  takeSkinChange();
  if (accumulate(state.controllersTimer, dt, kNotificationPeriod)) HandleControllerNotifications();
  startupCheck(dt);
  advanceFrameCounter();
  updateBattery(dt);
  takeBackgroundMessage();
  // First of what reads the decks: Afis_TIME takes each deck's copy for the frame.
  if (appState().objects.audioEngine != nullptr) {
    Afis_TIME(0);
    Afis_TIME(1);
  }
  updateDeckIndicators();
  if (accumulate(state.controllersTimer2, dt, kControllerTickPeriod)) CQVHardwareController::SendTickToAll();
  updateSamplers(dt);
  // Read after advanceFrameCounter, so each step below sees this frame's number. Steps 0, 2, 6 and
  // 7 carry different work, which keeps the heavier parts off the same frame.
  int const step = state.frameCounter;
  if (step == 6) stepSix();
  // Moves once per ten frames through 0 to 40, a full round taking 410 frames.
  if (step == 7 && ++state.screensaverCounter >= kScreensaverSteps) state.screensaverCounter = 0;
  if (step == 2) slowPitchReset();
  if (step == 0) showPreviewPosition();
  updateLevelMeters();
  steppingSearch();
  int autoMixState = 0;
  processAutoMix(autoMixState);
}

void setStartupCheckWork(void (*work)()) { startupCheckWork.store(work, std::memory_order_release); }

void installGuiTick() {
  // Does nothing when there is no main frame yet, so it has to be called after the frame is
  // created.
  if (auto* mainFrame = appState().objects.mainFrame) mainFrame->setFrameCallback(updatingGUICallback);
}

void setBatteryRoot(std::string const& root) { batteryReader().setRoot(root); }

std::string formatRecordTime(float seconds) {
  if (seconds <= 0) return "";
  // Rounds to the nearest second: 59.6 gives "01:00" and 3725 gives "62:05". A recording just
  // begun, at 0.3 s, already shows "00:00" rather than the empty text.
  long const s = std::lrintf(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld", s / 60, s % 60);  // minutes not wrapped at 60
  return text;
}
