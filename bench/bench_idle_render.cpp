// The real application's render loop at rest and while two decks play: the default skin on a
// 1440 x 900 X server of its own, the null audio device, the software renderer (Mesa's
// llvmpipe, two threads unless LP_NUM_THREADS says otherwise). Three cases:
//
//   hidden   idle, the video window hidden (as a user who closed it has it)
//   shown    idle, the video window shown
//   playing  two decks playing, the video window hidden
//
// For each it prints the skin passes a second the render loop runs (target: 30, half the
// display rate), the frames each canvas presented a second (a frame in which nothing changed
// is not presented), the process's CPU in cores over the same span with its busiest threads,
// and the load average, which says how much other work lowered the first and raised the rest.
//
// A first start seeds the data folder and the settings; the library then holds two generated
// tone tracks, and keyboard shortcuts are set up that a user could learn: F5/F6 load decks A/B
// from the list's cursor, F7/F8 play them, F9 is the skin's "enable video" button. The keys
// are typed into the window through the XTest extension. For "playing" the master output (the
// null device's capture) must then carry both tones, or the case reports that the decks were
// not heard.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/ProcessStats.h"
#include "bench/support/WavFiles.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "tests/main_dj/ApplicationProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"
#include "tests/support/XTopLevelWindow.h"

