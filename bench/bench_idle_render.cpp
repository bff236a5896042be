// The real application standing idle: the default skin on a 1440 x 900 X server of its own,
// the video window hidden, no track playing, the null audio device. Prints the skin frames a
// second the render loop draws (target: 30, half the display rate), the process's CPU in cores
// over the same span (target: under 0.25 of a core on llvmpipe with two threads), and the load
// average, which says how much other work lowered the first and raised the second.
//
// The software renderer gets two threads (LP_NUM_THREADS=2) unless the caller chose otherwise.
// A first start seeds the data folder and the settings, which then get the video window
// switched off, as a user who closed it would have them.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "bench/support/ProcessStats.h"
#include "bench/support/Usage.h"
#include "tests/main_dj/ApplicationProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr auto kSettle = std::chrono::seconds(5);
constexpr auto kMeasure = std::chrono::seconds(15);
constexpr double kTargetFps = 30.0;
constexpr double kTargetCores = 0.25;

// User and system CPU seconds of a whole process, all its threads.
double processCpuSeconds(pid_t pid) { return bench_process::statCpuSeconds("/proc/" + std::to_string(pid) + "/stat"); }

struct LoopCount {
  long skinPasses = -1;
  double seconds = 0;
};

// The render loop's last statistics line in the log.
LoopCount lastLoopCount(std::string const& log) {
  static constexpr char kLine[] = "render loop: ";
  LoopCount count;
  size_t const at = log.rfind(kLine);
  if (at == std::string::npos) return count;
  std::istringstream line(log.substr(at + sizeof(kLine) - 1));
  line.imbue(std::locale::classic());
  std::string skin, passes, in;
  line >> count.skinPasses >> skin >> passes >> in >> count.seconds;
  if (!line) count.skinPasses = -1;
  return count;
}

bool hideVideoWindow(std::string const& home) {
  std::string const path = home + "/.local/share/Velmorant/Settings/preferences.xml";
  std::string text = readFileText(path);
  std::string const shown = "name=\"VideoEnabled\" value=\"1\"";
  size_t const at = text.find(shown);
  if (at == std::string::npos) return text.find("name=\"VideoEnabled\" value=\"0\"") != std::string::npos;
  text.replace(at, shown.size(), "name=\"VideoEnabled\" value=\"0\"");
  writeFileText(path, text);
  return true;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_idle_render\n"
    "The real application standing idle (default skin, video window hidden, nothing playing, null\n"
    "audio device) under an X server of its own: skin frames a second and the process's CPU. No\n"
    "arguments; LP_NUM_THREADS sets the software renderer's threads (default 2).\n"
    "  -h, --help   this text\n";

int main(int argc, char** argv) {
  bench_usage::answerHelp(argc, argv, kUsage);
  TempDir dir;
  std::string const home = dir.file("home");
  std::filesystem::create_directories(home);
  XvfbServer server(1440, 900);
  if (!server.started()) {
    std::fprintf(stderr, "no X server\n");
    return 1;
  }
  char const* threads = std::getenv("LP_NUM_THREADS");
  std::map<std::string, std::string> const env = {{"VELMORANT_RESOURCES_DIR", testpaths::builtResources()},
                                                  {"VELMORANT_RENDER_STATS", "1"},
                                                  {"LP_NUM_THREADS", threads != nullptr ? threads : "2"}};
  {
    ApplicationProcess seed(server, home, dir.file("seed.txt"), env);
    if (!seed.waitForLog("first frame with the tick")) {
      std::fprintf(stderr, "the application did not start:\n%s\n", seed.log().c_str());
      return 1;
    }
    seed.signal(SIGTERM);
    if (seed.waitForExit() != 0) {
      std::fprintf(stderr, "the first start did not close cleanly:\n%s\n", seed.log().c_str());
      return 1;
    }
  }
  if (!hideVideoWindow(home)) {
    std::fprintf(stderr, "no video window setting in the preferences\n");
    return 1;
  }
  std::printf("load average at the start: %s\n", bench_process::loadAverage().c_str());
  ApplicationProcess app(server, home, dir.file("log.txt"), env);
  if (!app.waitForLog("first frame with the tick")) {
    std::fprintf(stderr, "the application did not start:\n%s\n", app.log().c_str());
    return 1;
  }
  std::this_thread::sleep_for(kSettle);
  LoopCount const first = lastLoopCount(app.log());
  double const cpuFirst = processCpuSeconds(app.pid());
  auto const wallFirst = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(kMeasure);
  LoopCount const last = lastLoopCount(app.log());
  double const cpuLast = processCpuSeconds(app.pid());
  double const wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallFirst).count();
  app.signal(SIGTERM);
  app.waitForExit();
  if (first.skinPasses < 0 || last.skinPasses <= first.skinPasses || last.seconds <= first.seconds) {
    std::fprintf(stderr, "the render loop logged no frames:\n%s\n", app.log().c_str());
    return 1;
  }
  double const fps = static_cast<double>(last.skinPasses - first.skinPasses) / (last.seconds - first.seconds);
  double const cores = (cpuLast - cpuFirst) / wall;
  std::printf("velmorant idle, default skin, video window hidden, LP_NUM_THREADS=%s, over %.1f s:\n",
              env.at("LP_NUM_THREADS").c_str(), wall);
  std::printf("  skin frames a second: %.1f (target %.0f: %s)\n", fps, kTargetFps,
              fps >= kTargetFps - 0.5 ? "met" : "NOT met");
  std::printf("  CPU of the process:   %.3f of a core (target < %.2f: %s)\n", cores, kTargetCores,
              cores < kTargetCores ? "met" : "NOT met");
  std::printf("load average at the end: %s\n", bench_process::loadAverage().c_str());
  return 0;
}
