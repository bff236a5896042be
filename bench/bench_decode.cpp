// Decoding speed through the master codec, as the pre-listen player and the analysis read:
// 44.1 kHz float stereo in 88,200-frame blocks. Decodes the files named on the command line, or
// a generated five-minute MP3 and FLAC when none is named, and prints the speed as a multiple
// of real time, next to the ffmpeg command decoding the same file to the same format in the
// same run, and the ratio of the two times (ours over the peer's).
#include <spawn.h>
#include <sys/wait.h>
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

extern "C" char** environ;

// Seconds the ffmpeg command takes to decode the file to 44.1 kHz float stereo, or -1 when it
// is not installed or fails. The path goes to it as one argument, never through a shell.
double peerSeconds(std::string const& path) {
  char const* argv[] = {"ffmpeg", "-v", "quiet", "-nostdin", "-i", path.c_str(), "-f", "f32le", "-ar", "44100",
                        "-ac", "2", "-y", "/dev/null", nullptr};
  auto begin = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1.0;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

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
  double peer = peerSeconds(path);
  if (peer > 0.0)
    std::printf("  ffmpeg command on the same file: %.3f s; ours / ffmpeg = %.2f (target at most 1.2)\n", peer,
                seconds / peer);
  else
    std::printf("  ffmpeg command not available: no comparison\n");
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
  if (!folder.empty()) std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
