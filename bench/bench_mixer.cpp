// One full mix block: two decks, the pre-listen player and eight samplers through every
// channel, the buses and the meters. Prints the time per block and the share of the
// real-time budget (the block's duration at 44100 Hz) it uses.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/Usage.h"
#include "dsp/mixer/CQVMixer.h"

namespace {

// Sine generators stand in for the players: main registers eleven of them with one mixer, sets the
// faders, then has secondsPerBlock time a long run of mix calls for each block size. The mixer and
// the sources keep their state between the two sizes, so the second run goes on from where the
// first ended.
class SineSource : public QVAudioSignalSource {
 public:
  explicit SineSource(double hz) : step_(2.0 * M_PI * hz / 44100.0) {}
  void GetSamples(float* samples, int frames) override {
    for (int i = 0; i < frames; ++i) {
      float v = static_cast<float>(0.5 * std::sin(phase_));
      // The phase carries over between calls, so consecutive blocks join without a jump. At 441 Hz
      // a cycle takes 100 frames.
      phase_ += step_;
      samples[2 * i] = v;
      samples[2 * i + 1] = v;
    }
  }
  void GetSamplesShort(short*, int) override {}
  float GetCurrentBPM() override { return 0; }
  int GetCurrentPos() override { return 0; }
  int GetLength() override { return 0; }
  void BeforeGetSamples(int) override {}

 private:
  double phase_ = 0, step_;
};

double secondsPerBlock(CQVMixer& mixer, int frames) {
  // Five stereo buses share one allocation, 19200 floats apart, so frames must not exceed 9600 or
  // a bus would run into the next.
  std::vector<float> buses(5 * 9600 * 2);
  auto bus = [&](int i) { return reinterpret_cast<float(*)[2]>(buses.data() + i * 9600 * 2); };
  float (*decks[2])[2] = {bus(0), bus(1)};
  int const blocks = 20000;
  auto start = std::chrono::steady_clock::now();
  for (int b = 0; b < blocks; ++b) mixer.GetOutputSignalForExternalMixer(decks, bus(2), bus(3), bus(4), frames);
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / blocks;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_mixer\n"
    "One full mix block (two decks, the pre-listen player, eight samplers, buses and meters) at 128\n"
    "and 512 frames: time per block and share of the real-time budget. No arguments.\n"
    "  -h, --help   this text\n";

int main(int argc, char** argv) {
  bench_usage::answerHelp(argc, argv, kUsage);
  CQVMixer mixer(22050);
  std::vector<std::unique_ptr<SineSource>> sources;
  for (int i = 0; i < 11; ++i) {
    // Held by pointer because the mixer is given the raw address, which must stay put while the
    // vector grows.
    sources.push_back(std::make_unique<SineSource>(110.0 * (i + 1)));
    int ch = mixer.AddMixerChannel(sources.back().get());
    mixer.SetFaderPosition(ch, 127);
    mixer.SetCuePFLFaderPosition(ch, 110);
  }
  mixer.SetCrossfaderCurveStartPoint(50, false);
  mixer.SetCrossfaderChannel(1, 0);
  mixer.SetCrossfaderChannel(0, 1);
  mixer.SetCrossfaderPosition(63);
  mixer.SetCuePgmMixPosition(63);
  for (int frames : {128, 512}) {
    double s = secondsPerBlock(mixer, frames);
    // 128 frames last about 2.90 ms, so a block mixed in 29 us would print as roughly 1%.
    double budget = frames / 44100.0;
    std::printf("mixer block of %d frames (11 channels): %.2f us, %.3f%% of the real-time budget\n", frames, s * 1e6,
                100.0 * s / budget);
  }
  return 0;
}
