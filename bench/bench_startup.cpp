// The real application's start and close over a library of 100 000 tracks with realistic tags
// (artist, title, album, genre, comment, key, tempo, cues) in its Database list, and a History
// of 500 plays: from exec to the first frame drawn with the per-frame tick installed (target
// under 2 s, of it under 0.7 s of the main thread's CPU), and from SIGTERM to the process's
// exit, the database save included (target under 1 s; the file is touched before the signal, so
// that the close does not skip the save of an unchanged library). Each under an X server of its own,
// with a temporary home, the null audio device and dialogs answered; one warm-up start (the
// first run seeds the data folder), then the median of five. Other work on the machine
// lengthens the wall times, so the process's CPU time is printed beside them.
//
// `bench_startup --write-home <folder>` only writes that home, to start the application on by
// hand (under a profiler, say).
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/ProcessStats.h"
#include "bench/support/RealisticLibrary.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "tests/main_dj/ApplicationProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kTracks = 100000;
constexpr int kHistoryRows = 500;
constexpr int kRuns = 5;
constexpr int kDatabaseListType = 200;  // the browser's Database list
constexpr int kHistoryListType = 202;

bool writeLibrary(std::string const& path) {
  QVDatabase db;
  db.stopAsyncOps();
  QVList* all = QVList::create("Database", true, kDatabaseListType, -1);
  QVList* history = QVList::create("History", true, kHistoryListType, -1);
  bench_library::RealisticLibrary generator;
  for (int i = 0; i < kTracks; ++i) {
    TQVDatabaseTrack t = generator.track(i);
    TQVListTrack row;
    row.id = db.addOrUpdate(&t);
    all->addLine(row, -1, false, false);
    if (i % (kTracks / kHistoryRows) == 0) {
      row.added = 1700000000 + i;
      history->addLine(row, -1, false, false);
    }
  }
  bool const saved = db.save(QVString::fromUtf8(path), true);
  for (QVList* list : {all, history}) {
    QVList::removeList(list);
    delete list;
  }
  return saved;
}

std::string writeHome(std::string const& home) {
  std::string const database = home + "/.local/share/Velmorant/Database/database.xml";
  std::filesystem::create_directories(std::filesystem::path(database).parent_path());
  return writeLibrary(database) ? database : std::string();
}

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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-home") == 0) {
    std::string const database = writeHome(argv[2]);
    if (database.empty()) return 1;
    std::printf("%s\n", database.c_str());
    return 0;
  }
  TempDir dir;
  std::string const home = dir.file("home");
  std::string const database = writeHome(home);
  if (database.empty()) {
    std::fprintf(stderr, "cannot write the library\n");
    return 1;
  }
  XvfbServer server(1440, 900);
  if (!server.started()) {
    std::fprintf(stderr, "no X server\n");
    return 1;
  }
  std::printf("load average at the start: %s\n", bench_process::loadAverage().c_str());
  std::map<std::string, std::string> const env = {{"VELMORANT_RESOURCES_DIR", testpaths::builtResources()}};
  std::vector<double> starts, mainThreadCpu, closes, runCpu;
  for (int run = 0; run <= kRuns; ++run) {
    double const cpuBefore = childrenCpuSeconds();
    auto const begin = std::chrono::steady_clock::now();
    ApplicationProcess app(server, home, dir.file("log" + std::to_string(run) + ".txt"), env);
    if (!app.waitForLog("first frame with the tick")) {
      std::fprintf(stderr, "the application did not start:\n%s\n", app.log().c_str());
      return 1;
    }
    auto const started = std::chrono::steady_clock::now();
    double const mainCpu = threadCpuSeconds(app.pid(), app.pid());
    // A file changed since it was read is written at the close: each run measures the close
    // with the save, as after a session that changed the library.
    std::filesystem::last_write_time(database, std::filesystem::file_time_type::clock::now());
    app.signal(SIGTERM);
    int const status = app.waitForExit();
    auto const ended = std::chrono::steady_clock::now();
    if (status != 0 || app.log().find("db written OK") == std::string::npos) {
      std::fprintf(stderr, "the application did not close cleanly (%d):\n%s\n", status, app.log().c_str());
      return 1;
    }
    if (run == 0) continue;  // the first run seeds the data folder
    starts.push_back(seconds(started - begin));
    mainThreadCpu.push_back(mainCpu);
    closes.push_back(seconds(ended - started));
    runCpu.push_back(childrenCpuSeconds() - cpuBefore);
  }
  std::printf("velmorant with %d tracks, median of %d runs:\n", kTracks, kRuns);
  std::printf("  exec to first frame with the tick: %.3f s (target < 2 s)\n", median(starts));
  std::printf("    main thread's CPU until then:    %.3f s (target < 0.7 s)\n", median(mainThreadCpu));
  std::printf("  SIGTERM to exit, database saved:   %.3f s (target < 1 s)\n", median(closes));
  std::printf("  CPU of a whole run, all threads:   %.3f s\n", median(runCpu));
  std::printf("load average at the end: %s\n", bench_process::loadAverage().c_str());
  return 0;
}
