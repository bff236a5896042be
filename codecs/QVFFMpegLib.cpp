/*
 * Keeps an atomic count of the library's users and, independently of it, loads the library early
 * on a single background thread.
 */
#include "codecs/QVFFMpegLib.h"

#include <atomic>
#include <thread>

#include "codecs/FFmpegCalls.h"
#include "common/ThreadFunctions.h"

namespace {

std::atomic<int> initFFmpegLibCounter{0};

// The background load's thread, joined at the process's end where that runs destructors.
struct BackgroundLoad {
  std::once_flag once;
  std::thread thread;
  ~BackgroundLoad() {
    // Destroying a std::thread that is still joinable would call std::terminate; one never started
    // is not joinable.
    if (thread.joinable()) thread.join();
  }
};

}  // namespace

int initFFmpegLib() { return initFFmpegLibCounter.fetch_add(1); }

void deinitFFmpegLib() {
  int before = initFFmpegLibCounter.load();
  // A failed exchange reloads `before`, so the zero check is repeated and an extra call at 0
  // leaves 0, not -1.
  while (before > 0 && !initFFmpegLibCounter.compare_exchange_weak(before, before - 1)) {
  }
}

void loadFFmpegInBackground() {
  static BackgroundLoad load;
  std::call_once(load.once, [] {
    load.thread = std::thread([] {
      setThreadName("mediaLibLoad");
      ffmpegLoaded();
    });
  });
}
