// The real application's start and close over a library of 100 000 tracks with realistic tags
// (artist, title, album, genre, comment, key, tempo, cues), every one of them in its Database
// list of 100 000 rows, and a History of 500 plays, on two cores beside a busy loop (the
// benchmark, the X server and the application are pinned to two cores, and a thread of the
// benchmark spins on them all along): from exec to the first picture of the skin, and to the
// first frame drawn with the per-frame tick installed (target under 1 s) and to that frame on the
// screen, the main thread's CPU and every thread's until then (on two full cores the sum is what
// decides the frame), and the CPU the library file's reader took (target under 0.4 s, from the
// application's log); then from SIGTERM to the process's exit, the database save included
// (target under 1 s; the file is touched before the close, so that the close does not skip the
// save of an unchanged library). The close as a user makes it too (the close button, then
// Return on the question), from the Return to the exit, over the large library and over a
// library of one track, where nothing but the shutdown itself is left to wait for; with
// `--close`, only that close, over both libraries, with each run's moment the window left the
// screen and the process ended (targets under 1 s). Each under
// an X server of its own, with a temporary home and the null audio device; one warm-up start
// per library (the first run seeds the data folder), then the median of five. Other work on the
// machine lengthens the wall times, so the process's CPU time is printed beside them, and the
// load average.
//
// `bench_startup --help` lists the options: the cores, no busy loop, and writing the home only.
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/LibraryHome.h"
#include "bench/support/Pinning.h"
#include "bench/support/ProcessStats.h"
#include "bench/support/Usage.h"
#include "bench/support/WindowClose.h"
#include "tests/main_dj/ApplicationProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"

