// The real application's start and close over a library of 100 000 tracks: from exec to the
// first frame drawn with the per-frame tick installed (targets under 2 s), and from SIGTERM to
// the process's exit, the database save included (target under 1 s). Each under an X server
// of its own, with a temporary home, the null audio device and dialogs answered; one warm-up
// start (the first run seeds the data folder), then the median of five.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "database/QVDatabase.h"
#include "tests/main_dj/ApplicationProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kTracks = 100000;
constexpr int kRuns = 5;

bool writeLibrary(std::string const& path) {
  QVDatabase db;
  db.stopAsyncOps();
  for (int i = 0; i < kTracks; ++i) {
    TQVDatabaseTrack t;
    std::string const n = std::to_string(i);
    t.tag(TagFieldTypes::arti) = QVString::fromUtf8("Artist " + std::to_string(i % 997));
    t.tag(TagFieldTypes::titl) = QVString::fromUtf8("Title number " + n);
    t.tag(TagFieldTypes::albm) = QVString::fromUtf8("Album " + std::to_string(i % 5003));
    t.tag(TagFieldTypes::fnam) = QVString::fromUtf8("/home/dj/Music/" + std::to_string(i % 997) + "/track " + n + ".mp3");
    t.bpm = 90.0f + static_cast<float>(i % 8000) / 100.0f;
    t.duration_ms = 120000 + (i * 37) % 300000;
    t.dtAdded = 1600000000 + i;
    db.addOrUpdate(&t);
  }
  return db.save(QVString::fromUtf8(path), true);
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  TempDir dir;
  std::string const home = dir.file("home");
  std::string const database = home + "/.local/share/Velmorant/Database/database.xml";
  std::filesystem::create_directories(std::filesystem::path(database).parent_path());
  if (!writeLibrary(database)) {
    std::fprintf(stderr, "cannot write the library\n");
    return 1;
  }
  XvfbServer server(1440, 900);
  if (!server.started()) {
    std::fprintf(stderr, "no X server\n");
    return 1;
  }
  std::map<std::string, std::string> const env = {{"VELMORANT_RESOURCES_DIR", testpaths::builtResources()}};
  std::vector<double> starts;
  std::vector<double> closes;
  for (int run = 0; run <= kRuns; ++run) {
    auto const begin = std::chrono::steady_clock::now();
    ApplicationProcess app(server, home, dir.file("log" + std::to_string(run) + ".txt"), env);
    if (!app.waitForLog("first frame with the tick")) {
      std::fprintf(stderr, "the application did not start:\n%s\n", app.log().c_str());
      return 1;
    }
    auto const started = std::chrono::steady_clock::now();
    app.signal(SIGTERM);
    int const status = app.waitForExit();
    auto const ended = std::chrono::steady_clock::now();
    if (status != 0 || app.log().find("db written OK") == std::string::npos) {
      std::fprintf(stderr, "the application did not close cleanly (%d):\n%s\n", status, app.log().c_str());
      return 1;
    }
    if (run == 0) continue;  // the first run seeds the data folder
    starts.push_back(seconds(started - begin));
    closes.push_back(seconds(ended - started));
  }
  std::printf("velmorant with %d tracks, median of %d runs:\n", kTracks, kRuns);
  std::printf("  exec to first frame with the tick: %.3f s (target < 2 s)\n", median(starts));
  std::printf("  SIGTERM to exit, database saved:   %.3f s (target < 1 s)\n", median(closes));
  return 0;
}
