// The memory a deck's video frame ring holds at 1080p (1920 x 1080 x 4 bytes a frame) for a
// video of 25, 30 and 60 frames a second and for one whose rate is unknown, as allocated when
// playback starts and once the worker has written every entry (the ring has wrapped), against
// the budget of 256 MiB a deck. Resident sizes come from /proc/self/statm.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "bench/support/Usage.h"
#include "gui_nodes/video/QVVideoFrameRing.h"
#include "gui_nodes/video/QVVideoSourceRenderer.h"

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

constexpr const char* kUsage =
    "usage: bench_video_ring\n"
    "The memory a deck's 1080p video frame ring holds at 25, 30 and 60 frames a second and at an\n"
    "unknown rate, as allocated and once wrapped, against the budget. No arguments.\n"
    "  -h, --help   this text\n";

int main(int argc, char** argv) {
  bench_usage::answerHelp(argc, argv, kUsage);
  constexpr int kWidth = 1920;
  constexpr int kHeight = 1080;
  constexpr double kBudgetMiB = 256.0;
  std::size_t const frameBytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
  bool met = true;
  for (double fps : {25.0, 30.0, 60.0, 0.0}) {
    int const entries = QVVideoSourceRenderer::ringSizeFor(0, frameBytes, fps);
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
    double const heldMiB = static_cast<double>(ring.allocatedBytes()) / (1024.0 * 1024.0);
    met = met && heldMiB <= kBudgetMiB && wrapped - before <= kBudgetMiB + 1.0;
    char rate[32];
    if (fps > 0.0) std::snprintf(rate, sizeof rate, "%2.0f fps", fps);
    else std::snprintf(rate, sizeof rate, "rate unknown");
    std::printf("video ring 1080p, %s: %d entries x %zu bytes = %.1f MiB allocated (%.2f s of video%s); resident "
                "+%.1f MiB at start, +%.1f MiB once wrapped (budget %.0f MiB)\n",
                rate, entries, frameBytes, heldMiB, fps > 0.0 ? entries / fps : entries / 25.0,
                fps > 0.0 ? "" : " at 25 fps", allocated - before, wrapped - before, kBudgetMiB);
    ring.release();
  }
  if (!met) std::printf("video ring 1080p: ABOVE BUDGET\n");
  return 0;
}
