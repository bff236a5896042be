// Two busy cores, as the benchmarks of the whole application meet them: the benchmark pins
// itself, and so the X server and the application it starts, to a few processors, and a busy
// loop keeps one of them occupied as other work on a DJ's machine would.
#pragma once

#include <sched.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace bench_pinning {

// The first `count` processors this process may run on; empty when it may run on fewer.
inline std::vector<int> firstProcessors(int count) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {};
  std::vector<int> chosen;
  for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<int>(chosen.size()) < count; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) chosen.push_back(cpu);
  }
  if (static_cast<int>(chosen.size()) < count) return {};
  return chosen;
}

// Pins the calling thread, and so every thread and process it starts from here on (the X
// server, the application), to these processors.
inline bool pinTo(std::vector<int> const& processors) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : processors) CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

// What a benchmark of the whole application was asked for on its command line.
struct Options {
  int cores = 2;          // 0: not pinned
  bool busyLoop = false;  // a busy loop beside the application
  bool help = false;
  bool valid = true;
};

// `--cores N` and, as `busyLoopFlag` names it, the flag that turns the busy loop on or off from
// `busyLoopByDefault`; `--help`. Anything else makes the options invalid.
inline Options readOptions(int argc, char** argv, bool busyLoopByDefault, std::string const& busyLoopFlag) {
  Options options;
  options.busyLoop = busyLoopByDefault;
  for (int i = 1; i < argc; ++i) {
    std::string const arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--cores" && i + 1 < argc) {
      options.cores = std::atoi(argv[++i]);
    } else if (arg == busyLoopFlag) {
      options.busyLoop = !busyLoopByDefault;
    } else {
      options.valid = false;
    }
  }
  return options;
}

// Pins to the first `cores` processors (none when 0) and says so, for the benchmark's output;
// empty when it cannot.
inline std::string pinToFirst(int cores) {
  if (cores <= 0) return "not pinned";
  std::vector<int> const processors = firstProcessors(cores);
  if (processors.empty() || !pinTo(processors)) {
    std::fprintf(stderr, "cannot pin to %d processors\n", cores);
    return {};
  }
  std::string pinned = "pinned to processors";
  for (int cpu : processors) pinned += " " + std::to_string(cpu);
  return pinned;
}

// A thread that keeps one processor's worth of the pinned ones busy until it is destroyed.
class BusyLoop {
 public:
  BusyLoop()
      : thread_([this] {
          uint64_t spins = 0;
          while (!stop_.load(std::memory_order_relaxed)) spins = spins * 6364136223846793005u + 1;
          sink_ = spins;
        }) {}
  ~BusyLoop() {
    stop_.store(true);
    thread_.join();
  }
  BusyLoop(BusyLoop const&) = delete;
  BusyLoop& operator=(BusyLoop const&) = delete;

 private:
  std::atomic<bool> stop_{false};
  volatile uint64_t sink_ = 0;
  std::thread thread_;
};

// The options read and the processors pinned to (`pinned` says which), or false with the code
// the benchmark exits with: after the usage asked for, or printed for wrong options, or when it
// cannot pin.
inline bool prepareRun(int argc, char** argv, bool busyLoopByDefault, std::string const& busyLoopFlag,
                       char const* usage, Options& options, std::string& pinned, int& exitCode) {
  options = readOptions(argc, argv, busyLoopByDefault, busyLoopFlag);
  if (options.help || !options.valid) {
    std::fputs(usage, options.help ? stdout : stderr);
    exitCode = options.help ? 0 : 2;
    return false;
  }
  pinned = pinToFirst(options.cores);
  exitCode = 1;
  return !pinned.empty();
}

// Prints the conditions of the run (the load average, the pinning, the busy loop) and starts
// the busy loop when asked; it runs until the pointer returned is let go.
inline std::unique_ptr<BusyLoop> startRun(std::string const& pinned, bool busyLoop, std::string const& loadAverage) {
  std::printf("load average at the start: %s\n", loadAverage.c_str());
  std::printf("%s, %s\n", pinned.c_str(), busyLoop ? "beside a busy loop" : "no busy loop");
  return busyLoop ? std::make_unique<BusyLoop>() : nullptr;
}

}  // namespace bench_pinning