namespace {

using bench_library::kTracks;
using bench_library::writeHome;
constexpr int kSmallLibraryTracks = 1;
constexpr int kRuns = 5;
constexpr auto kQuestionWait = std::chrono::seconds(10);

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The CPU seconds a thread of a running process has used so far (user and system).
double threadCpuSeconds(pid_t pid, pid_t tid) {
  return bench_process::statCpuSeconds("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
}

double childrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto secondsOf = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
}

enum class CloseBy { Signal, User };

struct RunTimes {
  double skinShown = 0;      // exec to the first picture of the skin
  double start = 0;          // exec to the first frame with the tick
  double startShown = 0;     // exec to that frame on the screen
  double mainThreadCpu = 0;  // until then
  double processCpu = 0;     // every thread, until then
  double readerCpu = 0;      // the library file's reader, as the application logs it
  double close = 0;          // the signal, or the user's Return, to the exit
  double windowGone = -1;    // the user's Return to the main window off the screen
  double cpu = 0;            // the whole run, every thread
};

// The seconds a line of the log gives after `label`, -1 when there is none.
double loggedSeconds(std::string const& log, std::string const& label) {
  size_t const at = log.find(label);
  if (at == std::string::npos) return -1;
  return std::strtod(log.c_str() + at + label.size(), nullptr);
}

// The dialogs are answered without a window for a signal's close; the user's close meets the
// real question, and answers it as a user does.
std::map<std::string, std::string> environment(CloseBy how) {
  return {{"VELMORANT_RESOURCES_DIR", testpaths::builtResources()},
          {"VELMORANT_ANSWER_DIALOGS", how == CloseBy::Signal ? "yes" : ""}};
}

// One start and close; false (with the log printed) when either went wrong.
bool runOnce(XvfbServer const& server, std::string const& home, std::string const& database,
             std::string const& logPath, CloseBy how, RunTimes& times) {
  double const cpuBefore = childrenCpuSeconds();
  auto const begin = std::chrono::steady_clock::now();
  ApplicationProcess app(server, home, logPath, environment(how));
  // Both moments as the log shows them, polled often (a build that does not log the skin's
  // first picture gives none).
  times.skinShown = -1;
  auto const deadline = begin + ApplicationProcess::kStartTimeout;
  for (;;) {
    std::string const log = app.log();
    auto const now = std::chrono::steady_clock::now();
    if (times.skinShown < 0 && log.find("first frame of the skin shown") != std::string::npos)
      times.skinShown = seconds(now - begin);
    if (log.find("first frame with the tick") != std::string::npos) break;
    if (now > deadline) {
      std::fprintf(stderr, "the application did not start:\n%s\n", log.c_str());
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  auto const started = std::chrono::steady_clock::now();
  times.start = seconds(started - begin);
  times.mainThreadCpu = threadCpuSeconds(app.pid(), app.pid());
  times.processCpu = bench_process::statCpuSeconds("/proc/" + std::to_string(app.pid()) + "/stat");
  times.readerCpu = loggedSeconds(app.log(), "library file read with ");
  // The frame the tick began is what the user sees once it is presented; the close starts
  // from there, as a user's would.
  while (app.log().find("first frame with the tick shown") == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "the first frame with the tick was never shown:\n%s\n", app.log().c_str());
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  times.startShown = seconds(std::chrono::steady_clock::now() - begin);
  // A file changed since it was read is written at the close: each run measures the close
  // with the save, as after a session that changed the library.
  std::filesystem::last_write_time(database, std::filesystem::file_time_type::clock::now());
  auto closing = std::chrono::steady_clock::now();
  if (how == CloseBy::Signal) {
    app.signal(SIGTERM);
  } else {
    bench_window::XUserClose user(server.display());
    if (!user.pressCloseButton() || !user.confirmWithReturn(kQuestionWait)) {
      std::fprintf(stderr, "no question at the close:\n%s\n", app.log().c_str());
      return false;
    }
    closing = std::chrono::steady_clock::now();
    if (!user.waitForFrameGone(std::chrono::duration_cast<std::chrono::milliseconds>(ApplicationProcess::kStartTimeout))) {
      std::fprintf(stderr, "the window stayed after the close:\n%s\n", app.log().c_str());
      return false;
    }
    times.windowGone = seconds(std::chrono::steady_clock::now() - closing);
  }
  int const status = app.waitForExit();
  times.close = seconds(std::chrono::steady_clock::now() - closing);
  times.cpu = childrenCpuSeconds() - cpuBefore;
  if (status != 0 || app.log().find("db written OK") == std::string::npos) {
    std::fprintf(stderr, "the application did not close cleanly (%d):\n%s\n", status, app.log().c_str());
    return false;
  }
  return true;
}

// The runs of one library closed one way, after a warm-up start; empty when one failed.
std::vector<RunTimes> measure(XvfbServer const& server, TempDir const& dir, std::string const& home,
                              std::string const& database, CloseBy how) {
  static int logs = 0;
  std::vector<RunTimes> runs;
  for (int run = 0; run <= kRuns; ++run) {
    RunTimes times;
    std::string const logPath = dir.file("log-" + std::to_string(logs++) + ".txt");
    if (!runOnce(server, home, database, logPath, run == 0 ? CloseBy::Signal : how, times)) return {};
    if (run > 0) runs.push_back(times);  // the first run seeds the data folder
  }
  return runs;
}

double medianOf(std::vector<RunTimes> const& runs, double RunTimes::*field) {
  std::vector<double> values;
  for (RunTimes const& r : runs) values.push_back(r.*field);
  return median(values);
}

// Each run's close as a user makes it, and the median.
void printUserCloses(char const* library, std::vector<RunTimes> const& runs) {
  std::printf("%s, the close button and Return on its question, from the Return (target < 1 s each):\n", library);
  for (RunTimes const& r : runs) std::printf("  window gone %.3f s, process ended %.3f s\n", r.windowGone, r.close);
  std::printf("  median: window gone %.3f s, process ended %.3f s\n", medianOf(runs, &RunTimes::windowGone),
              medianOf(runs, &RunTimes::close));
}

constexpr char kUsage[] =
    "usage: bench_startup [--close] [--cores N] [--no-busy-loop]\n"
    "         starts and closes the application over a library of 100 000 tracks, pinned to the\n"
    "         first N processors it may use (default 2; 0 pins nothing) beside a busy loop;\n"
    "         --close: only the close a user makes, over that library and one of a single track\n"
    "       bench_startup --write-home FOLDER [TRACKS]\n"
    "         only writes a home with a library of TRACKS tracks (default 100 000), to start the\n"
    "         application on by hand\n"
    "       bench_startup --help\n";

}  // namespace

int main(int argc, char** argv) {
  bench_usage::answerHelp(argc, argv, kUsage);
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--write-home") == 0) {
    std::string const database = writeHome(argv[2], argc == 4 ? std::atoi(argv[3]) : kTracks);
    if (database.empty()) return 1;
    std::printf("%s\n", database.c_str());
    return 0;
  }
  // --close is taken out before the common options are read.
  std::vector<char*> args(argv, argv + argc);
  auto const closeFlag = std::find_if(args.begin(), args.end(), [](char* a) { return std::strcmp(a, "--close") == 0; });
  bool const closeOnly = closeFlag != args.end();
  if (closeOnly) args.erase(closeFlag);
  bench_pinning::Options options;
  std::string pinned;
  int exitCode = 0;
  if (!bench_pinning::prepareRun(static_cast<int>(args.size()), args.data(), true, "--no-busy-loop", kUsage, options,
                                 pinned, exitCode))
    return exitCode;
  bool const busyLoop = options.busyLoop;
  TempDir dir;
  std::string const largeHome = dir.file("home"), smallHome = dir.file("small-home");
  std::string const largeDatabase = writeHome(largeHome, kTracks);
  std::string const smallDatabase = writeHome(smallHome, kSmallLibraryTracks);
  if (largeDatabase.empty() || smallDatabase.empty()) {
    std::fprintf(stderr, "cannot write the library\n");
    return 1;
  }
  XvfbServer server(1440, 900);
  if (!server.started()) {
    std::fprintf(stderr, "no X server\n");
    return 1;
  }
  std::unique_ptr<bench_pinning::BusyLoop> const spinning =
      bench_pinning::startRun(pinned, busyLoop, bench_process::loadAverage());
  if (closeOnly) {
    std::vector<RunTimes> const small = measure(server, dir, smallHome, smallDatabase, CloseBy::User);
    std::vector<RunTimes> const large = measure(server, dir, largeHome, largeDatabase, CloseBy::User);
    if (small.empty() || large.empty()) return 1;
    printUserCloses("velmorant with 1 track", small);
    printUserCloses("velmorant with 100 000 tracks, database saved", large);
    std::printf("load average at the end: %s\n", bench_process::loadAverage().c_str());
    return 0;
  }
  std::vector<RunTimes> const signalled = measure(server, dir, largeHome, largeDatabase, CloseBy::Signal);
  std::vector<RunTimes> const closedLarge = measure(server, dir, largeHome, largeDatabase, CloseBy::User);
  std::vector<RunTimes> const closedSmall = measure(server, dir, smallHome, smallDatabase, CloseBy::User);
  std::vector<RunTimes> const signalledSmall = measure(server, dir, smallHome, smallDatabase, CloseBy::Signal);
  if (signalled.empty() || closedLarge.empty() || closedSmall.empty() || signalledSmall.empty()) return 1;
  std::printf("velmorant with %d tracks and a list of all of them, median of %d runs:\n", kTracks, kRuns);
  double const skinShown = medianOf(signalled, &RunTimes::skinShown);
  if (skinShown >= 0) std::printf("  exec to the skin's first picture:  %.3f s\n", skinShown);
  std::printf("  exec to first frame with the tick: %.3f s (target < 1 s)\n", medianOf(signalled, &RunTimes::start));
  std::printf("    and to that frame on the screen: %.3f s\n", medianOf(signalled, &RunTimes::startShown));
  std::printf("    main thread's CPU until then:    %.3f s\n", medianOf(signalled, &RunTimes::mainThreadCpu));
  std::printf("    every thread's CPU until then:   %.3f s\n", medianOf(signalled, &RunTimes::processCpu));
  double const readerCpu = medianOf(signalled, &RunTimes::readerCpu);
  if (readerCpu >= 0) std::printf("    the library file's reader:       %.3f s of CPU (target < 0.4 s)\n", readerCpu);
  std::printf("  SIGTERM to exit, database saved:   %.3f s (target < 1 s)\n", medianOf(signalled, &RunTimes::close));
  std::printf("  Return on the close's question to exit, database saved: %.3f s (target < 1 s)\n",
              medianOf(closedLarge, &RunTimes::close));
  std::printf("    the window gone after the Return:  %.3f s\n", medianOf(closedLarge, &RunTimes::windowGone));
  std::printf("  CPU of a whole run, all threads:   %.3f s\n", medianOf(signalled, &RunTimes::cpu));
  std::printf("velmorant with %d track, median of %d runs:\n", kSmallLibraryTracks, kRuns);
  std::printf("  SIGTERM to exit, database saved:   %.3f s (target < 1 s)\n",
              medianOf(signalledSmall, &RunTimes::close));
  std::printf("  Return on the close's question to exit, database saved: %.3f s (target < 1 s)\n",
              medianOf(closedSmall, &RunTimes::close));
  std::printf("    the window gone after the Return:  %.3f s\n", medianOf(closedSmall, &RunTimes::windowGone));
  std::printf("load average at the end: %s\n", bench_process::loadAverage().c_str());
  return 0;
}
