// Decoding speed through the master codec, as the pre-listen player and the analysis read:
// 44.1 kHz float stereo in 88,200-frame blocks. Decodes the files named on the command line, or
// a generated five-minute MP3 and FLAC when none is named, and prints the speed as a multiple
// of real time.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/QVMasterCodec.h"
#include "tests/codecs/GeneratedAudio.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlockFrames = 88200;

bool decodeOne(std::string const& path) {
  QVMasterCodec master(30);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  request.format = {kRate, 2, 16, 16, 0, 0};
  auto begin = std::chrono::steady_clock::now();
  if (!master.openFileOrStream(&request, kBlockFrames)) {
    std::printf("%s: cannot be opened\n", path.c_str());
    return false;
  }
  std::vector<float> block(size_t(kBlockFrames) * 2);
  int const frames = request.format.frames;
  for (int at = 0; at < frames; at += kBlockFrames) master.getSamples(block.data(), kBlockFrames, at);
  master.close();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  double audioSeconds = double(frames) / kRate;
  std::printf("%s: %.1f s of audio in %.3f s, %.0f x real time\n", path.c_str(), audioSeconds, seconds,
              seconds > 0.0 ? audioSeconds / seconds : 0.0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths(argv + 1, argv + argc);
  std::filesystem::path folder;
  if (paths.empty()) {
    folder = std::filesystem::temp_directory_path() / ("velmorant-bench-decode-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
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
        return 1;
      }
      paths.push_back(path);
    }
  }
  bool ok = true;
  for (std::string const& path : paths) ok = decodeOne(path) && ok;
  std::printf("no comparison with the ffmpeg command: scripts/install-deps does not install it\n");
  if (!folder.empty()) std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
