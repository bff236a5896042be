// The per-frame GUI tick: keeps the skin in step with the engine. The main frame's render
// thread calls updatingGUICallback once per skin frame, before it draws the nodes, with the
// seconds since the previous skin frame. All periodic GUI work runs inside it: notifications
// and controller ticks, meters, knobs, texts and jog wheels, the hold-to-clear timers of cue
// and loop buttons, the stepping search and the slow pitch reset, the clock and the recording
// time. It has no timer of its own: time is dt added into accumulators that keep their
// remainder, and a ten-step frame counter spreads the heavier work.
//
// Threads: the tick runs on the render thread and takes no lock it could wait on. It does no
// file or database work and no toolkit work: what needs either (a skin change, a sampler
// recording's stop, the first-run content, the battery reading) is handed to the main thread
// or to a worker. Actions on the main thread write the hold timers, search counters and
// slow-reset flags below; they are atomics, and a lost update costs at most one frame.
#pragma once

#include <atomic>
#include <string>

#include "common/QVString.h"

constexpr int kTickDecks = 2;
constexpr int kTickCueSlots = 12;
constexpr int kTickLoopSlots = 5;

struct QVGuiTickState {
  std::atomic<double> lastDt{0.025};  // the dt of the latest tick (automatic mixing reads it, any thread)
  bool videoShadersInit = false;
  double controllersTimer = 0;
  std::atomic<double> addNewTracksTimer{-1};  // -1 idle; start-up sets 0; fires 0.5 s later
  int frameCounter = 0;                       // 1, 2, ..., 9, 0
  double batteryTimer = 0;
  double controllersTimer2 = 0;
  double samplersTimer = 0;
  unsigned screensaverCounter = 0;
  std::atomic<int> cuePointTimer[kTickDecks][kTickCueSlots];
  std::atomic<int> loopTimer[kTickDecks][kTickLoopSlots];
  std::atomic<int> slowResetPitch[kTickDecks];
  std::atomic<int> searchLeftDeck[kTickDecks];
  std::atomic<int> searchRightDeck[kTickDecks];
  std::atomic<bool> samplerStopPosted[8];

  QVGuiTickState() { reset(); }
  void reset();
};

QVGuiTickState& guiTickState();

// Slider units (hundredths of a percent) a slow pitch reset moves per step.
constexpr int SLOW_PITCH_MOD = 10;

// The tick (render thread).
void updatingGUICallback(double dt);
// Installs the tick as the main frame's per-frame callback.
void installGuiTick();

// Any thread: a skin change for the tick to hand to the main thread; the name is published
// before the request.
void requestSkinChange(char const* skinName);
// Any thread: a status text for the `status_background_processing` label.
void setBackgroundProcessingMessage(QVString const& text);

// Where the battery level is read (a folder laid out as /sys/class/power_supply).
void setBatteryRoot(std::string const& root);

// The recording time as "mm:ss", minutes not wrapped at 60; "" for no recording.
std::string formatRecordTime(float seconds);
