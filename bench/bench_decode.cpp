// Decoding cost through the master codec, as the application reads: 44.1 kHz stereo as 16-bit
// frames in one-second blocks (the deck's streaming and the whole-file analysis) and as floats in
// 88,200-frame blocks (the pre-listen player), beside the ffmpeg command decoding the same file to
// 44.1 kHz float stereo in the same run. All figures are CPU seconds, the cheapest of three runs
// (the machine's other load only adds to a run): ours the process's own around the decode, open
// included; ffmpeg's the kernel's account of the child, whole, and marginal (less the same
// command stopped after its first 10 ms of audio: its start-up, probe and open). The arguments
// are in kUsage (`bench_decode --help`).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/PeerCommand.h"
#include "bench/support/ProcessStats.h"
#include "bench/support/Usage.h"
#include "codecs/QVMasterCodec.h"
#include "tests/codecs/GeneratedAudio.h"

namespace {

constexpr int kRate = 44100;
constexpr int kRuns = 3;
constexpr int kShortBlockFrames = 44100;
constexpr int kFloatBlockFrames = 88200;

struct Decode {
  double cpuSeconds = -1.0;  // -1 when the file cannot be opened
  int frames = 0;
};

// One decode of the whole file, 16-bit or float, in the callers' blocks.
Decode decodeOnce(std::string const& path, bool asFloat) {
  Decode d;
  double const start = bench_process::cpuSeconds();
  QVMasterCodec master(30);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  request.format = {kRate, 2, 32, 32, 0, 0};
  int const block = asFloat ? kFloatBlockFrames : kShortBlockFrames;
  if (!master.openFileOrStream(&request, block)) return d;
  d.frames = request.format.frames;
  std::vector<float> floats(size_t(block) * 2);
  std::vector<short> shorts(size_t(block) * 2);
  for (int at = 0; at < d.frames; at += block) {
    if (asFloat) master.getSamples(floats.data(), block, at);
    else master.getSamplesShort(shorts.data(), block, at);
  }
  master.close();
  d.cpuSeconds = bench_process::cpuSeconds() - start;
  return d;
}

Decode cheapestDecode(std::string const& path, bool asFloat) {
  Decode best = decodeOnce(path, asFloat);
  for (int i = 1; i < kRuns && best.cpuSeconds >= 0.0; ++i) {
    Decode const d = decodeOnce(path, asFloat);
    best.cpuSeconds = std::min(best.cpuSeconds, d.cpuSeconds);
  }
  return best;
}

// The ffmpeg command's CPU on the file decoded to 44.1 kHz float stereo, whole and marginal;
// -1 when it is not installed or fails. The path goes to it as one argument, never a shell.
struct Peer {
  double whole = -1.0, marginal = -1.0;
};

Peer ffmpegCpu(std::string const& path, std::string const& scratch) {
  std::vector<std::string> command = {"ffmpeg", "-v", "quiet", "-nostdin", "-i", path, "-f", "f32le",
                                      "-ar", "44100", "-ac", "2", "-y", "/dev/null"};
  bench_peer::Run const whole = bench_peer::bestOf(kRuns, command, "", scratch);
  command.insert(command.end() - 2, {"-t", "0.01"});
  bench_peer::Run const startUp = bench_peer::bestOf(kRuns, command, "", scratch);
  Peer p;
  if (whole.cpuSeconds < 0.0 || startUp.cpuSeconds < 0.0) return p;
  p.whole = whole.cpuSeconds;
  p.marginal = std::max(0.0, whole.cpuSeconds - startUp.cpuSeconds);
  return p;
}

bool benchOne(std::string const& path, std::string const& scratch) {
  Decode const shorts = cheapestDecode(path, false);
  if (shorts.cpuSeconds < 0.0) {
    std::printf("%s: cannot be opened\n", path.c_str());
    return false;
  }
  Decode const floats = cheapestDecode(path, true);
  double const audioSeconds = double(shorts.frames) / kRate;
  std::printf("%s: %.1f s of audio, CPU seconds (the cheapest of %d runs)\n", path.c_str(), audioSeconds, kRuns);
  std::printf("  ours, 16-bit in 1 s blocks:     %6.3f  (%.0f x real time)\n", shorts.cpuSeconds,
              audioSeconds / std::max(shorts.cpuSeconds, 1e-9));
  std::printf("  ours, float in 2 s blocks:      %6.3f  (%.0f x real time)\n", floats.cpuSeconds,
              audioSeconds / std::max(floats.cpuSeconds, 1e-9));
  Peer const peer = ffmpegCpu(path, scratch);
  if (peer.whole < 0.0) {
    std::printf("  ffmpeg command not available: no comparison\n");
    return true;
  }
  std::printf("  ffmpeg command, whole process:  %6.3f  (marginal, less its start-up: %.3f)\n", peer.whole,
              peer.marginal);
  double const ours = std::max(shorts.cpuSeconds, floats.cpuSeconds);
  std::printf("  ours / ffmpeg: %.2f of the whole, %.2f of the marginal (target at most 1)\n", ours / peer.whole,
              peer.marginal > 0.0 ? ours / peer.marginal : 0.0);
  return true;
}

constexpr const char* kUsage =
    "usage: bench_decode [FILE...]\n"
    "Decoding cost through the master codec (16-bit and float reads), beside the ffmpeg command on\n"
    "the same file in the same run, in CPU seconds.\n"
    "  (nothing)    a generated five-minute MP3 and FLAC\n"
    "  FILE...      those files instead\n"
    "  -h, --help   this text\n";

}  // namespace

int main(int argc, char** argv) {
  bench_usage::answerHelp(argc, argv, kUsage);
  bench_usage::refuseOptions(argc, argv, 1, kUsage);
  std::vector<std::string> paths(argv + 1, argv + argc);
  std::filesystem::path const folder =
      std::filesystem::temp_directory_path() / ("velmorant-bench-decode-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  if (paths.empty()) {
    int const frames = 5 * 60 * kRate;
    struct Generated {
      char const* name;
      AudioFixture fixture;
    } const generated[] = {
        {"five-minutes.mp3", {"mp3", "libmp3lame", kRate, 2, frames, 192000}},
        {"five-minutes.flac", {"flac", "flac", kRate, 2, frames}},
    };
    for (auto const& g : generated) {
      std::string path = (folder / g.name).string();
      if (!writeAudioFixture(path, g.fixture)) {
        std::printf("could not generate %s\n", g.name);
        std::filesystem::remove_all(folder);
        return 1;
      }
      paths.push_back(path);
    }
  }
  std::string const scratch = (folder / "ffmpeg-output.txt").string();
  bool ok = true;
  for (std::string const& path : paths) ok = benchOne(path, scratch) && ok;
  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
