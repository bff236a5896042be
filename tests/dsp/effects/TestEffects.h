// Small effects for testing the framework: a gain that shows whether a block was processed,
// and a delay line that shows whether an effect restarted from silence.
#pragma once

#include <vector>

#include "dsp/effects/CEffect.h"

// Doubles every sample plus a constant, so processed and dry samples always differ.
class GainTestEffect : public CEffect {
 public:
  GainTestEffect() : CEffect(nullptr, nullptr) {}
  void process(float (*samples)[2], int frames, float) override {
    ++calls;
    for (int i = 0; i < frames; ++i)
      for (float& s : samples[i]) s = 2.0f * s + 0.25f;
  }
  int getparam(int parameter) override { return parameter == 0 ? amount : 0; }
  void setparam(int parameter, int value) override {
    if (parameter == 0) amount = value;
  }
  int calls = 0;
  int amount = 0;
};

// Turns the polarity over: every change of the dry/wet mix moves the output as far as it can.
class InvertTestEffect : public CEffect {
 public:
  InvertTestEffect() : CEffect(nullptr, nullptr) {}
  void process(float (*samples)[2], int frames, float) override {
    for (int i = 0; i < frames; ++i)
      for (float& s : samples[i]) s = -s;
  }
};

// Delays by a fixed number of frames; clear() forgets the line before the next block.
class DelayTestEffect : public CEffect {
 public:
  explicit DelayTestEffect(int frames) : CEffect(nullptr, nullptr), line_(2 * static_cast<size_t>(frames), 0.0f) {}
  void start() override {
    clear();
    CEffect::start();
  }
  void clear() override { requestStateReset(); }
  void process(float (*samples)[2], int frames, float) override {
    if (takeStateResetRequest()) {
      for (float& v : line_) v = 0.0f;
    }
    for (int i = 0; i < frames; ++i) {
      for (int c = 0; c < 2; ++c) {
        float const out = line_[pos_ + c];
        line_[pos_ + c] = samples[i][c];
        samples[i][c] = out;
      }
      pos_ = (pos_ + 2) % line_.size();
    }
  }

 private:
  std::vector<float> line_;
  size_t pos_ = 0;
};
