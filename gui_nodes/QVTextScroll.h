// QVTextScroll: the back-and-forth scroll of a caption wider than its control, driven only by
// the frame time: right at a fixed speed, a pause at the far end, back, a pause at the start,
// and so on for a set number of passes (a pass ends back at the start). Render thread.
#pragma once

class QVTextScroll {
 public:
  // Back to the start, still; `overflow` is how much wider the text is than its control.
  void reset(float overflow, bool scroll);
  // Advances the scroll by dt seconds.
  void step(double dt);
  // A click after the last pass runs one more.
  void replayOnePass();

  bool scrolling() const { return scrolling_; }
  float offset() const { return offset_; }
  int passes() const { return passes_; }

  float speedPxPerSecond = 50.0f;
  float pauseSeconds = 1.1f;
  int maxPasses = 2;

 private:
  void startPause() { pauseTimer_ = 0.0f; }

  float overflow_ = 0.0f;
  bool scrolling_ = false;
  float offset_ = 0.0f;
  float direction_ = 1.0f;
  int passes_ = 0;
  float pauseTimer_ = -1.0f;  // seconds paused so far; negative when not pausing
};
