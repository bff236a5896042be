// What the per-frame tick (main_dj/tick) shares with the actions and scripts that steer it: the
// hold-to-clear timers of cue and loop buttons, the stepping search, the slow pitch reset and
// the tick's own timers, and the requests handed to it from any thread (a skin change, a
// status text), each published under its lock before its flag.
//
// Threads: actions on the main thread write the timers, counters and flags; they are atomics,
// and a lost update costs at most one frame. The tick takes the requests on the render thread.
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

// Any thread: a skin change for the tick to hand to the main thread; the name is published
// before the request.
void requestSkinChange(char const* skinName);
// Any thread: a status text for the `status_background_processing` label.
void setBackgroundProcessingMessage(QVString const& text);

// Render thread: the latest request, once; false when none came since the last take.
bool takeSkinChangeRequest(std::string& skinName);
bool takeBackgroundProcessingMessage(QVString& text);
