// A mixer source for tests: plays a constant stereo value and records the calls it gets.
// Named apart from the codec tests' FakeSource: one test program links both, and two
// classes of one name in one program break each other's destructors.
#pragma once

#include <string>
#include <vector>

#include "dsp/mixer/QVAudioSignalSource.h"

class FakeMixerSource : public QVAudioSignalSource {
 public:
  FakeMixerSource(int id, float left, float right, std::vector<std::string>* calls = nullptr)
      : id_(id), left_(left), right_(right), calls_(calls) {}

  void GetSamples(float* samples, int frames) override {
    record("get");
    for (int i = 0; i < frames; ++i) {
      samples[2 * i] = left_;
      samples[2 * i + 1] = right_;
    }
  }
  void GetSamplesShort(short*, int) override {}
  float GetCurrentBPM() override { return 0.0f; }
  int GetCurrentPos() override { return 0; }
  int GetLength() override { return 0; }
  void BeforeGetSamples(int pass) override { record("prep" + std::to_string(pass)); }

  void set(float left, float right) {
    left_ = left;
    right_ = right;
  }

 private:
  void record(std::string const& what) {
    if (calls_ != nullptr) calls_->push_back("ch" + std::to_string(id_) + ":" + what);
  }
  int id_;
  float left_, right_;
  std::vector<std::string>* calls_;
};
