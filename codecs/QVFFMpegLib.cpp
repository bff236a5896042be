#include "codecs/QVFFMpegLib.h"

#include <atomic>

extern "C" {
#include <libavutil/log.h>
}

namespace {
std::atomic<int> initFFmpegLibCounter{0};
}

int initFFmpegLib() {
  int before = initFFmpegLibCounter.fetch_add(1);
  // Setting the level again is harmless, so a race between two first users needs no lock.
  if (before == 0) av_log_set_level(AV_LOG_ERROR);
  return before;
}

void deinitFFmpegLib() {
  int before = initFFmpegLibCounter.load();
  while (before > 0 && !initFFmpegLibCounter.compare_exchange_weak(before, before - 1)) {
  }
}
