// One deck rendering a cached track: at speed 1.0, at 1.08 with the key lock, shifted up a
// semitone, and scratching (the speed swinging between -2 and +2, a mouse move every block),
// in blocks of 128 and 512 frames, each block marked as the audio callback as the device layer
// marks it, the mixer's preparation pass included. Prints the time
// per block and the share of the real-time budget (the block's duration at 44100 Hz).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "bench/support/Usage.h"
#include "codecs/QVCodecBase.h"
#include "codecs/QVCodecMakers.h"
#include "common/RealtimeCheck.h"
#include "dsp/deck/CSoundSource.h"

namespace {

constexpr int kTrackFrames = 60 * 44100;

// A minute of a two-tone chord with a beat, made up on the fly.
class ToneCodec : public QVCodecBase {
 public:
  explicit ToneCodec(int playerId) : QVCodecBase(playerId) {}
  bool open(OpenStruct* request) override {
    request->format = TDSPAudioFormat{44100, 2, 16, 16, 0, kTrackFrames};
    return true;
  }
  int getSamples(char* buffer, int frames, int startFrame) override {
    auto* out = reinterpret_cast<short*>(buffer);
    int const n = std::max(0, std::min(frames, kTrackFrames - startFrame));
    for (int i = 0; i < n; ++i) {
      double const t = double(startFrame + i) / 44100.0;
      double const beat = std::exp(-8.0 * std::fmod(t, 0.5));
      double const v = 9000.0 * std::sin(2 * M_PI * 220.0 * t) + 6000.0 * beat * std::sin(2 * M_PI * 55.0 * t);
      out[2 * i] = short(std::lrint(v));
      out[2 * i + 1] = short(std::lrint(0.8 * v));
    }
    return n;
  }
  int putSamples(char const*, int) override { return 0; }
  bool getNeedEndianConversion() override { return false; }
  float getSeconds() override { return float(kTrackFrames) / 44100.0f; }
  void close() override {}
  char const* getCodecName() override { return "bench-tone"; }
  bool canOpenStream() override { return false; }
};

enum class Mode { Plain, KeyLock, KeyShift, Scratch };

constexpr double kMouseSpeedFrames = 2250.0;  // a mouse scratch's speed: frames to the target / 2250

// Renders 20 s of audio in blocks of `frames`. Scratching goes through the deck's own requests,
// as the mouse makes them: a move every block, so requests flow while the deck renders.
double secondsPerBlock(CSoundSource& deck, Mode mode, int frames) {
  std::vector<float> out(2 * size_t(frames));
  auto callback = [&] {
    rtcheck::ScopedAudioCallback marked;
    deck.BeforeGetSamples(0);
    deck.GetSamples(out.data(), frames);
  };
  deck.SetMasterTempo(mode == Mode::KeyLock ? 1 : 0);
  deck.SetPitch(mode == Mode::KeyLock ? 800 : 0);
  deck.SetPitchKey(mode == Mode::KeyShift ? 100 : 0);
  deck.SetPositionAsync(44100.0);
  deck.PlayPause(1);
  callback();
  int moved = 0;  // the pointer's relative steps so far, in frames of the target
  int const startFrame = deck.GetCurrentPos();
  if (mode == Mode::Scratch) deck.ScratchMouseBegin(0, 1);
  int const blocks = 20 * 44100 / frames;  // 20 s of audio
  auto const start = std::chrono::steady_clock::now();
  for (int b = 0; b < blocks; ++b) {
    if (mode == Mode::Scratch) {
      // The speed swings between -2 and +2: the target leads the play head by that much.
      double const wanted = 2.0 * std::sin(b * frames * 2 * M_PI / 22050.0);
      int const target = int(std::lrint(deck.GetCurrentPos() - startFrame + wanted * kMouseSpeedFrames));
      deck.ScratchMouseMove(target - moved);
      moved = target;
    }
    callback();
  }
  std::chrono::duration<double> const elapsed = std::chrono::steady_clock::now() - start;
  if (mode == Mode::Scratch) deck.ScratchMouseEnd();
  deck.PlayPause(0);
  callback();
  return elapsed.count() / blocks;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_deck\n"
    "One deck rendering a cached track (speed 1.0, 1.08 with the key lock, a semitone up,\n"
    "scratching) in blocks of 128 and 512 frames: time per block and share of the real-time budget.\n"
    "No arguments.\n"
    "  -h, --help   this text\n";

int main(int argc, char** argv) {
  bench_usage::answerHelp(argc, argv, kUsage);
  std::filesystem::path const file = std::filesystem::temp_directory_path() / "velmorant_bench_deck.wav";
  std::ofstream(file).put('\0');
  QVCodecMakers makers;
  makers.audio = [](int id) { return std::make_unique<ToneCodec>(id); };
  auto deck = std::make_unique<CSoundSource>(0, QVString(), makers);
  deck->setAutoCueEnabled(false);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(file.string());
  deck->OpenFileName(&request, nullptr);
  // Decoded and analysed (ready): nothing else runs while the deck renders.
  while (deck->takeStatusCode() != CSoundSource::kStatusReady || deck->GetLoadingProgressPercent() < 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  struct Case {
    char const* name;
    Mode mode;
  };
  std::printf("%-28s %6s %12s %10s\n", "deck", "frames", "us/block", "budget %");
  for (Case const& c : {Case{"speed 1.0", Mode::Plain}, Case{"speed 1.08, key lock", Mode::KeyLock},
                        Case{"key shift +1 semitone", Mode::KeyShift},
                        Case{"scratching", Mode::Scratch}}) {
    for (int frames : {128, 512}) {
      double const seconds = secondsPerBlock(*deck, c.mode, frames);
      double const budget = double(frames) / 44100.0;
      std::printf("%-28s %6d %12.2f %10.3f\n", c.name, frames, seconds * 1e6, 100.0 * seconds / budget);
    }
  }
  deck.reset();
  std::filesystem::remove(file);
  return 0;
}
