// A gain that a control thread sets at any time and the audio thread moves to in equal steps
// across the next block, from the value the last block ended on: a knob turned between two
// blocks never steps the signal (no zipper), however fast it moves. The audio thread owns the
// ramp; the target it is given is whatever atomic the control side wrote.
#pragma once

class BlockRamp {
 public:
  explicit BlockRamp(float initial = 0.0f) : from_(initial), to_(initial) {}

  // Audio thread, at the start of a block of `frames`: the glide from where the last block
  // ended to `target`, which the block's last frame reaches exactly. An empty block moves
  // nothing: the next block with frames in it makes the glide.
  void glideTo(float target, int frames) {
    if (frames <= 0) return;
    from_ = to_;
    to_ = target;
    frames_ = frames;
    step_ = (to_ - from_) / static_cast<float>(frames_);
  }
  // Forgets the glide: the block and the next start at `value`.
  void jumpTo(float value) {
    from_ = to_ = value;
    step_ = 0.0f;
  }

  // The gain for frame i (0-based) of the block glideTo was given.
  float at(int i) const { return i + 1 >= frames_ ? to_ : from_ + step_ * static_cast<float>(i + 1); }
  bool moving() const { return from_ != to_; }
  float start() const { return from_; }
  float target() const { return to_; }

 private:
  float from_;
  float to_;
  float step_ = 0.0f;
  int frames_ = 1;
};
