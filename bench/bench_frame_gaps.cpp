// The real application's window at 100 000 tracks, driven as a DJ drives it, and the longest
// gap between two skin passes while it works (target: none over 40 ms). The library of
// bench_startup (every track in the Database list, a History of 500 plays), the default skin on
// a 1440 x 900 X server of its own, the current list in its column format, pinned to two cores
// (a busy loop beside it when asked). Once the application has settled, each step, then a
// second and a half to let it finish:
// - Space, with the pointer on deck A's jog wheel, puts the keyboard into the search field;
// - a word typed into it, a letter every 150 ms;
// - Escape: back to the list of 100 000 rows;
// - the History's line of the browser, then the Database's (list switches);
// - a click on the list's column header, twice (a sort, and the same reversed);
// - the saves that follow the sorts (the list changed: the whole file is written).
// The application logs the longest gap of each second (VELMORANT_FRAME_GAPS); a step's figure
// is the longest of the lines logged from its start to a second and a half after it. The
// steps' own time on the X server's clock is not measured: what is measured is whether the
// window went on drawing meanwhile.
//
// `bench_frame_gaps --help` lists the options.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/LibraryHome.h"
#include "bench/support/Pinning.h"
#include "bench/support/ProcessStats.h"
#include "tests/main_dj/ApplicationProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"
#include "tests/support/XTopLevelWindow.h"

