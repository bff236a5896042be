// The trellis-coded timecode decoder over a few minutes of each playing condition: the table
// of what it reports (speed error, direction, positions per second, positions wrong) and its
// speed as a multiple of real time on one core (target: at least 100).
//
//   bench_timecode_trellis [seconds per condition, default 120]

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "tests/support/TimecodeConditions.h"

using namespace timecodeconditions;

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: bench_timecode_trellis [seconds per condition]\n  The trellis timecode decoder over each playing condition for the seconds given (default\n  120): the table of what it reports and its speed as a multiple of real time.\n");
    return 0;
  }

  double seconds = argc > 1 ? std::atof(argv[1]) : 120.0;
  if (seconds < 1.0) seconds = 1.0;
  std::printf("trellis timecode decoder, generation 4, %.0f s per condition\n", seconds);
  printHeader("x real time");
  double audioTotal = 0.0, wallTotal = 0.0, slowest = 1e30;
  for (const Condition& c : allConditions()) {
    Signal signal = render(c, seconds);
    MPVT2State* handle = generationFourHandle();
    auto start = std::chrono::steady_clock::now();
    Result r = measure(handle, signal);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    mpvt2::destruct(handle);
    double multiple = seconds / wall;
    printRow(c, r, true);
    std::printf("%.0f\n", multiple);
    audioTotal += seconds;
    wallTotal += wall;
    if (multiple < slowest) slowest = multiple;
  }
  std::printf("overall %.0fx real time (slowest condition %.0fx; target 100x)\n", audioTotal / wallTotal, slowest);
  return 0;
}