namespace {

constexpr auto kSettle = std::chrono::seconds(5);
constexpr int kDefaultMeasureSeconds = 15;
constexpr double kTargetFps = 30.0;
constexpr int kRate = 44100;
constexpr int kTrackSeconds = 240;
constexpr double kToneHz[2] = {440.0, 1000.0};
constexpr int kDatabaseListType = 200;  // the browser's Database list
// Threads below this share of a core are summed as "other threads".
constexpr double kThreadShown = 0.005;

struct Case {
  char const* name;
  char const* title;
  bool videoShown;
  bool playing;
  double targetCores;
};

constexpr Case kCases[] = {
    {"hidden", "idle, video window hidden", false, false, 0.25},
    {"shown", "idle, video window shown", true, false, 0.1},
    {"playing", "two decks playing, video window hidden", false, true, 0.4},
};

void printUsage() {
  std::printf(
      "usage: bench_idle_render [--case hidden|shown|playing] [--seconds N] [--help]\n"
      "  Starts velmorant under an X server of its own and measures its render loop and CPU.\n"
      "  --case     one case only (default: all three)\n"
      "               hidden   idle, the video window hidden     (target < 0.25 of a core)\n"
      "               shown    idle, the video window shown      (target < 0.1 of a core)\n"
      "               playing  two decks playing, window hidden  (target < 0.4 of a core)\n"
      "  --seconds  how long each case is measured, after %d s to settle (default %d)\n"
      "  LP_NUM_THREADS sets the software renderer's threads (default 2).\n",
      static_cast<int>(kSettle.count()), kDefaultMeasureSeconds);
}

std::string procPath(pid_t pid) { return "/proc/" + std::to_string(pid); }

double processCpuSeconds(pid_t pid) { return bench_process::statCpuSeconds(procPath(pid) + "/stat"); }

// Every thread of a process: its name and CPU seconds so far, by thread id.
struct ThreadSample {
  std::string name;
  double cpu = 0;
};
std::map<long, ThreadSample> threadCpu(pid_t pid) {
  std::map<long, ThreadSample> threads;
  std::string const tasks = procPath(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return threads;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::string const task = tasks + "/" + entry->d_name;
    ThreadSample sample;
    std::ifstream comm(task + "/comm");
    std::getline(comm, sample.name);
    sample.cpu = bench_process::statCpuSeconds(task + "/stat");
    if (sample.cpu >= 0) threads[std::strtol(entry->d_name, nullptr, 10)] = sample;
  }
  closedir(dir);
  return threads;
}

// The cores each thread name used between two samples, busiest first.
std::vector<std::pair<std::string, double>> threadCores(std::map<long, ThreadSample> const& first,
                                                        std::map<long, ThreadSample> const& last, double wall) {
  std::map<std::string, double> byName;
  for (auto const& [tid, sample] : last) {
    auto const before = first.find(tid);
    double const used = sample.cpu - (before != first.end() ? before->second.cpu : 0.0);
    byName[sample.name] += used / wall;
  }
  std::vector<std::pair<std::string, double>> sorted(byName.begin(), byName.end());
  std::sort(sorted.begin(), sorted.end(), [](auto const& a, auto const& b) { return a.second > b.second; });
  return sorted;
}

struct LoopCount {
  long skinPasses = -1;
  double seconds = 0;
  long skinPresented = -1;
  long videoPresented = -1;
};

// The render loop's last statistics line in the log: "render loop: N skin passes in T s", and,
// where the loop counts them, ", S skin and V video frames presented".
LoopCount lastLoopCount(std::string const& log) {
  static constexpr char kLine[] = "render loop: ";
  LoopCount count;
  size_t const at = log.rfind(kLine);
  if (at == std::string::npos) return count;
  size_t const end = log.find('\n', at);
  std::istringstream line(log.substr(at + sizeof(kLine) - 1, end == std::string::npos ? end : end - at));
  line.imbue(std::locale::classic());
  std::string skin, passes, in, unit, andWord, video;
  line >> count.skinPasses >> skin >> passes >> in >> count.seconds >> unit;
  if (!line) {
    count.skinPasses = -1;
    return count;
  }
  if (!unit.empty() && unit.back() == ',') line >> count.skinPresented >> skin >> andWord >> count.videoPresented;
  if (!line) count.skinPresented = count.videoPresented = -1;
  return count;
}

bool setVideoWindow(std::string const& home, bool shown) {
  std::string const path = home + "/.local/share/Velmorant/Settings/preferences.xml";
  std::string text = readFileText(path);
  std::string const from = std::string("name=\"VideoEnabled\" value=\"") + (shown ? "0" : "1") + "\"";
  std::string const to = std::string("name=\"VideoEnabled\" value=\"") + (shown ? "1" : "0") + "\"";
  size_t const at = text.find(from);
  if (at == std::string::npos) return text.find(to) != std::string::npos;
  text.replace(at, from.size(), to);
  writeFileText(path, text);
  return true;
}

// A tone with a click on every beat, so that the analysis finds a tempo as it would in music.
bool writeToneTrack(std::string const& path, double hz) {
  std::vector<float> samples(static_cast<size_t>(kTrackSeconds) * kRate * 2);
  double const beat = 60.0 / 120.0 * kRate;
  for (size_t f = 0; f < samples.size() / 2; ++f) {
    double v = 0.4 * std::sin(2.0 * M_PI * hz * static_cast<double>(f) / kRate);
    double const sinceBeat = std::fmod(static_cast<double>(f), beat);
    if (sinceBeat < 0.004 * kRate) v += 0.4 * std::exp(-sinceBeat / (0.001 * kRate)) * ((f & 1) ? 1 : -1);
    samples[2 * f] = samples[2 * f + 1] = static_cast<float>(v);
  }
  return bench_wav::writeWav16(path, samples, kRate, 2);
}

// The library of the two tracks, the list's cursor on the first.
bool writeLibrary(std::string const& home, std::vector<std::string> const& tracks) {
  std::string const path = home + "/.local/share/Velmorant/Database/database.xml";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  QVDatabase db;
  db.stopAsyncOps();
  QVList* all = QVList::create("Database", true, kDatabaseListType, -1);
  for (std::string const& track : tracks) {
    TQVDatabaseTrack record;
    record.tag(TagFieldTypes::fnam) = QVString::fromUtf8(track);
    TQVListTrack row;
    row.id = db.addOrUpdate(&record);
    all->addLine(row, -1, false, false);
  }
  all->setMainCursor(0, false, true);
  bool const saved = db.save(QVString::fromUtf8(path), true);
  QVList::removeList(all);
  delete all;
  return saved;
}

// The shortcuts, from F5 on; the node manager's key code of F1 is 0x1C65.
struct Shortcut {
  char const* action;
  int deck;  // -1: a global control
  KeySym key;
};
constexpr Shortcut kShortcuts[] = {{"deck_load", 0, XK_F5},       {"deck_load", 1, XK_F6},
                                   {"deck_play_pause", 0, XK_F7}, {"deck_play_pause", 1, XK_F8},
                                   {"enable_video", -1, XK_F9}};
constexpr int kKeyF1 = 0x1C65;

bool writeShortcuts(std::string const& home) {
  std::string const path = home + "/.local/share/Velmorant/Settings/shortcuts_kb.xml";
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings version=\"2\">\n";
  for (Shortcut const& s : kShortcuts) {
    out << "<shortcut_kb action=\"" << s.action << '"';
    if (s.deck >= 0) out << " deck=\"" << s.deck << '"';
    out << " keys=\"1\">\n\t<key code=\"" << kKeyF1 + static_cast<int>(s.key - XK_F1)
        << "\" shift=\"0\" ch=\"0\" />\n</shortcut_kb>\n";
  }
  out << "</settings>\n";
  writeFileText(path, out.str());
  return readFileText(path) == out.str();
}

// The user's keys to the main frame: the pointer over it, the focus in it.
class XKeys {
 public:
  explicit XKeys(std::string const& display) : x_(XOpenDisplay(display.c_str())) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XKeys() {
    if (x_ != nullptr) XCloseDisplay(x_);
  }
  XKeys(XKeys const&) = delete;
  XKeys& operator=(XKeys const&) = delete;

