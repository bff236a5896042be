// The memory a deck's video frame ring holds at 1080p: its 128 entries of 1920 x 1080 x 4
// bytes, as allocated when playback starts and once the worker has written every entry (the
// ring has wrapped). Resident sizes come from /proc/self/statm.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "main_dj/QVVideoFrameRing.h"
#include "main_dj/QVVideoSourceRenderer.h"

namespace {

double residentMiB() {
  long pages = 0;
  long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace

int main() {
  constexpr int kWidth = 1920;
  constexpr int kHeight = 1080;
  int const entries = QVVideoSourceRenderer::ringSizeFor(0);
  std::size_t const frameBytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
  double const before = residentMiB();
  QVVideoFrameRing ring;
  if (!ring.allocate(entries, frameBytes)) {
    std::printf("video ring 1080p: allocation refused\n");
    return 1;
  }
  double const allocated = residentMiB();
  for (int i = 0; i < ring.count(); ++i) {
    if (uint8_t* pixels = ring.beginWrite(i)) {
      std::memset(pixels, i & 0xFF, frameBytes);
      ring.publish(i, i / 25.0);
    }
  }
  double const wrapped = residentMiB();
  std::printf("video ring 1080p: %d entries x %zu bytes = %.1f MiB allocated\n", entries, frameBytes,
              static_cast<double>(ring.allocatedBytes()) / (1024.0 * 1024.0));
  std::printf("video ring 1080p: resident +%.1f MiB at start, +%.1f MiB once wrapped\n", allocated - before,
              wrapped - before);
  return 0;
}
