// What a deck waveform display reads from its deck each frame. The deck implements it over
// its own state; tests give a fake. readDisplayState is called only between
// StartUseDisplayData and StopUseDisplayData, which keep the peak arrays from being replaced
// or freed for that time; the values themselves are read without further locking.
#pragma once

struct QVDeckDisplayState {
  int positionFrames = 0;  // the smoothed play position
  int lengthFrames = 0;
  int cueFrames = 0;  // the selected cue
  // One value per 100 frames; null when the deck has none.
  float const* envelope = nullptr;
  float const* onset = nullptr;
  int peakCount = 0;
  bool loopActive = false;
  bool loopInPending = false;
  int loopStartFrames = 0;
  int loopEndFrames = 0;
  // Absolute speed: the saved speed while a pitch bend is held, else the target speed.
  double speed = 1;
};

class QVDeckDisplaySource {
 public:
  virtual ~QVDeckDisplaySource() = default;
  virtual void StartUseDisplayData() = 0;
  virtual void StopUseDisplayData() = 0;
  virtual QVDeckDisplayState readDisplayState() = 0;
};