  bool focusFrame() {
    if (x_ == nullptr) return false;
    XWindowAttributes a{};
    frame_ = testsupport::largestTopLevelWindow(x_, 0, &a);
    Window const frame = frame_;
    if (frame == 0) return false;
    XTestFakeMotionEvent(x_, -1, a.x + a.width / 2, a.y + a.height / 2, 0);
    XSetInputFocus(x_, frame, RevertToParent, CurrentTime);
    XSync(x_, False);
    return true;
  }
  void press(KeySym sym) {
    KeyCode const code = XKeysymToKeycode(x_, sym);
    XTestFakeKeyEvent(x_, code, True, 0);
    XTestFakeKeyEvent(x_, code, False, 0);
    XFlush(x_);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // Waits for a window beside the frame (the video window) to be mapped.
  bool waitForSecondWindow(std::chrono::seconds timeout) {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (testsupport::largestTopLevelWindow(x_, frame_) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

 private:
  Display* x_;
  Window frame_ = 0;
};

// The level of one frequency in a stretch of mono samples (Goertzel), 0..1 for a full sine.
double toneLevel(std::vector<float> const& mono, double hz) {
  double const w = 2.0 * M_PI * hz / kRate;
  double s1 = 0, s2 = 0;
  for (float x : mono) {
    double const s0 = x + 2.0 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double const power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
  return 2.0 * std::sqrt(std::max(0.0, power)) / static_cast<double>(mono.size());
}

// Whether the last seconds of the master capture carry both decks' tones.
bool bothDecksHeard(std::string const& wavPath) {
  bench_wav::Audio audio;
  if (!bench_wav::readAudio(wavPath, audio) || audio.channels != 2) return false;
  size_t const frames = audio.interleaved.size() / 2;
  size_t const take = std::min<size_t>(frames, 2 * kRate);
  std::vector<float> mono(take);
  for (size_t i = 0; i < take; ++i) mono[i] = audio.interleaved[2 * (frames - take + i)];
  return toneLevel(mono, kToneHz[0]) > 0.02 && toneLevel(mono, kToneHz[1]) > 0.02;
}

bool showVideoWindow(XvfbServer const& server) {
  XKeys keys(server.display());
  if (!keys.focusFrame()) return false;
  keys.press(XK_F9);
  return keys.waitForSecondWindow(std::chrono::seconds(10));
}

bool startDecks(XvfbServer const& server, ApplicationProcess& app) {
  XKeys keys(server.display());
  if (!keys.focusFrame()) return false;
  keys.press(XK_F5);
  if (!app.waitForLog("loadDetailsFromDatabase: '", std::chrono::seconds(20))) return false;
  // Down moves the list's cursor to the second track, so that deck B plays the other tone.
  keys.press(XK_Down);
  keys.press(XK_F6);
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto loads = [&app] {
    std::string const log = app.log();
    int count = 0;
    for (size_t at = log.find("loadDetailsFromDatabase: '"); at != std::string::npos;
         at = log.find("loadDetailsFromDatabase: '", at + 1))
      ++count;
    return count;
  };
  while (loads() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (loads() < 2) return false;
  keys.press(XK_F7);
  keys.press(XK_F8);
  return true;
}

struct Result {
  bool ok = false;
  double wall = 0;
  double fps = 0;
  double skinPresented = -1;
  double videoPresented = -1;
  double cores = 0;
  std::vector<std::pair<std::string, double>> threads;
  std::string heard;
};

Result measure(Case const& c, TempDir& dir, std::string const& home, XvfbServer const& server,
               std::map<std::string, std::string> env, int seconds) {
  Result result;
  if (!setVideoWindow(home, c.videoShown)) {
    std::fprintf(stderr, "no video window setting in the preferences\n");
    return result;
  }
  std::string const capture = dir.file(std::string(c.name) + ".wav");
  if (c.playing) env["VELMORANT_NULL_AUDIO_WAV"] = capture;
  ApplicationProcess app(server, home, dir.file(std::string(c.name) + ".log"), env);
  if (!app.waitForLog("first frame with the tick")) {
    std::fprintf(stderr, "the application did not start:\n%s\n", app.log().c_str());
    return result;
  }
  if (c.videoShown && !showVideoWindow(server)) {
    std::fprintf(stderr, "the video window did not show\n");
    return result;
  }
  if (c.playing && !startDecks(server, app)) {
    std::fprintf(stderr, "the decks did not load:\n%s\n", app.log().c_str());
    return result;
  }
  std::this_thread::sleep_for(kSettle);
  LoopCount const first = lastLoopCount(app.log());
  double const cpuFirst = processCpuSeconds(app.pid());
  auto const threadsFirst = threadCpu(app.pid());
  auto const wallFirst = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  LoopCount const last = lastLoopCount(app.log());
  double const cpuLast = processCpuSeconds(app.pid());
  auto const threadsLast = threadCpu(app.pid());
  result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallFirst).count();
  app.signal(SIGTERM);
  app.waitForExit();
  if (first.skinPasses < 0 || last.skinPasses <= first.skinPasses || last.seconds <= first.seconds) {
    std::fprintf(stderr, "the render loop logged no frames:\n%s\n", app.log().c_str());
    return result;
  }
  double const span = last.seconds - first.seconds;
  result.fps = static_cast<double>(last.skinPasses - first.skinPasses) / span;
  if (first.skinPresented >= 0 && last.skinPresented >= 0) {
    result.skinPresented = static_cast<double>(last.skinPresented - first.skinPresented) / span;
    result.videoPresented = static_cast<double>(last.videoPresented - first.videoPresented) / span;
  }
  result.cores = (cpuLast - cpuFirst) / result.wall;
  result.threads = threadCores(threadsFirst, threadsLast, result.wall);
  if (c.playing) result.heard = bothDecksHeard(capture) ? "both tones" : "NOT both tones: the decks did not play";
  result.ok = true;
  return result;
}

void print(Case const& c, Result const& r, std::string const& threads) {
  std::printf("velmorant %s (%s), LP_NUM_THREADS=%s, over %.1f s:\n", c.name, c.title, threads.c_str(), r.wall);
  std::printf("  skin passes a second:       %.1f (target %.0f: %s)\n", r.fps, kTargetFps,
              r.fps >= kTargetFps - 0.5 ? "met" : "NOT met");
  if (r.skinPresented >= 0) {
    std::printf("  frames presented a second:  skin %.1f, video %.1f\n", r.skinPresented, r.videoPresented);
  } else {
    std::printf("  frames presented a second:  not counted by this build\n");
  }
  std::printf("  CPU of the process:         %.3f of a core (target < %.2f: %s)\n", r.cores, c.targetCores,
              r.cores < c.targetCores ? "met" : "NOT met");
  double other = 0;
  for (auto const& [name, cores] : r.threads) {
    if (cores < kThreadShown) {
      other += cores;
      continue;
    }
    std::printf("    %-18s %.3f\n", name.c_str(), cores);
  }
  std::printf("    %-18s %.3f\n", "other threads", other);
  if (!r.heard.empty()) std::printf("  master output: %s\n", r.heard.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  int seconds = kDefaultMeasureSeconds;
  for (int i = 1; i < argc; ++i) {
    std::string const arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      printUsage();
      return 0;
    }
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--case" && i + 1 < argc) {
      std::string const wanted = argv[++i];
      auto const found = std::find_if(std::begin(kCases), std::end(kCases), [&](Case const& c) { return wanted == c.name; });
      if (found == std::end(kCases)) {
        std::fprintf(stderr, "unknown case '%s'\n", wanted.c_str());
        printUsage();
        return 2;
      }
      cases = {*found};
    } else {
      std::fprintf(stderr, "unknown argument '%s'\n", arg.c_str());
      printUsage();
      return 2;
    }
  }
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
  std::vector<std::string> const tracks = {dir.file("Bench - Tone A.wav"), dir.file("Bench - Tone B.wav")};
  for (int i = 0; i < 2; ++i) {
    if (!writeToneTrack(tracks[i], kToneHz[i])) {
      std::fprintf(stderr, "cannot write %s\n", tracks[i].c_str());
      return 1;
    }
  }
  if (!writeLibrary(home, tracks) || !writeShortcuts(home)) {
    std::fprintf(stderr, "cannot write the library or the shortcuts\n");
    return 1;
  }
  int failures = 0;
  for (Case const& c : cases) {
    std::printf("load average at the start: %s\n", bench_process::loadAverage().c_str());
    Result const r = measure(c, dir, home, server, env, seconds);
    if (!r.ok) {
      ++failures;
      continue;
    }
    print(c, r, env.at("LP_NUM_THREADS"));
    std::printf("load average at the end: %s\n", bench_process::loadAverage().c_str());
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 1;
}