namespace {

using namespace std::chrono_literals;

constexpr double kTargetMs = 40;
constexpr auto kSettle = 4s;          // after the first frame: the search index and keys built
constexpr auto kAfterStep = 1500ms;   // what a step's figure covers after it
constexpr auto kBetweenLetters = 150ms;
constexpr auto kSaveWait = 6s;        // the automatic save follows a change within 4 s
constexpr char kWord[] = "love";

// The default skin's size and the place of a control, in skin pixels.
struct SkinPlaces {
  int width = 0;
  int height = 0;
  std::map<std::string, std::array<int, 4>> controls;  // "action" or "action@deck": x, y, w, h
};

SkinPlaces readSkin(std::string const& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  std::string const xml = text.str();
  SkinPlaces places;
  std::smatch m;
  if (std::regex_search(xml, m, std::regex(R"re(screenwidth="(\d+)" screenheight="(\d+)")re")))
    places.width = std::stoi(m[1]), places.height = std::stoi(m[2]);
  std::regex const element(
      R"re(<\w+ action="([^"]+)"(?: deck="(\d+)")? posx="(-?\d+)" posy="(-?\d+)" width="(\d+)" height="(\d+)")re");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), element); it != std::sregex_iterator(); ++it) {
    std::string key = (*it)[1];
    if ((*it)[2].matched) key += "@" + (*it)[2].str();
    places.controls.emplace(key, std::array<int, 4>{std::stoi((*it)[3]), std::stoi((*it)[4]), std::stoi((*it)[5]),
                                                    std::stoi((*it)[6])});
  }
  return places;
}

// The user at the X server: keys and clicks through the XTest extension, at places of the skin
// (the skin canvas fills the main frame's width below its menu bar, at the skin's proportions).
class WindowUser {
 public:
  WindowUser(std::string const& display, SkinPlaces places) : x_(XOpenDisplay(display.c_str())), skin_(std::move(places)) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~WindowUser() {
    if (x_ != nullptr) XCloseDisplay(x_);
  }
  WindowUser(WindowUser const&) = delete;
  WindowUser& operator=(WindowUser const&) = delete;

  bool findWindow() {
    XWindowAttributes a{};
    if (x_ == nullptr || skin_.width <= 0 || testsupport::largestTopLevelWindow(x_, 0, &a) == 0) return false;
    frameX_ = a.x, frameY_ = a.y, frameW_ = a.width;
    canvasH_ = frameW_ * skin_.height / skin_.width;
    canvasTop_ = std::max(0, a.height - canvasH_);
    return true;
  }
  bool has(std::string const& control) const { return skin_.controls.count(control) > 0; }
  // The pointer onto a control, at fractions of its width and height, or skin pixels from its
  // top-left corner when `pixels`.
  void moveTo(std::string const& control, double fx, double fy, bool pixels = false) {
    auto const& [x, y, w, h] = skin_.controls.at(control);
    double const sx = pixels ? x + fx : x + w * fx;
    double const sy = pixels ? y + fy : y + h * fy;
    int const wx = static_cast<int>(sx * frameW_ / skin_.width);
    int const wy = static_cast<int>(sy * canvasH_ / skin_.height);
    XTestFakeMotionEvent(x_, -1, frameX_ + wx, frameY_ + canvasTop_ + wy, 0);
    XFlush(x_);
  }
  void click(std::string const& control, double fx, double fy, bool pixels = false) {
    moveTo(control, fx, fy, pixels);
    std::this_thread::sleep_for(60ms);
    XTestFakeButtonEvent(x_, 1, True, 0);
    XFlush(x_);
    std::this_thread::sleep_for(60ms);
    XTestFakeButtonEvent(x_, 1, False, 0);
    XFlush(x_);
  }
  void key(KeySym sym) {
    KeyCode const code = XKeysymToKeycode(x_, sym);
    XTestFakeKeyEvent(x_, code, True, 0);
    XTestFakeKeyEvent(x_, code, False, 0);
    XFlush(x_);
  }

 private:
  Display* x_;
  SkinPlaces skin_;
  int frameX_ = 0, frameY_ = 0, frameW_ = 0;
  int canvasTop_ = 0, canvasH_ = 0;
};

// The longest gap the application logged after `from` in its log, -1 when it logged none.
double longestGapSince(std::string const& log, size_t from) {
  static constexpr char kLine[] = "skin pass gap: longest ";
  double longest = -1;
  for (size_t at = log.find(kLine, from); at != std::string::npos; at = log.find(kLine, at + 1))
    longest = std::max(longest, std::strtod(log.c_str() + at + sizeof(kLine) - 1, nullptr));
  return longest;
}

// The current list in its column format, whose header a click sorts by (the rich format has none).
bool showColumns(std::string const& home) {
  std::string const path = home + "/.local/share/Velmorant/Settings/preferences.xml";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string settings = text.str();
  std::regex const mode(R"re(name="UserInterfaceDisplayModeCurrentList" value="\d+")re");
  if (!std::regex_search(settings, mode)) return false;
  settings = std::regex_replace(settings, mode, R"(name="UserInterfaceDisplayModeCurrentList" value="1")");
  std::ofstream(path, std::ios::trunc) << settings;
  return true;
}

struct Step {
  char const* what;
  double longestMs = -1;
};

constexpr char kUsage[] =
    "usage: bench_frame_gaps [--cores N] [--busy-loop]\n"
    "         drives the application's window over a library of 100 000 tracks (search, list\n"
    "         switches, sorts, saves) and prints the longest gap between skin passes of each\n"
    "         step; pinned to the first N processors it may use (default 2; 0 pins nothing),\n"
    "         with a busy loop beside it when asked\n"
    "       bench_frame_gaps --help\n";

}  // namespace

int main(int argc, char** argv) {
  bench_pinning::Options options;
  std::string pinned;
  int exitCode = 0;
  if (!bench_pinning::prepareRun(argc, argv, false, "--busy-loop", kUsage, options, pinned, exitCode)) return exitCode;
  bool const busyLoop = options.busyLoop;

  TempDir dir;
  std::string const home = dir.file("home");
  if (bench_library::writeHome(home, bench_library::kTracks).empty()) {
    std::fprintf(stderr, "cannot write the library\n");
    return 1;
  }
  SkinPlaces const skin = readSkin(testpaths::builtResources() + "/skins/velmorant1.xml");
  for (char const* control : {"playlist", "browser", "deck_wheel@0"}) {
    if (skin.controls.count(control) == 0) {
      std::fprintf(stderr, "the default skin has no %s\n", control);
      return 1;
    }
  }
  XvfbServer server(1440, 900);
  if (!server.started()) {
    std::fprintf(stderr, "no X server\n");
    return 1;
  }
  std::unique_ptr<bench_pinning::BusyLoop> const spinning =
      bench_pinning::startRun(pinned, busyLoop, bench_process::loadAverage());

  std::map<std::string, std::string> const env = {{"VELMORANT_RESOURCES_DIR", testpaths::builtResources()},
                                                  {"VELMORANT_FRAME_GAPS", "1"}};
  // A first start seeds the data folder (samples, settings); the second is measured.
  for (int start = 0; start < 2; ++start) {
    ApplicationProcess app(server, home, dir.file("log-" + std::to_string(start) + ".txt"), env);
    if (!app.waitForLog("first frame with the tick")) {
      std::fprintf(stderr, "the application did not start:\n%s\n", app.log().c_str());
      return 1;
    }
    if (start == 0) {
      app.signal(SIGTERM);
      app.waitForExit();
      if (!showColumns(home)) {
        std::fprintf(stderr, "the settings have no display mode of the current list\n");
        return 1;
      }
      continue;
    }
    std::this_thread::sleep_for(kSettle);
    WindowUser user(server.display(), skin);
    if (!user.findWindow()) {
      std::fprintf(stderr, "no window to drive\n");
      return 1;
    }
    double const browserLine = 22;  // the default skin's line size
    std::vector<Step> steps;
    auto step = [&](char const* what, auto&& act) {
      size_t const mark = app.log().size();
      act();
      std::this_thread::sleep_for(kAfterStep);
      steps.push_back({what, longestGapSince(app.log(), mark)});
    };
    step("Space: the keyboard into the search field", [&] {
      user.moveTo("deck_wheel@0", 0.5, 0.5);
      std::this_thread::sleep_for(300ms);
      user.key(XK_space);
    });
    step("a word typed, letter by letter", [&] {
      for (char const* c = kWord; *c != 0; ++c) {
        user.key(XStringToKeysym(std::string(1, *c).c_str()));
        std::this_thread::sleep_for(kBetweenLetters);
      }
    });
    step("Escape: back to the 100 000 rows", [&] { user.key(XK_Escape); });
    step("the History's line of the browser", [&] { user.click("browser", 40, browserLine * 3 + 11, true); });
    step("the Database's line of the browser", [&] { user.click("browser", 40, browserLine * 1 + 11, true); });
    // 200 skin pixels in: past the row number's column, in the artist's or the title's.
    step("a click on the list's column header", [&] { user.click("playlist", 200, 4, true); });
    step("the same click again (reversed)", [&] { user.click("playlist", 200, 4, true); });
    step("the saves that follow", [&] { std::this_thread::sleep_for(kSaveWait); });

    bool const saved = app.log().find("db written OK") != std::string::npos;
    app.signal(SIGTERM);
    app.waitForExit();
    std::printf("velmorant with %d tracks in its Database list, longest gap between skin passes (target < %.0f ms):\n",
                bench_library::kTracks, kTargetMs);
    double worst = -1;
    for (Step const& s : steps) {
      if (s.longestMs < 0)
        std::printf("  %-45s no figure logged\n", s.what);
      else
        std::printf("  %-45s %7.1f ms\n", s.what, s.longestMs);
      worst = std::max(worst, s.longestMs);
    }
    std::printf("  %-45s %7.1f ms%s\n", "longest of all", worst, saved ? "" : "  (no save was logged)");
  }
  std::printf("load average at the end: %s\n", bench_process::loadAverage().c_str());
  return 0;
}
