// The trellis-coded timecode decoder over a few minutes of each playing condition: the table
// of what it reports (speed error, direction, positions per second, positions wrong) and its
// speed as a multiple of real time on one core (target: at least 100).
// The arguments are in kUsage (`bench_timecode_trellis --help`).

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/support/Usage.h"
#include "tests/support/TimecodeConditions.h"

using namespace timecodeconditions;

constexpr const char* kUsage =
    "usage: bench_timecode_trellis [SECONDS]\n"
    "The trellis-coded timecode decoder over SECONDS (default 120) of each playing condition: what it\n"
    "reports and its speed as a multiple of real time.\n"
    "  -h, --help   this text\n";

int main(int argc, char** argv) {
  bench_usage::answerHelp(argc, argv, kUsage);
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
