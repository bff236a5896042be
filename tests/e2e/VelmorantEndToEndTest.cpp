// The whole application, one process per start, driven from outside as a user drives it: two
// generated tracks dropped on the current list, loaded and played through clicks at the skin's
// controls, crossfaded by a drag; what the null device played is read back from its WAV file
// and the database from the home the run leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/main_dj/ApplicationProcess.h"
#include "tests/support/JackPortRecorder.h"
#include "tests/support/JackServer.h"
#include "tests/support/DeclaredWav.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"
#include "tests/support/gl/PngFile.h"
#include "tests/codecs/VideoFixtures.h"

// After the test framework: the X headers define None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/support/XTopLevelWindow.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char kStarted[] = "dbg13 (init finished ok)";
// A picture of the running skin is on screen (before it, the window may still show one drawn
// before it took its size): screenshots compared with later ones wait for it.
constexpr char kFirstFrameShown[] = "first frame with the tick shown";
constexpr char kShutDown[] = "UninitializeApplication finished ok";
constexpr int kRate = 44100;
constexpr double kTempoTolerance = 0.1;
// Room for the master from the first frame to past the close, however long a loaded machine
// takes over the steps between: the test stops the recording once the application has closed.
constexpr int kRecordSeconds = 90;
// The application's master on a JACK server.
constexpr char kLeftOut[] = "velmorant:out_1";
constexpr char kRightOut[] = "velmorant:out_2";

// `seconds` of a sine with a short click on every beat, 16-bit stereo, its loudness scaled
// by `gain` of the time in seconds; with `texts`, an INFO list carries them.
void writeToneTrack(std::string const& path, double hz, double bpm, int seconds = 20,
                    std::function<double(double)> const& gain = {}, WavTexts const* texts = nullptr) {
  int const frames = seconds * kRate;
  std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
  double const beat = 60.0 / bpm * kRate;
  for (int f = 0; f < frames; ++f) {
    double v = 0.5 * std::sin(2.0 * M_PI * hz * f / kRate);
    double const sinceBeat = std::fmod(f, beat);
    if (sinceBeat < 0.004 * kRate) v += 0.4 * std::exp(-sinceBeat / (0.001 * kRate)) * ((f & 1) ? 1 : -1);
    if (gain) v *= gain(static_cast<double>(f) / kRate);
    int16_t const s = static_cast<int16_t>(std::clamp(v, -1.0, 1.0) * 32000);
    samples[2 * f] = samples[2 * f + 1] = s;
  }
  std::ofstream out(path, std::ios::binary);
  auto le = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  uint32_t const data = static_cast<uint32_t>(samples.size() * 2);
  std::string const info = texts != nullptr ? infoListChunk(*texts) : std::string();
  out << "RIFF";
  le(36 + static_cast<uint32_t>(info.size()) + data, 4);
  out << "WAVEfmt ";
  le(16, 4), le(1, 2), le(2, 2), le(kRate, 4), le(kRate * 4, 4), le(4, 2), le(16, 2);
  out << info;
  out << "data";
  le(data, 4);
  out.write(reinterpret_cast<char const*>(samples.data()), data);
}

struct Capture {
  int channels = 0;
  int rate = 0;
  std::vector<float> left;  // the first channel
};

// A WAV file as the null device (32-bit float) or the JACK recorder (integers) writes it.
Capture readCapture(std::string const& path) {
  Capture capture;
  std::string const bytes = readFileText(path);
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return capture;
  auto u = [&bytes](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return v;
  };
  capture.channels = static_cast<int>(u(22, 2));
  capture.rate = static_cast<int>(u(24, 4));
  int const bits = static_cast<int>(u(34, 2));
  size_t at = 12;
  while (at + 8 <= bytes.size() && bytes.compare(at, 4, "data") != 0) at += 8 + u(at + 4, 4);
  if (at + 8 > bytes.size() || capture.channels <= 0 || (bits != 16 && bits != 24 && bits != 32)) return capture;
  size_t const begin = at + 8;
  size_t const end = std::min(bytes.size(), begin + u(at + 4, 4));
  size_t const frameBytes = static_cast<size_t>(capture.channels) * (bits / 8);
  bool const isFloat = u(20, 2) == 3;
  for (size_t f = begin; f + frameBytes <= end; f += frameBytes) {
    float v = 0;
    if (isFloat) {
      std::memcpy(&v, bytes.data() + f, 4);
    } else {
      int32_t const raw = static_cast<int32_t>(u(f, bits / 8) << (32 - bits));
      v = static_cast<float>(raw / 2147483648.0);
    }
    capture.left.push_back(v);
  }
  return capture;
}

// Level of one frequency in a window, in dB of full scale (a full-scale sine reads 0).
double goertzelDb(float const* x, int n, double hz, int rate) {
  double const w = 2.0 * M_PI * hz / rate;
  double const c = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (int i = 0; i < n; ++i) {
    double const hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (n - 1));
    double const s0 = x[i] * hann + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double const power = s1 * s1 + s2 * s2 - c * s1 * s2;
  double const amplitude = 2.0 * std::sqrt(std::max(power, 0.0)) / (n * 0.5);
  return 20.0 * std::log10(std::max(amplitude, 1e-12));
}

// Places of the default skin's controls by action (and deck), in skin pixels.
struct SkinLayout {
  int width = 0;
  int height = 0;
  std::map<std::string, std::array<int, 4>> controls;  // "action" or "action@deck"
  int listLine = 0;                                     // the current list's row height

  explicit SkinLayout(std::string const& xml) {
    std::smatch m;
    if (std::regex_search(xml, m, std::regex(R"re(screenwidth="(\d+)" screenheight="(\d+)")re")))
      width = std::stoi(m[1]), height = std::stoi(m[2]);
    if (std::regex_search(xml, m, std::regex(R"re(<list action="playlist"[^>]* linesize="(\d+)")re")))
      listLine = std::stoi(m[1]);
    std::regex const element(R"re(<\w+ action="([^"]+)"(?: deck="(\d+)")? posx="(-?\d+)" posy="(-?\d+)" width="(\d+)" height="(\d+)")re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), element); it != std::sregex_iterator(); ++it) {
      std::string key = (*it)[1];
      if ((*it)[2].matched) key += "@" + (*it)[2].str();
      controls.emplace(key, std::array<int, 4>{std::stoi((*it)[3]), std::stoi((*it)[4]), std::stoi((*it)[5]),
                                               std::stoi((*it)[6])});
    }
  }
};

// The user at the X server: the pointer moved and pressed by the XTest extension, in the
// coordinates of the application's window scaled from the skin's.
class XUser {
 public:
  explicit XUser(std::string const& display) : x_(XOpenDisplay(display.c_str())) {
    // The application makes and destroys windows while the tree is read: a window gone
    // between the listing and a question about it is no error of the test's.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XUser() {
    if (x_ != nullptr) XCloseDisplay(x_);
  }
  bool open() const { return x_ != nullptr; }

  // The largest mapped top-level window: the application's frame.
  bool findFrame() {
    XWindowAttributes a{};
    if (testsupport::largestTopLevelWindow(x_, 0, &a) == 0) return false;
    frameX_ = a.x, frameY_ = a.y, frameW_ = a.width, frameH_ = a.height;
    return true;
  }
  int frameWidth() const { return frameW_; }
  int frameHeight() const { return frameH_; }
  // The skin canvas fills the frame's width below its menu bar, at the skin's proportions.
  void fitCanvas(int skinWidth, int skinHeight) {
    int const canvasHeight = frameW_ * skinHeight / skinWidth;
    canvasTop_ = std::max(0, frameH_ - canvasHeight);
  }
  int canvasWidth() const { return frameW_; }
  int canvasTop() const { return canvasTop_; }
  int canvasHeight() const { return frameH_ - canvasTop_; }

  void moveTo(int wx, int wy) {
    XTestFakeMotionEvent(x_, -1, frameX_ + wx, frameY_ + canvasTop_ + wy, 0);
    XFlush(x_);
  }
  void press(bool down, unsigned button = 1) {
    XTestFakeButtonEvent(x_, button, down, 0);
    XFlush(x_);
  }
  void click(int wx, int wy, unsigned button = 1) {
    moveTo(wx, wy);
    std::this_thread::sleep_for(60ms);
    press(true, button);
    std::this_thread::sleep_for(60ms);
    press(false, button);
    std::this_thread::sleep_for(150ms);
  }
  void rightClick(int wx, int wy) { click(wx, wy, 3); }
  // A key pressed and released, to the window under the pointer or the one that grabbed keys.
  void key(KeySym sym) {
    KeyCode const code = XKeysymToKeycode(x_, sym);
    XTestFakeKeyEvent(x_, code, True, 0);
    XTestFakeKeyEvent(x_, code, False, 0);
    XFlush(x_);
    std::this_thread::sleep_for(80ms);
  }

  // The mapped top-level windows: their titles, and whether a popup (an override-redirect
  // window larger than the toolkit's 1 x 1 helpers) is among them.
  std::vector<std::pair<Window, std::string>> windows(bool popupsOnly = false) {
    std::vector<std::pair<Window, std::string>> found;
    Window root = DefaultRootWindow(x_), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      if (!XGetWindowAttributes(x_, children[i], &a) || a.map_state != IsViewable) continue;
      if (popupsOnly && (!a.override_redirect || a.width < 20 || a.height < 20)) continue;
      char* name = nullptr;
      std::string title;
      if (XFetchName(x_, children[i], &name) && name != nullptr) title = name;
      if (name != nullptr) XFree(name);
      found.emplace_back(children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
  }
  bool hasWindow(std::string const& title) {
    for (auto const& [window, name] : windows())
      if (name == title) return true;
    return false;
  }
  bool waitFor(std::function<bool()> const& done, std::chrono::milliseconds timeout = 5000ms) {
    auto const end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
  bool waitForWindow(std::string const& title) { return waitFor([&] { return hasWindow(title); }); }
  // A window of that title, or a popup, is mapped and drawn.
  bool windowDrawn(std::string const& title) {
    for (auto const& [window, name] : windows())
      if (name == title && testsupport::windowShowsAPicture(x_, window)) return true;
    return false;
  }
  bool popupDrawn() {
    for (auto const& [window, name] : windows(true))
      if (testsupport::windowShowsAPicture(x_, window)) return true;
    return false;
  }
  bool waitForPopup() { return waitFor([&] { return !windows(true).empty(); }); }
  // Asks the window to close, as a window manager's close button does.
  void closeWindow(std::string const& title) {
    Atom const protocols = XInternAtom(x_, "WM_PROTOCOLS", False);
    Atom const remove = XInternAtom(x_, "WM_DELETE_WINDOW", False);
    for (auto const& [window, name] : windows()) {
      if (name != title) continue;
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(remove);
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(x_, window, False, NoEventMask, &event);
    }
    XFlush(x_);
  }
  // A press at one point, moves in steps over `duration`, a release at the other.
  void drag(int fromX, int fromY, int toX, int toY, std::chrono::milliseconds duration) {
    dragPart(fromX, fromY, toX, toY, duration, true, true);
  }
  void dragPart(int fromX, int fromY, int toX, int toY, std::chrono::milliseconds duration, bool pressFirst,
                bool releaseAtEnd) {
    if (pressFirst) {
      moveTo(fromX, fromY);
      std::this_thread::sleep_for(60ms);
      press(true);
    }
    int const steps = std::max(1, static_cast<int>(duration / 40ms));
    for (int s = 1; s <= steps; ++s) {
      std::this_thread::sleep_for(duration / steps);
      moveTo(fromX + (toX - fromX) * s / steps, fromY + (toY - fromY) * s / steps);
    }
    if (releaseAtEnd) {
      std::this_thread::sleep_for(60ms);
      press(false);
    }
  }

  // The frame's pixels as RGBA.
  std::vector<uint8_t> screenshot() { return screenshotOf(frameX_, frameY_, frameW_, frameH_); }
  // The skin canvas alone, at the window's size.
  std::vector<uint8_t> screenshotOfCanvas() {
    return screenshotOf(frameX_, frameY_ + canvasTop_, canvasWidth(), canvasHeight());
  }
  // The whole screen, dialogs over the main window included.
  std::vector<uint8_t> screenshotOfScreen(int& width, int& height) {
    XWindowAttributes a{};
    XGetWindowAttributes(x_, DefaultRootWindow(x_), &a);
    width = a.width;
    height = a.height;
    return screenshotOf(0, 0, width, height);
  }
  std::vector<uint8_t> screenshotOf(int left, int top, int width, int height) {
    std::vector<uint8_t> rgba;
    XImage* image = XGetImage(x_, DefaultRootWindow(x_), left, top, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return rgba;
    rgba.reserve(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        unsigned long const p = XGetPixel(image, x, y);
        rgba.insert(rgba.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                 static_cast<uint8_t>(p), 255});
      }
    XDestroyImage(image);
    return rgba;
  }

 private:
  Display* x_;
  int frameX_ = 0, frameY_ = 0, frameW_ = 0, frameH_ = 0, canvasTop_ = 0;
};

// Distinct colours among the picture's pixels (in 4-bit steps): a blank or flat window has few.
int colourCount(std::vector<uint8_t> const& rgba) {
  std::vector<bool> seen(4096);
  int distinct = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    int const key = (rgba[i] >> 4) << 8 | (rgba[i + 1] >> 4) << 4 | (rgba[i + 2] >> 4);
    if (!seen[key]) seen[key] = true, ++distinct;
  }
  return distinct;
}

// The attributes of the database's track whose file name holds `name`; empty when none.
std::map<std::string, std::string> trackAttributes(std::string const& database, std::string const& name) {
  std::map<std::string, std::string> attributes;
  std::regex const track(R"re(<track [^>]*/>)re");
  for (auto it = std::sregex_iterator(database.begin(), database.end(), track); it != std::sregex_iterator(); ++it) {
    std::string const line = it->str();
    if (line.find(name) == std::string::npos) continue;
    std::regex const attribute(R"re((\w+)="([^"]*)")re");
    for (auto a = std::sregex_iterator(line.begin(), line.end(), attribute); a != std::sregex_iterator(); ++a)
      attributes[(*a)[1]] = (*a)[2];
    break;
  }
  return attributes;
}

// The track ids of the History list (stored as list type 202), in list order.
std::vector<std::string> historyTrackIds(std::string const& database) {
  std::smatch list;
  if (!std::regex_search(database, list, std::regex(R"re(<list [^>]*type="202"[^>]*>([\s\S]*?)</list>)re"))) return {};
  std::vector<std::string> ids;
  std::string const items = list[1].str();
  std::regex const item(R"re(<item [^>]*id="(\d+)")re");
  for (auto it = std::sregex_iterator(items.begin(), items.end(), item); it != std::sregex_iterator(); ++it)
    ids.push_back((*it)[1]);
  return ids;
}

// What the master played, in 100 ms windows: deck A's tone alone, then both during the drag,
// then deck B's alone; nothing near silence and no dropout from deck A's start to deck B's end.
void expectTheMasterPlaysAThenBothThenB(std::string const& path) {
  Capture const master = readCapture(path);
  ASSERT_EQ(master.channels, 2) << path;
  int const window = master.rate / 10;
  enum Heard { kNone, kA, kBoth, kB };
  std::vector<Heard> heard;
  std::vector<double> level;
  for (size_t at = 0; at + window <= master.left.size(); at += window) {
    double const a = goertzelDb(master.left.data() + at, window, 440.0, master.rate);
    double const b = goertzelDb(master.left.data() + at, window, 1000.0, master.rate);
    level.push_back(std::max(a, b));
    heard.push_back(a > -40 && b < a - 30 ? kA : b > -40 && a < b - 30 ? kB : a > -40 && b > -40 ? kBoth : kNone);
  }
  auto const firstA = std::find(heard.begin(), heard.end(), kA);
  ASSERT_NE(firstA, heard.end()) << "deck A alone is heard";
  auto const firstBoth = std::find(firstA, heard.end(), kBoth);
  ASSERT_NE(firstBoth, heard.end()) << "both are heard during the drag";
  auto const firstB = std::find(firstBoth, heard.end(), kB);
  ASSERT_NE(firstB, heard.end()) << "deck B alone is heard after the drag";
  EXPECT_GE(firstBoth - firstA, 20) << "about 3 s of deck A alone";
  EXPECT_TRUE(std::all_of(firstA, firstBoth, [](Heard h) { return h == kA; })) << "deck A alone until the drag";
  auto const lastB = std::find_if(firstB, heard.end(), [](Heard h) { return h != kB; });
  // What ended it tells a cut recording from a dropout or deck A coming back.
  char const* const after = lastB == heard.end() ? "the recording's end"
                            : *lastB == kNone    ? "near silence"
                            : *lastB == kBoth    ? "both decks"
                                                 : "deck A alone";
  EXPECT_GE(lastB - firstB, 20) << "about 3 s of deck B alone; it ended at window "
                                << (lastB - heard.begin()) << " of " << heard.size() << " with " << after;
  size_t const from = static_cast<size_t>(firstA - heard.begin());
  size_t const to = static_cast<size_t>(firstB - heard.begin());
  for (size_t w = from; w < to; ++w) EXPECT_GT(level[w], -60.0) << "window " << w;
  // A dropout: more than 10 ms of samples at zero while a tone plays.
  int run = 0;
  int longest = 0;
  size_t longestEnd = 0;
  size_t first = from * window;
  while (first < master.left.size() && std::abs(master.left[first]) < 1e-5f) ++first;  // before the play
  // Up to the last whole window of deck B alone: the sound may end inside the one after it.
  size_t const end = static_cast<size_t>(lastB - heard.begin() - 1) * window;
  for (size_t i = first; i < end; ++i) {
    run = std::abs(master.left[i]) < 1e-5f ? run + 1 : 0;
    if (run > longest) longest = run, longestEnd = i;
  }
  EXPECT_LE(longest, master.rate / 100) << "no gap over 10 ms; the longest ends at "
                                        << static_cast<double>(longestEnd) / master.rate << " s";
}

// A file of the data folder as read back: an XML file by its elements and attributes in order,
// with the attributes that hold times (dt..., ...time..., ...date...) left out; any other
// file by its bytes.
std::string readBack(std::string const& path, std::string const& bytes) {
  if (fs::path(path).extension() != ".xml") return bytes;
  std::string out;
  std::regex const tag(R"re(<([A-Za-z_][\w.-]*)([^>]*)>)re");
  std::regex const attribute(R"re(([\w.-]+)="([^"]*)")re");
  std::regex const timeLike("^(dt.*|.*[Tt]ime.*|.*[Dd]ate.*)$");
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), tag); it != std::sregex_iterator(); ++it) {
    out += (*it)[1].str() + ":";
    std::string const attributes = (*it)[2];
    for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), attribute); a != std::sregex_iterator(); ++a)
      if (!std::regex_match((*a)[1].str(), timeLike)) out += " " + (*a)[1].str() + "=" + (*a)[2].str();
    out += "\n";
  }
  return out;
}

enum class Output { Null, Jack };

class VelmorantEndToEndTest : public ::testing::TestWithParam<Output> {
 protected:
  // The current list's rows, in skin pixels (the default skin shows no column header).
  static constexpr int kListHeader = 0;

  // The folder of this test's screenshots, logs and recordings, under the build tree's test
  // output, so that runs from two clones on one machine never empty each other's folder.
  virtual std::string artefactsName() const {
    return GetParam() == Output::Jack ? "velmorant-e2e-jack" : "velmorant-e2e";
  }

  void SetUp() override {
    fs::create_directories(home());
    writePreferences("");
    artefacts = fs::path(testpaths::outputDir()) / artefactsName();
    // A fresh folder: a log or WAV of an earlier run would be read as this run's.
    fs::remove_all(artefacts);
    fs::create_directories(artefacts);
    std::printf("end-to-end artefacts (screenshots, logs, master WAV): %s\n", artefacts.c_str());
    trackA = dir.file("E2E - Tone A440.wav");
    trackB = dir.file("E2E - Tone B1000.wav");
    writeToneTrack(trackA, 440.0, 120.0);
    writeToneTrack(trackB, 1000.0, 128.0);
    layout = std::make_unique<SkinLayout>(readFileText(testpaths::builtResources() + "/skins/velmorant1.xml"));
    drops = dir.file("drops.fifo");
    mkfifo(drops.c_str(), 0600);
  }

  // A failed test's pictures and logs are kept apart: the suite's next test starts the folder
  // afresh.
  void TearDown() override {
    if (!HasFailure() || artefacts.empty()) return;
    std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '_');
    fs::path const kept = artefacts.string() + "-failed-" + test;
    std::error_code ignored;
    fs::remove_all(kept, ignored);
    fs::copy(artefacts, kept, fs::copy_options::recursive, ignored);
    std::printf("the failed test's artefacts are kept in %s\n", kept.c_str());
  }

  std::string home() const { return dir.file("home"); }
  std::string data() const { return home() + "/.local/share/Velmorant"; }

  // The settings the application starts with: the video window off, as a DJ who does not mix
  // video keeps it (on, it stands over deck A's controls from the start), then `more`.
  void writePreferences(std::string const& more) const {
    fs::create_directories(data() + "/Settings");
    writeFileText(data() + "/Settings/preferences.xml",
                  "<preferences version=\"100\">\n"
                  "\t<pref name=\"VideoEnabled\" value=\"0\" type=\"1\" />\n" +
                      more + "</preferences>\n");
  }

  std::unique_ptr<ApplicationProcess> start(XvfbServer const& server, std::string const& name) {
    std::map<std::string, std::string> env = {{"VELMORANT_RESOURCES_DIR", testpaths::builtResources()},
                                              {"VELMORANT_NULL_AUDIO_WAV", (artefacts / (name + ".wav")).string()},
                                              {"VELMORANT_TEST_DROPS", drops},
                                              {"LIBGL_ALWAYS_SOFTWARE", "1"}};
    if (jack) {
      // The private server is the only device: no null device, no capture of ours.
      env["VELMORANT_NULL_AUDIO"] = "";
      env["VELMORANT_NULL_AUDIO_WAV"] = "";
      env["JACK_DEFAULT_SERVER"] = jack->name();
    }
    return std::make_unique<ApplicationProcess>(server, home(), (artefacts / (name + ".log")).string(), env);
  }

  // The application started and drawing its skin, and the user at its window.
  struct Session {
    std::unique_ptr<ApplicationProcess> app;
    std::unique_ptr<XUser> user;
  };
  Session startAndLook(XvfbServer const& server, std::string const& name) {
    Session session{start(server, name), std::make_unique<XUser>(server.display())};
    EXPECT_TRUE(session.app->waitForLog(kFirstFrameShown)) << session.app->log();
    EXPECT_TRUE(session.user->open() && session.user->findFrame());
    session.user->fitCanvas(layout->width, layout->height);
    return session;
  }

  // The current list's first row loaded on deck A and played, the crossfader on A's side.
  void playFirstRowOnDeckA(XUser& user) {
    clickRow(user, 0);
    click(user, "deck_load@0");
    click(user, "deck_play_pause@0");
    drag(user, "crossfader", 0.5, 0.0, 300ms);
  }

  // Window pixel of a skin control's centre.
  std::pair<int, int> centre(std::string const& key, XUser const& user, double fx = 0.5, double fy = 0.5) const {
    auto const it = layout->controls.find(key);
    if (it == layout->controls.end()) {
      ADD_FAILURE() << "no control " << key << " in the default skin";
      return {0, 0};
    }
    auto const& [x, y, w, h] = it->second;
    double const sx = static_cast<double>(user.canvasWidth()) / layout->width;
    double const sy = static_cast<double>(user.canvasHeight()) / layout->height;
    return {static_cast<int>((x + w * fx) * sx), static_cast<int>((y + h * fy) * sy)};
  }

  void click(XUser& user, std::string const& key) {
    auto const [x, y] = centre(key, user);
    user.click(x, y);
  }

  // Window pixel of the middle of a current list's row, below a column header of `header`
  // skin pixels, for rows of `rowHeight` (the skin's own list line when not given).
  std::pair<int, int> rowCentre(XUser const& user, int row, int header = kListHeader, int rowHeight = 0) const {
    if (rowHeight == 0) rowHeight = layout->listLine;
    auto const& [x, y, w, h] = layout->controls.at("playlist");
    double const sx = static_cast<double>(user.canvasWidth()) / layout->width;
    double const sy = static_cast<double>(user.canvasHeight()) / layout->height;
    return {static_cast<int>((x + w / 2) * sx), static_cast<int>((y + header + rowHeight * row + rowHeight / 2) * sy)};
  }

  void clickRow(XUser& user, int row) {
    auto const [x, y] = rowCentre(user, row);
    user.click(x, y);
  }

  // From a fraction of the control's width to another, at its middle height; `halfway` runs at
  // the middle of the drag.
  void drag(XUser& user, std::string const& key, double from, double to, std::chrono::milliseconds duration,
            std::function<void()> const& halfway = {}) {
    auto const [x0, y0] = centre(key, user, from == 0.0 ? 0.02 : from, 0.5);
    auto const [x1, y1] = centre(key, user, to, 0.5);
    if (!halfway) {
      user.drag(x0, y0, x1, y1, duration);
      return;
    }
    int const xm = (x0 + x1) / 2;
    user.dragPart(x0, y0, xm, y1, duration / 2, true, false);
    halfway();
    user.dragPart(xm, y1, x1, y1, duration / 2, false, true);
  }

  void screenshot(XUser& user, std::string const& name) {
    std::vector<uint8_t> const rgba = user.screenshot();
    std::string const path = (artefacts / (name + ".png")).string();
    EXPECT_TRUE(writePngFile(path, rgba, user.frameWidth(), user.frameHeight())) << path;
    EXPECT_GT(colourCount(rgba), 16) << "the skin is drawn: " << path;
    shots[name] = rgba;
  }
  // Takes the screenshot `name` until `shows` holds of it and a control has looked the same in
  // the last four of them, 300 ms apart, or `timeout` has passed, and says which: a loaded
  // machine may draw a change some frames after the test's pause, and a state on its way (a
  // button still hovered) can look like the one waited for.
  bool screenshotSettled(XUser& user, std::string const& name, std::string const& key, std::function<bool()> const& shows,
                         std::chrono::milliseconds timeout) {
    auto const end = std::chrono::steady_clock::now() + timeout;
    screenshot(user, name);
    for (int same = 0;;) {
      std::this_thread::sleep_for(300ms);
      shots[name + " before"] = shots[name];
      screenshot(user, name);
      same = changedPixels(name + " before", name, key, user) == 0 ? same + 1 : 0;
      if (shows() && same >= 3) return true;
      if (std::chrono::steady_clock::now() > end) return false;
    }
  }
  // Takes the screenshot `name` again until `shows` holds of it or `timeout` has passed, and
  // says which: a loaded machine may draw a change some frames after the test's pause.
  bool screenshotUntil(XUser& user, std::string const& name, std::function<bool()> const& shows,
                       std::chrono::milliseconds timeout) {
    auto const end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      screenshot(user, name);
      if (shows()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
  }

  // Takes the screenshot `name` until the current list's row `row` (below a header of `header`
  // skin pixels, rows of `rowHeight`, as rowCentre) differs from the screenshot `before`: the
  // tracks dropped on the list are in it and drawn, or another list is shown in its place.
  bool rowChanged(XUser& user, std::string const& before, std::string const& name, int row, int header = kListHeader,
                  int rowHeight = 0) {
    if (rowHeight == 0) rowHeight = layout->listLine;
    auto const& [x, y, w, h] = layout->controls.at("playlist");
    double const sx = static_cast<double>(user.canvasWidth()) / layout->width;
    double const sy = static_cast<double>(user.canvasHeight()) / layout->height;
    int const top = y + header + rowHeight * row;
    std::array<int, 4> const band = {static_cast<int>(x * sx), static_cast<int>(top * sy), static_cast<int>((x + w) * sx),
                                     static_cast<int>((top + rowHeight) * sy)};
    return screenshotUntil(user, name, [&] { return changedPixelsIn(before, name, band, user) > 50; }, 10s);
  }
  // Takes screenshots until three in a row show the controls `keys` alike, or five seconds have
  // passed, and says which: what the last input did there (a hover left, a press) is drawn.
  bool stillControls(XUser& user, std::vector<std::string> const& keys) {
    auto const end = std::chrono::steady_clock::now() + 5s;
    screenshot(user, "still");
    for (int unchanged = 0; unchanged < 2;) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(100ms);
      shots["still before"] = shots["still"];
      screenshot(user, "still");
      bool same = true;
      for (std::string const& key : keys) same = same && changedPixels("still before", "still", key, user) == 0;
      unchanged = same ? unchanged + 1 : 0;
    }
    return true;
  }

  // The Settings and Database folders as read back.
  std::map<std::string, std::string> storedState() const {
    std::map<std::string, std::string> state;
    for (char const* folder : {"Settings", "Database"})
      for (auto const& [path, bytes] : filesUnder(data() + "/" + folder))
        state[std::string(folder) + "/" + path] = readBack(path, bytes);
    return state;
  }

  // Pixels of a control's region that differ between two screenshots.
  long changedPixels(std::string const& before, std::string const& after, std::string const& key, XUser const& user) {
    auto const [x0, y0] = centre(key, user, 0.0, 0.0);
    auto const [x1, y1] = centre(key, user, 1.0, 1.0);
    return changedPixelsIn(before, after, {x0, y0, x1, y1}, user);
  }
  // The same in a rectangle of window pixels: left, top, right, bottom (exclusive).
  long changedPixelsIn(std::string const& before, std::string const& after, std::array<int, 4> const& rect,
                       XUser const& user) {
    auto const [x0, y0, x1, y1] = rect;
    auto const& a = shots.at(before);
    auto const& b = shots.at(after);
    long changed = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        size_t const at = (static_cast<size_t>(y + user.canvasTop()) * user.frameWidth() + x) * 4;
        if (at + 3 < a.size() && std::memcmp(&a[at], &b[at], 3) != 0) ++changed;
      }
    return changed;
  }

  void dropOnList(XUser& user, std::vector<std::string> const& files) {
    auto const [x, y] = centre("playlist", user);
    std::string line = std::to_string(x) + " " + std::to_string(y) + " ";
    for (size_t i = 0; i < files.size(); ++i) line += (i ? "|" : "") + files[i];
    std::ofstream(drops) << line << "\n";
  }

  TempDir dir;
  fs::path artefacts;
  std::string trackA, trackB, drops;
  std::unique_ptr<SkinLayout> layout;
  std::unique_ptr<JackServer> jack;
  std::map<std::string, std::vector<uint8_t>> shots;
};

TEST_P(VelmorantEndToEndTest, DropLoadPlayCrossfadeCloseAndStartAgain) {
  XvfbServer server(1280, 1024);
  ASSERT_TRUE(server.started());
  if (GetParam() == Output::Jack) {
    jack = std::make_unique<JackServer>("velmorant-e2e", 48000);
    if (!jack->started()) GTEST_SKIP() << "jackd is not installed";
    ASSERT_TRUE(jack->waitReady());
  }
  auto app = start(server, "first-run");
  ASSERT_TRUE(app->waitForLog(kStarted)) << app->log();
  ASSERT_TRUE(app->waitForLog(kFirstFrameShown)) << app->log();
  std::unique_ptr<JackPortRecorder> recorder;
  if (jack) recorder = std::make_unique<JackPortRecorder>(jack->name(), kLeftOut, kRightOut, kRecordSeconds);
  XUser user(server.display());
  ASSERT_TRUE(user.open());
  ASSERT_TRUE(user.findFrame());
  user.fitCanvas(layout->width, layout->height);
  EXPECT_TRUE(stillControls(user, {"deck_titlename@0", "deck_titlename@1", "deck_key_lock@0", "playlist"}))
      << "the started window settles";
  screenshot(user, "1-started");

  dropOnList(user, {trackA, trackB});
  ASSERT_TRUE(app->waitForLog("dropped on app", 10s)) << app->log();
  ASSERT_TRUE(rowChanged(user, "1-started", "1-listed", 1)) << "the dropped tracks are listed";

  // Deck A started with its default key (X), which a first start maps.
  clickRow(user, 0);
  click(user, "deck_load@0");
  user.key(XK_x);
  drag(user, "crossfader", 0.5, 0.0, 300ms);
  // Deck A alone for three seconds, as the DJ lets it play before bringing in deck B.
  std::this_thread::sleep_for(3s);
  clickRow(user, 1);
  click(user, "deck_load@1");
  click(user, "deck_play_pause@1");
  // Deck B's title shows once its load has opened the file, which a loaded machine does later.
  screenshotUntil(user, "2-loaded", [&] { return changedPixels("1-started", "2-loaded", "deck_titlename@1", user) > 50; },
                  10s);
  drag(user, "crossfader", 0.0, 1.0, 4s, [&] { screenshot(user, "3-crossfading"); });
  // Deck B alone for three seconds before the DJ stops deck A.
  std::this_thread::sleep_for(3s);
  click(user, "deck_play_pause@0");
  click(user, "deck_key_lock@0");
  user.moveTo(0, 0);  // off the button, which would otherwise be drawn hovered
  // Drawn off and no longer hovered: beside a parallel run the press and then the pointer's
  // leaving have each been drawn after a fixed pause of 500 ms, and the next start, which draws
  // the button plain, differed in all its pixels.
  auto const drawnOff = [&] { return changedPixels("1-started", "4-before-close", "deck_key_lock@0", user) > 50; };
  screenshotSettled(user, "4-before-close", "deck_key_lock@0", drawnOff, 10s);
  EXPECT_TRUE(drawnOff()) << "key lock drawn off";

  app->signal(SIGTERM);
  EXPECT_EQ(app->waitForExit(), 0) << app->log();
  std::string const log = app->log();
  EXPECT_NE(log.find(kShutDown), std::string::npos) << log;

  if (recorder) {
    ASSERT_TRUE(recorder->stopAndWrite((artefacts / "first-run.wav").string()))
        << "the recording ended: " << recorder->describe();
  }
  std::string const database = readFileText(data() + "/Database/database.xml");
  for (auto const& [name, bpm] : std::vector<std::pair<std::string, double>>{{"E2E - Tone A440", 120.0},
                                                                             {"E2E - Tone B1000", 128.0}}) {
    auto track = trackAttributes(database, name);
    ASSERT_FALSE(track.empty()) << name << " is in the library";
    EXPECT_EQ(track["playCount"], "1") << name;
    EXPECT_NEAR(std::stod(track["bpm"].empty() ? "0" : track["bpm"]), bpm, kTempoTolerance) << name;
  }
  // Both tracks are in the History list, in the order the decks opened them.
  std::vector<std::string> const history = historyTrackIds(database);
  ASSERT_EQ(history.size(), 2u) << "the History list holds both loads: " << database.substr(std::min(database.find("<lists>"), database.size()));
  EXPECT_EQ(history[0], trackAttributes(database, "E2E - Tone A440")["id"]);
  EXPECT_EQ(history[1], trackAttributes(database, "E2E - Tone B1000")["id"]);
  expectTheMasterPlaysAThenBothThenB((artefacts / "first-run.wav").string());
  for (char const* deck : {"deck_titlename@0", "deck_titlename@1"})
    EXPECT_GT(changedPixels("1-started", "2-loaded", deck, user), 50) << deck << " shows the loaded title";
  std::string const settings = readFileText(data() + "/Settings/preferences.xml");
  EXPECT_TRUE(std::regex_search(settings, std::regex(R"re(name="KeyLockA" value="0")re"))) << "deck A's key lock is off";
  auto const firstExit = storedState();
  ASSERT_FALSE(firstExit.empty());

  // The second start on the same home: everything stored reads back as it was left.
  auto again = start(server, "second-run");
  ASSERT_TRUE(again->waitForLog(kStarted)) << again->log();
  ASSERT_TRUE(again->waitForLog(kFirstFrameShown)) << again->log();
  XUser secondUser(server.display());
  ASSERT_TRUE(secondUser.findFrame());
  secondUser.fitCanvas(layout->width, layout->height);
  // What was stored shows, on a loaded machine some frames after the first.
  screenshotUntil(secondUser, "5-second-start",
                  [&] { return changedPixels("4-before-close", "5-second-start", "deck_key_lock@0", user) == 0; }, 10s);
  EXPECT_EQ(changedPixels("4-before-close", "5-second-start", "deck_key_lock@0", user), 0)
      << "deck A's key lock starts off";
  again->signal(SIGTERM);
  EXPECT_EQ(again->waitForExit(), 0) << again->log();
  EXPECT_NE(again->log().find(kShutDown), std::string::npos);
  auto const secondExit = storedState();
  for (auto const& [path, contents] : firstExit) {
    auto const it = secondExit.find(path);
    ASSERT_NE(it, secondExit.end()) << path << " is kept";
    EXPECT_EQ(it->second, contents) << path;
  }
  EXPECT_EQ(secondExit.size(), firstExit.size());
}

INSTANTIATE_TEST_SUITE_P(Outputs, VelmorantEndToEndTest, ::testing::Values(Output::Null, Output::Jack),
                         [](auto const& info) { return info.param == Output::Jack ? "Jack" : "NullDevice"; });

// The controls, keys, menus and dialogs a user reaches in the real window, each through real X
// events: nothing here calls the application's code, so a control bound to nothing fails.
class VelmorantWiringTest : public VelmorantEndToEndTest {
 protected:
  // The current list in columns, so that its header (and the header's column slot) is shown;
  // the header strip and the rows are 0.45 of the skin's list line high then.
  int columnLine() const { return static_cast<int>(std::lrint(layout->listLine * 0.45)); }

  std::string artefactsName() const override { return "velmorant-e2e-wiring"; }

  void SetUp() override {
    VelmorantEndToEndTest::SetUp();
    writePreferences("\t<pref name=\"UserInterfaceDisplayModeCurrentList\" value=\"1\" type=\"1\" />\n");
  }

  // The application on the fixture's own X server, drawing, and the user at its window.
  void startApplication(std::string const& name) {
    ASSERT_TRUE(server.started());
    session = startAndLook(server, name);
    ASSERT_FALSE(HasFailure());
  }

  // A right click at a point, the popup menu it opens, and the menu's `item`-th enabled item
  // (1 the first) chosen with the keys, as a user walks a menu.
  void chooseFromMenu(XUser& user, std::pair<int, int> at, int item) {
    user.rightClick(at.first, at.second);
    ASSERT_TRUE(user.waitForPopup()) << "a menu opens";
    for (int i = 0; i < item; ++i) user.key(XK_Down);
    user.key(XK_Return);
    ASSERT_TRUE(user.waitFor([&] { return user.windows(true).empty(); })) << "the menu closes";
  }
  // Waits for a log line that appears after the log's first `from` characters.
  bool waitForLogAfter(ApplicationProcess const& app, size_t from, std::string const& text) {
    auto const end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      if (app.log().find(text, from) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // The first-run sample bank in the data folder, with a C held for 20 s in place of the sixth
  // pad's one-second chord.
  void seedSampleBankWithAHeldC() {
    fs::path const samples = fs::path(data()) / "Samples";
    fs::create_directories(samples);
    for (auto const& entry : fs::directory_iterator(fs::path(testpaths::builtResources()) / "samples"))
      fs::copy_file(entry.path(), samples / entry.path().filename());
    fs::remove(samples / "chord.wav");
    writeToneTrack((samples / "chord.wav").string(), 261.63, 1.0, 20);
  }

  XvfbServer server{1440, 900};
  Session session;
};

TEST_P(VelmorantWiringTest, SettingsTempoColumnsSearchListsAndAnalysisAnswerRealInput) {
  ASSERT_NO_FATAL_FAILURE(startApplication("wiring"));
  auto& app = session.app;
  XUser& user = *session.user;
  // The empty list as drawn: its column header is on the screen. The first picture of a start
  // may still be the canvas before it took the window's size, where the list is not drawn yet
  // and the drop's row could not be told from the header's coming.
  auto const [hx0, hy0] = centre("playlist", user, 0.0, 0.0);
  auto const [hx1, hy1] = centre("playlist", user, 1.0, 0.0);
  auto const headerDrawn = [&, hx0 = hx0, hy0 = hy0, hx1 = hx1] {
    auto const& shot = shots.at("0-empty");
    int lit = 0;
    for (int y = hy0; y < hy0 + columnLine(); ++y)
      for (int x = hx0; x < hx1; ++x) {
        size_t const at = (static_cast<size_t>(y + user.canvasTop()) * user.frameWidth() + x) * 4;
        if (at + 2 < shot.size() && shot[at] + shot[at + 1] + shot[at + 2] > 3 * 128) ++lit;
      }
    return lit > 100;
  };
  ASSERT_TRUE(screenshotUntil(user, "0-empty", headerDrawn, 10s)) << "the list's header is drawn";
  dropOnList(user, {trackA});
  ASSERT_TRUE(app->waitForLog("dropped on app", 10s)) << app->log();
  ASSERT_TRUE(rowChanged(user, "0-empty", "0-listed", 0, columnLine(), columnLine())) << "the dropped track is listed";

  // SETTINGS opens the settings window.
  click(user, "cfg");
  EXPECT_TRUE(user.waitForWindow("Settings")) << "SETTINGS opens the settings";
  user.closeWindow("Settings");
  ASSERT_TRUE(user.waitFor([&] { return !user.hasWindow("Settings"); }));

  // A deck's tempo text opens the tempo dialog.
  click(user, "deck_bpm@1");
  EXPECT_TRUE(user.waitForWindow("BPM")) << "the tempo text opens the tempo dialog";
  user.closeWindow("BPM");
  ASSERT_TRUE(user.waitFor([&] { return !user.hasWindow("BPM"); }));

  // The column header's menu: its first item, the column slot, opens the column order dialog.
  chooseFromMenu(user, centre("playlist", user, 0.5, 4.0 / 198), 1);
  EXPECT_TRUE(user.waitForWindow("Reorder columns")) << "the column slot opens the column dialog";
  user.closeWindow("Reorder columns");
  ASSERT_TRUE(user.waitFor([&] { return !user.hasWindow("Reorder columns"); }));

  // Space, with no control taking it, puts the keyboard into the search field: its hint text
  // gives way to the caret.
  user.moveTo(centre("deck_wheel@0", user).first, centre("deck_wheel@0", user).second);
  EXPECT_TRUE(stillControls(user, {"et_search"}));
  screenshot(user, "1-before-space");
  user.key(XK_space);
  screenshotUntil(user, "2-after-space",
                  [&] { return changedPixels("1-before-space", "2-after-space", "et_search", user) > 30; }, 10s);
  EXPECT_GT(changedPixels("1-before-space", "2-after-space", "et_search", user), 30) << "the search field took the focus";
  user.key(XK_Escape);

  // Hints show: resting on SETTINGS brings its hint up just below the pointer.
  auto const [sx, sy] = centre("cfg", user);
  user.moveTo(sx, sy);
  auto const [hx, hy] = centre("cfg", user, 0.0, 1.0);
  screenshotUntil(user, "3-hint", [&] {
    return changedPixelsIn("2-after-space", "3-hint", {hx - 60, hy + 2, user.canvasWidth(), hy + 20}, user) > 200;
  }, 10s);
  EXPECT_GT(changedPixelsIn("2-after-space", "3-hint", {hx - 60, hy + 2, user.canvasWidth(), hy + 20}, user), 200)
      << "the hint box below SETTINGS";

  // The browser's right button on the library line: its menu's "New playlist" makes a list,
  // which the current list then shows and takes new tracks into.
  auto const& [bx, by, bw, bh] = layout->controls.at("browser");
  std::pair<int, int> const libraryLine = centre("browser", user, 0.5, (22.0 + 11) / bh);
  size_t mark = app->log().size();
  chooseFromMenu(user, libraryLine, 1);
  EXPECT_TRUE(waitForLogAfter(*app, mark, "dialog text 'New playlist'")) << app->log().substr(mark);
  // The current list shows the new, empty list in place of the library.
  EXPECT_TRUE(rowChanged(user, "0-listed", "3b-new-list", 0, columnLine(), columnLine()))
      << "the new list is shown\n" << app->log().substr(mark);
  // The current list's "Add to list" offers to add to it (the add dialog, answered here).
  mark = app->log().size();
  chooseFromMenu(user, rowCentre(user, 0, columnLine(), columnLine()), 10);
  EXPECT_TRUE(waitForLogAfter(*app, mark, "dialog buttons 'Add music'")) << app->log().substr(mark);
  dropOnList(user, {trackB});
  ASSERT_TRUE(waitForLogAfter(*app, mark, "dropped on app")) << app->log().substr(mark);
  ASSERT_TRUE(rowChanged(user, "3b-new-list", "3c-listed", 0, columnLine(), columnLine())) << "the new list takes the track";

  // The current list's "Analyse" queues the track under the cursor and it is analysed.
  auto const row = rowCentre(user, 0, columnLine(), columnLine());
  user.click(row.first, row.second);
  mark = app->log().size();
  chooseFromMenu(user, row, 6);
  EXPECT_TRUE(waitForLogAfter(*app, mark, "analysed '" + trackB + "'")) << app->log().substr(mark);

  app->signal(SIGTERM);
  EXPECT_EQ(app->waitForExit(), 0) << app->log();
  std::string const database = readFileText(data() + "/Database/database.xml");
  std::smatch list;
  ASSERT_TRUE(std::regex_search(database, list, std::regex(R"re(<list [^>]*name="Playlist 1"[^>]*>([\s\S]*?)</list>)re")))
      << "the new list is kept";
  std::string const idB = trackAttributes(database, "E2E - Tone B1000")["id"];
  ASSERT_FALSE(idB.empty());
  EXPECT_NE(list[1].str().find("id=\"" + idB + "\""), std::string::npos) << "the new list holds the track added to it";
  std::string const bpm = trackAttributes(database, "E2E - Tone B1000")["bpm"];
  EXPECT_NEAR(std::stod(bpm.empty() ? "0" : bpm), 128.0, kTempoTolerance) << "the analysed tempo is stored";

  // The next start shows the list shown at the close, the new one: the browser's cursor frames
  // its line (the seventh, under User Lists) until the library is chosen.
  EXPECT_NE(readFileText(data() + "/Settings/preferences.xml").find(R"(name="ShownList" value="list:Playlist 1")"),
            std::string::npos)
      << "the shown list is kept";
  ASSERT_NO_FATAL_FAILURE(startApplication("wiring-again"));
  XUser& again = *session.user;
  again.moveTo(0, 0);
  // The browser as the start drew it, its cursor on the list shown at the close.
  screenshotSettled(again, "4-started-again", "browser", [] { return true; }, 10s);
  auto const [lx, ly] = centre("browser", again, 0.5, (22.0 + 11) / bh);
  again.click(lx, ly);
  again.moveTo(0, 0);
  double const listLine = (22.0 * 6 + 11) / bh;
  auto const [left, py] = centre("browser", again, 0.0, listLine);
  int const right = centre("browser", again, 1.0, listLine).first;
  screenshotUntil(again, "5-library", [&] {
    return changedPixelsIn("4-started-again", "5-library", {left, py - 12, right, py + 12}, again) > 100;
  }, 10s);
  EXPECT_GT(changedPixelsIn("4-started-again", "5-library", {left, py - 12, right, py + 12}, again), 100)
      << "the new list's line was the chosen one at the start";
  session.app->signal(SIGTERM);
  EXPECT_EQ(session.app->waitForExit(), 0) << session.app->log();
}

INSTANTIATE_TEST_SUITE_P(NullDevice, VelmorantWiringTest, ::testing::Values(Output::Null));

// Runs of 100 ms windows in which the master holds the sixth pad's C (the root of the chord the
// first-run sample bank keeps there, and the test's own longer note in its place), as (first
// window, windows). It must stand out as a tone, above the level between it and the chord's
// next note: the recording's end cutting a loud tone of a deck short spreads into every
// frequency.
std::vector<std::pair<size_t, size_t>> chordRuns(std::string const& path) {
  Capture const master = readCapture(path);
  int const window = master.rate / 10;
  std::vector<std::pair<size_t, size_t>> runs;
  bool inRun = false;
  for (size_t at = 0, w = 0; at + window <= master.left.size(); at += window, ++w) {
    float const* const x = master.left.data() + at;
    double const root = goertzelDb(x, window, 261.63, master.rate);
    bool const heard = root > -40 && root > goertzelDb(x, window, 295.0, master.rate) + 10;
    if (heard && !inRun) runs.push_back({w, 0});
    if (heard) ++runs.back().second;
    inRun = heard;
  }
  return runs;
}

// The controls of the decks, the mixer, the samplers, automatic mixing, learning and video that
// a DJ reaches in our skin, each pressed or turned with real X events; each shows that its
// action ran by what the user then sees, hears or finds stored.
class VelmorantSkinControlsTest : public VelmorantWiringTest {
 protected:
  std::string artefactsName() const override { return "velmorant-e2e-skin-controls"; }

  // The first-run sample bank, with a C held for 20 s in place of the sixth pad's one-second
  // chord: the pad is lit only while its sample plays, and a hold that waits for the screen to
  // show it lit must not outlast the sample (beside a parallel run the chord had ended before
  // the application drew a frame of it).
  void SetUp() override {
    VelmorantWiringTest::SetUp();
    seedSampleBankWithAHeldC();
  }
};

TEST_P(VelmorantSkinControlsTest, FilterSamplerPadsAutomixLearnAndVideoControlsReachTheirActions) {
  ASSERT_NO_FATAL_FAILURE(startApplication("controls"));
  auto& app = session.app;
  XUser& user = *session.user;
  // The buttons and texts the test looks at, drawn as they are with the pointer off them (the
  // overview and the crossfader move on their own once a fade plays deck B).
  auto const rest = [&] {
    user.moveTo(0, 0);  // nothing drawn hovered
    EXPECT_TRUE(stillControls(user, {"deck_cutoff@0", "deck_cutoff@1", "sampler6_play", "deck_key_lock@0"}))
        << "the window settles";
  };
  // The hold lasts `length`, and longer while the screen does not yet show it (`shows`, tried
  // on screenshots from its middle on, for up to 10 s), as a user holds a pad until it sounds: a
  // loaded machine has taken more than the short hold to draw it, or drawn its press and release
  // in one frame. Returns how long the button was held.
  auto const hold = [&](std::string const& key, std::chrono::milliseconds length, std::string const& shot,
                        std::function<bool()> const& shows) {
    auto const [x, y] = centre(key, user);
    user.moveTo(x, y);
    std::this_thread::sleep_for(100ms);
    user.press(true);
    auto const pressed = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(length / 2);
    screenshotUntil(user, shot, shows, 10s);
    std::this_thread::sleep_until(pressed + length);
    user.press(false);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed);
  };
  // A knob turned by dragging upwards (positive) or downwards from its centre.
  auto const turn = [&](std::string const& key, int pixels) {
    auto const [x, y] = centre(key, user);
    user.drag(x, y, x, y - pixels, 400ms);
  };
  rest();
  screenshot(user, "1-idle");

  // A track quiet for its first half and loud for its second, loaded on deck B: the overview
  // strip under B's times draws its envelope, low on the left and tall on the right.
  std::string const swell = dir.file("E2E - Swell.wav");
  writeToneTrack(swell, 440.0, 120.0, 10, [](double t) { return t < 5.0 ? 0.08 : 0.9; });
  dropOnList(user, {swell});
  ASSERT_TRUE(app->waitForLog("dropped on app", 10s)) << app->log();
  ASSERT_TRUE(rowChanged(user, "1-idle", "1-listed", 0, columnLine(), columnLine())) << "the dropped track is listed";
  auto const row = rowCentre(user, 0, columnLine(), columnLine());
  user.click(row.first, row.second);
  click(user, "deck_load@1");
  // Logged once the analysis is done, which hands the whole envelope to the overview.
  ASSERT_TRUE(app->waitForLog("autoGain", 10s)) << "deck B opened and analysed the track: " << app->log();
  rest();
  auto const [ox0, oy0] = centre("deck_pos@1", user, 0.0, 0.0);
  auto const [ox1, oy1] = centre("deck_pos@1", user, 1.0, 1.0);
  int const quarter = (ox1 - ox0) / 4;
  long quiet = 0;
  long loud = 0;
  screenshotUntil(user, "1-loaded", [&] {
    quiet = changedPixelsIn("1-idle", "1-loaded", {ox0 + quarter / 2, oy0, ox0 + quarter, oy1}, user);
    loud = changedPixelsIn("1-idle", "1-loaded", {ox1 - quarter, oy0, ox1 - quarter / 2, oy1}, user);
    return loud > 3 * quiet && quiet > quarter / 2 && loud > static_cast<long>(quarter / 2) * (oy1 - oy0) / 2;
  }, 10s);
  EXPECT_GT(loud, 3 * quiet) << "the loud half draws taller than the quiet half";
  EXPECT_GT(quiet, quarter / 2) << "the quiet half still draws a line in every column";
  EXPECT_GT(loud, static_cast<long>(quarter / 2) * (oy1 - oy0) / 2) << "the loud half fills most of the strip";

  // Deck A's filter knob, turned left, shows its frequency under it; deck B's stays as it was.
  turn("deck_cutoff_filter@0", -40);
  rest();
  screenshotUntil(user, "2-filter", [&] { return changedPixels("1-idle", "2-filter", "deck_cutoff@0", user) > 20; }, 5s);
  EXPECT_GT(changedPixels("1-idle", "2-filter", "deck_cutoff@0", user), 20) << "deck A's filter frequency is shown";
  EXPECT_EQ(changedPixels("1-idle", "2-filter", "deck_cutoff@1", user), 0) << "deck B's filter is untouched";

  // The sixth pad's instant button plays its note while held and lights the pad; with the
  // pad's filter opened fully to the high-pass side the second hold lights it again, but the
  // master no longer carries the note.
  auto const padLit = [&](std::string const& shot) {
    return [&, shot] { return changedPixels("1-idle", shot, "sampler6_play", user) > 100; };
  };
  auto const heldFor = hold("sampler6_instant", 600ms, "3-instant", padLit("3-instant"));
  rest();
  screenshotUntil(user, "4-released", [&] { return changedPixels("1-idle", "4-released", "sampler6_play", user) < 20; }, 5s);
  EXPECT_GT(changedPixels("1-idle", "3-instant", "sampler6_play", user), 100) << "the pad lights while it plays";
  EXPECT_LT(changedPixels("1-idle", "4-released", "sampler6_play", user), 20) << "and goes dark when released";
  turn("sampler6_filter", 150);
  hold("sampler6_instant", 600ms, "5-instant-filtered", padLit("5-instant-filtered"));
  EXPECT_GT(changedPixels("1-idle", "5-instant-filtered", "sampler6_play", user), 100) << "the pad plays again";
  rest();

  // The timed crossfades move the crossfader there and back.
  screenshot(user, "6-before-fades");
  click(user, "autodj_to_left");
  rest();
  // Moved, and at rest: the fade has ended.
  screenshotSettled(user, "7-faded-left", "crossfader",
                    [&] { return changedPixels("6-before-fades", "7-faded-left", "crossfader", user) > 50; }, 10s);
  EXPECT_GT(changedPixels("6-before-fades", "7-faded-left", "crossfader", user), 50) << "the crossfader moved to A";
  click(user, "autodj_to_right");
  rest();
  screenshotSettled(user, "8-faded-right", "crossfader",
                    [&] { return changedPixels("7-faded-left", "8-faded-right", "crossfader", user) > 50; }, 10s);
  EXPECT_GT(changedPixels("7-faded-left", "8-faded-right", "crossfader", user), 50) << "the crossfader moved to B";

  // Automatic mixing on: its switch is stored with the settings.
  click(user, "autodj");

  // Learn: LEARN on, a press on deck A's KEY (which only aims it), the key J, LEARN off; J then
  // switches deck A's key lock off (it starts on), which the settings keep.
  click(user, "learn");
  ASSERT_TRUE(app->waitForLog("learn mode on", 5s)) << app->log();
  click(user, "deck_key_lock@0");
  user.key(XK_j);
  click(user, "learn");
  ASSERT_TRUE(app->waitForLog("learn mode off", 5s)) << app->log();
  rest();  // in the window, where no hint covers KEY
  // Until KEY looks as it did: a hover the press left may be drawn late; a switch stays.
  screenshotUntil(user, "9-learned", [&] { return changedPixels("8-faded-right", "9-learned", "deck_key_lock@0", user) == 0; },
                  5s);
  EXPECT_EQ(changedPixels("8-faded-right", "9-learned", "deck_key_lock@0", user), 0) << "the aiming press left KEY as it was";
  user.key(XK_j);
  screenshotUntil(user, "10-key-pressed", [&] { return changedPixels("9-learned", "10-key-pressed", "deck_key_lock@0", user) > 50; }, 5s);
  EXPECT_GT(changedPixels("9-learned", "10-key-pressed", "deck_key_lock@0", user), 50) << "J switched deck A's KEY";

  // OVERLAYS, on the mixer's video page, opens the overlay editor.
  click(user, "_tab_mixer_video");
  std::this_thread::sleep_for(300ms);
  click(user, "show_video_overlays");
  EXPECT_TRUE(user.waitForWindow("Edit Video Overlays")) << "OVERLAYS opens the overlay editor";
  user.closeWindow("Edit Video Overlays");
  ASSERT_TRUE(user.waitFor([&] { return !user.hasWindow("Edit Video Overlays"); }));

  // The video preview, clicked, switches the video window on (last: the window may cover the
  // skin).
  click(user, "video_preview");
  EXPECT_TRUE(app->waitForLog("InitVideoSourceRenderers", 10s)) << "the video window is switched on: " << app->log();

  app->signal(SIGTERM);
  EXPECT_EQ(app->waitForExit(), 0) << app->log();
  std::string const settings = readFileText(data() + "/Settings/preferences.xml");
  EXPECT_TRUE(std::regex_search(settings, std::regex(R"re(name="AutoMixOn" value="1")re"))) << "automatic mixing is on";
  EXPECT_TRUE(std::regex_search(settings, std::regex(R"re(name="KeyLockA" value="0")re"))) << "the learned key ran";
  EXPECT_TRUE(std::regex_search(settings, std::regex(R"re(name="VideoEnabled" value="1")re"))) << "video is on";
  std::vector<std::pair<size_t, size_t>> const chord = chordRuns((artefacts / "controls.wav").string());
  ASSERT_EQ(chord.size(), 1u) << "the chord is heard once: the second hold was filtered away";
  EXPECT_GE(chord[0].second, 3u) << "while the button was held";
  // 100 ms windows: the hold's own, and three more for the press and the release to be taken
  // and for the windows the chord starts and ends in (a hold of 600 ms: at most 9).
  EXPECT_LE(chord[0].second, size_t(heldFor / 100ms) + 3) << "and no longer: held " << heldFor.count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(NullDevice, VelmorantSkinControlsTest, ::testing::Values(Output::Null));

// The pages, the sampler view and the library mode of our skin, reached as a DJ reaches them
// with real X events: a tab (or the view tab) first, then the control. Each shows its effect on
// screen, and in what the engine then plays, stores or keeps in the settings.
class VelmorantSkinPagesTest : public VelmorantWiringTest {
 protected:
  std::string artefactsName() const override { return "velmorant-e2e-skin-pages"; }

  // The lists in rows, as a new user meets them (the column view is the skin's to switch on);
  // the first-run sample bank with a C held for 20 s in place of the sixth pad's chord.
  void SetUp() override {
    VelmorantEndToEndTest::SetUp();
    seedSampleBankWithAHeldC();
    libraryLayout =
        std::make_unique<SkinLayout>(readFileText(testpaths::builtResources() + "/skins/velmorant1-library.xml"));
  }

  std::unique_ptr<SkinLayout> libraryLayout;
};

TEST_P(VelmorantSkinPagesTest, BeatJumpCuesKeyReloopPadCurveLimiterBankColumnsAndLibraryReachTheirActions) {
  ASSERT_NO_FATAL_FAILURE(startApplication("pages"));
  auto& app = session.app;
  XUser& user = *session.user;
  auto const rest = [&] {
    user.moveTo(0, 0);  // nothing drawn hovered
    std::this_thread::sleep_for(400ms);
  };
  auto const changed = [&](std::string const& before, std::string const& after, std::string const& key, long atLeast) {
    return [&, before, after, key, atLeast] { return changedPixels(before, after, key, user) > atLeast; };
  };
  auto const page = [&](std::string const& tab, std::string const& shot) {
    click(user, tab);
    rest();
    screenshot(user, shot);
  };

  // A 440 Hz tone at 120 BPM on deck A, paused at its start.
  std::string const tone = dir.file("E2E - Pages.wav");
  writeToneTrack(tone, 440.0, 120.0, 40);
  dropOnList(user, {tone});
  ASSERT_TRUE(app->waitForLog("dropped on app", 10s)) << app->log();
  std::this_thread::sleep_for(1s);
  clickRow(user, 0);
  click(user, "deck_load@0");
  ASSERT_TRUE(app->waitForLog("autoGain", 10s)) << "deck A opened the track: " << app->log();
  std::this_thread::sleep_for(2s);  // its analysis, which gives the beats to jump by

  // Beat jump, on deck A's MORE page: four beats forward, and its time shows it.
  page("_tab_deckA_more", "1-more");
  for (int i = 0; i < 4; ++i) click(user, "deck_skip_beat@0");
  rest();
  EXPECT_TRUE(screenshotUntil(user, "2-jumped", changed("1-more", "2-jumped", "deck_elapsed@0", 20), 5s))
      << "deck A's time moved";

  // Set cue, on the CUES page: cue 1 takes the position, and its time shows under the pads.
  page("_tab_deckA_cues", "3-cues");
  click(user, "deck_setcue@0");
  rest();
  EXPECT_TRUE(screenshotUntil(user, "4-cue-set", changed("3-cues", "4-cue-set", "deck_cue1_label@0", 10), 5s))
      << "cue 1's time is shown";

  // Key shift, on the MORE page: two semitones up (the first step tells the user about the
  // high-quality time stretch); the key text shows the shift.
  page("_tab_deckA_more", "5-key");
  click(user, "deck_key_up@0");
  EXPECT_TRUE(app->waitForLog("high-quality time stretching", 5s)) << "the message about it";
  click(user, "deck_key_up@0");
  rest();
  EXPECT_TRUE(screenshotUntil(user, "6-key-up", changed("5-key", "6-key-up", "deck_pitch_key_label@0", 10), 5s))
      << "the key text shows the shift";
  // Played: the master carries the tone two semitones up (checked at the end).
  click(user, "deck_play_pause@0");
  std::this_thread::sleep_for(2500ms);

  // Reloop, on the LOOPS page: a four-beat loop left with OUT comes back with RELOOP, and the
  // deck's loop length lights its button again.
  click(user, "deck_loop_4@0");
  std::this_thread::sleep_for(1500ms);
  click(user, "deck_loop_out@0");
  std::this_thread::sleep_for(2500ms);
  page("_tab_deckA_loops", "7-loop-left");
  click(user, "deck_loop_reloop@0");
  rest();
  // Failed once (in a whole-suite run, not again in eight runs alone beside busy loops):
  // the length button was still lit after OUT had left the loop, so the reloop changed nothing
  // there. The cause is not found yet; the check stands.
  EXPECT_TRUE(screenshotUntil(user, "8-reloop", changed("7-loop-left", "8-reloop", "deck_loop_4@0", 50), 5s))
      << "the loop plays again";
  click(user, "deck_loop_out@0");

  // The effect pad, on the PAD page: held in its corner, its cursor follows the pointer.
  page("_tab_deckA_pad", "9-pad");
  auto const [px0, py0] = centre("deck_padfx@0", user, 0.5, 0.5);
  auto const [px1, py1] = centre("deck_padfx@0", user, 0.95, 0.95);
  user.moveTo(px0, py0);
  std::this_thread::sleep_for(100ms);
  user.press(true);
  user.dragPart(px0, py0, px1, py1, 400ms, false, false);
  EXPECT_TRUE(screenshotUntil(user, "10-pad-held", changed("9-pad", "10-pad-held", "deck_padfx@0", 50), 5s))
      << "the pad's cursor moved";
  user.press(false);
  click(user, "deck_play_pause@0");

  // The crossfader's curve, on the mixer's MASTER page: deck A's fall point dragged right.
  page("_tab_mixer_master", "11-master");
  auto const& [cx, cy, cw, ch] = layout->controls.at("cfcurve");
  double const sx = static_cast<double>(user.canvasWidth()) / layout->width;
  double const sy = static_cast<double>(user.canvasHeight()) / layout->height;
  int const fallX = static_cast<int>((cx + 0.4 * cw) * sx), fallY = static_cast<int>((cy + 3) * sy);
  user.drag(fallX, fallY, fallX + static_cast<int>(0.2 * cw * sx), fallY, 500ms);
  rest();
  EXPECT_TRUE(screenshotUntil(user, "12-curve", changed("11-master", "12-curve", "cfcurve", 100), 5s))
      << "the curve is drawn as dragged";
  // The limiter, on the same page.
  click(user, "limiter");
  rest();
  EXPECT_TRUE(screenshotUntil(user, "13-limiter", changed("12-curve", "13-limiter", "limiter", 100), 5s))
      << "the limiter's switch is lit";

  // The sampler view: sampler 1's bank list puts the bank's sixth sample (the held C) on it,
  // its name shows, and its instant button plays the C.
  page("_tab_view_sampler", "14-sampler");
  click(user, "dropdown_sampler1");
  ASSERT_TRUE(user.waitForPopup()) << "the bank's list opens";
  for (int i = 0; i < 7; ++i) user.key(XK_Down);
  user.key(XK_Return);
  ASSERT_TRUE(user.waitFor([&] { return user.windows(true).empty(); })) << "the list closes";
  rest();
  EXPECT_TRUE(screenshotUntil(user, "15-bank", changed("14-sampler", "15-bank", "sampler1_name", 20), 5s))
      << "sampler 1 shows its new sample";
  auto const [ix, iy] = centre("sampler1_instant", user);
  user.moveTo(ix, iy);
  std::this_thread::sleep_for(100ms);
  user.press(true);
  std::this_thread::sleep_for(800ms);
  user.press(false);
  page("_tab_view_decks", "16-decks");

  // The lists' column view: the current list's column header shows over its rows.
  click(user, "_list_columns");
  rest();
  EXPECT_TRUE(screenshotUntil(user, "17-columns", [&] {
    auto const [lx0, ly0] = centre("playlist", user, 0.0, 0.0);
    auto const [lx1, ly1] = centre("playlist", user, 1.0, 0.0);
    return changedPixelsIn("16-decks", "17-columns", {lx0, ly0, lx1, ly1 + 12}, user) > 200;
  }, 5s)) << "the column header is drawn";

  // The library mode: the list takes most of the window, in columns, its track's row drawn
  // under the header; the DECKS tab brings the decks back.
  click(user, "_tab_view_library");
  ASSERT_TRUE(app->waitForLog("loading skin '" + testpaths::builtResources() + "/skins/velmorant1-library.xml'", 10s))
      << app->log();
  std::swap(layout, libraryLayout);
  std::this_thread::sleep_for(1500ms);
  rest();
  screenshot(user, "18-library");
  auto const& [lx, ly, lw, lh] = layout->controls.at("playlist");
  EXPECT_GE(lh, 16 * columnLine()) << "at least 15 rows under the column header";
  // The first row: light text on the dark list.
  int const rowTop = static_cast<int>((ly + columnLine()) * sy), rowBottom = static_cast<int>((ly + 2 * columnLine()) * sy);
  long light = 0;
  std::vector<uint8_t> const& shot = shots.at("18-library");
  for (int y = rowTop; y < rowBottom; ++y)
    for (int x = static_cast<int>(lx * sx); x < static_cast<int>((lx + lw) * sx); ++x) {
      size_t const at = (static_cast<size_t>(y + user.canvasTop()) * user.frameWidth() + x) * 4;
      if (at + 2 < shot.size() && shot[at] + shot[at + 1] + shot[at + 2] > 3 * 120) ++light;
    }
  EXPECT_GT(light, 30) << "the track's row is drawn under the header";
  click(user, "_tab_view_decks");
  ASSERT_TRUE(app->waitForLog("loading skin '" + testpaths::builtResources() + "/skins/velmorant1.xml'", 10s));
  std::swap(layout, libraryLayout);
  std::this_thread::sleep_for(1s);

  app->signal(SIGTERM);
  EXPECT_EQ(app->waitForExit(), 0) << app->log();
  std::string const settings = readFileText(data() + "/Settings/preferences.xml");
  EXPECT_TRUE(std::regex_search(settings, std::regex(R"re(name="Limiter" value="1")re"))) << "the limiter is on";
  std::smatch curve;
  ASSERT_TRUE(std::regex_search(settings, curve, std::regex(R"re(name="CrossfaderCurve" value="(\d+)")re")));
  EXPECT_GT(std::stoi(curve[1]), 55) << "the dragged curve starts later than the first (50)";
  EXPECT_TRUE(std::regex_search(settings, std::regex(R"re(name="UserInterfaceDisplayModeCurrentList" value="1")re")))
      << "the column view is kept";
  EXPECT_TRUE(std::regex_search(settings, std::regex(R"re(name="UserInterface" value="Velmorant 1")re")))
      << "back in the decks' layout";
  std::string const database = readFileText(data() + "/Database/database.xml");
  std::string const cue = trackAttributes(database, "E2E - Pages")["cue1"];
  ASSERT_FALSE(cue.empty()) << "cue 1 is kept with the track";
  EXPECT_NEAR(std::stod(cue), 4 * 22050.0, 441) << "four beats of 120 BPM in";
  // Two semitones up from 440 Hz; then the sampler's held C.
  Capture const master = readCapture((artefacts / "pages.wav").string());
  int const window = master.rate / 10;
  int shifted = 0, chord = 0;
  for (size_t at = 0; at + window <= master.left.size(); at += window) {
    float const* x = master.left.data() + at;
    double const up = goertzelDb(x, window, 493.88, master.rate);
    if (up > -40 && up > goertzelDb(x, window, 440.0, master.rate) + 20) ++shifted;
    double const c = goertzelDb(x, window, 261.63, master.rate);
    if (c > -40 && c > goertzelDb(x, window, 295.0, master.rate) + 10) ++chord;
  }
  EXPECT_GE(shifted, 10) << "the key-shifted tone played for a second or more";
  EXPECT_GE(chord, 4) << "the chosen sample played while its button was held";
}

INSTANTIATE_TEST_SUITE_P(NullDevice, VelmorantSkinPagesTest, ::testing::Values(Output::Null));

// VIDEO and the video window as a DJ meets them, through real X events. Stored on, the window
// is there at start and VIDEO is not; the window's close box (the window manager's close)
// brings VIDEO back; VIDEO opens the window again and hides itself; closed again, the window
// is stored off.
class VelmorantVideoWindowTest : public VelmorantWiringTest {
 protected:
  std::string artefactsName() const override { return "velmorant-e2e-video-window"; }
  void SetUp() override {
    VelmorantWiringTest::SetUp();
    writePreferences("\t<pref name=\"VideoEnabled\" value=\"1\" type=\"1\" />\n");
  }
};

TEST_P(VelmorantVideoWindowTest, ShownAtStartClosedByItsCloseBoxAndOpenedByVideo) {
  ASSERT_NO_FATAL_FAILURE(startApplication("video"));
  auto& app = session.app;
  XUser& user = *session.user;
  ASSERT_TRUE(user.waitForWindow("Video")) << "stored on, the video window is there at start";
  user.moveTo(0, 0);
  std::this_thread::sleep_for(500ms);
  screenshot(user, "1-window-at-start");

  user.closeWindow("Video");
  ASSERT_TRUE(user.waitFor([&] { return !user.hasWindow("Video"); })) << "the close box hides the window";
  auto const videoBack = [&] { return changedPixels("1-window-at-start", "2-closed", "enable_video", user) > 50; };
  screenshotUntil(user, "2-closed", videoBack, 5s);
  EXPECT_TRUE(videoBack()) << "VIDEO is shown again";

  click(user, "enable_video");
  ASSERT_TRUE(user.waitForWindow("Video")) << "VIDEO opens the video window";
  user.moveTo(0, 0);
  auto const videoGone = [&] { return changedPixels("1-window-at-start", "3-opened", "enable_video", user) == 0; };
  screenshotUntil(user, "3-opened", videoGone, 5s);
  EXPECT_TRUE(videoGone()) << "VIDEO hides while the window is on the screen";

  user.closeWindow("Video");
  ASSERT_TRUE(user.waitFor([&] { return !user.hasWindow("Video"); }));
  auto const backAgain = [&] { return changedPixels("2-closed", "4-closed-again", "enable_video", user) == 0; };
  screenshotUntil(user, "4-closed-again", backAgain, 5s);
  EXPECT_TRUE(backAgain()) << "VIDEO is back, unlit, as after the first close";
  app->signal(SIGTERM);
  EXPECT_EQ(app->waitForExit(), 0) << app->log();
  std::string const settings = readFileText(data() + "/Settings/preferences.xml");
  EXPECT_TRUE(std::regex_search(settings, std::regex(R"re(name="VideoEnabled" value="0")re")))
      << "the window closed is stored off";
}

INSTANTIATE_TEST_SUITE_P(NullDevice, VelmorantVideoWindowTest, ::testing::Values(Output::Null));

// The gallery `make screenshots` leaves in VELMORANT_SCREENSHOTS_DIR: the real application at
// start, with both decks playing and a loop set, with the browser's menu open, with the
// settings window and the tempo dialog over it, with deck and mixer pages, the sampler view and
// the library mode, and with the video window open. The screen is 1440 x 900; the skin's own
// 1280 x 800 are kept beside (the canvas alone). Skipped without that folder: it checks little
// and takes a while.
class VelmorantScreenshots : public VelmorantWiringTest {
 protected:
  std::string artefactsName() const override { return "velmorant-screenshots"; }

  void SetUp() override {
    char const* folder = std::getenv("VELMORANT_SCREENSHOTS_DIR");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "VELMORANT_SCREENSHOTS_DIR names no folder";
    gallery = folder;
    fs::create_directories(gallery);
    VelmorantWiringTest::SetUp();
    // Longer than the last 30 seconds in which a deck's waveform flashes its end warning, so
    // the pictures show each deck's own colour.
    // Tagged as most programs tag a WAV file, in its INFO list: the rows show the tags.
    WavTexts const a{"Mira and The Owls", "Glass Hearts Tonight", "Northern Lights", "Deep House"};
    WavTexts const b{"The Lanterns", "Harbour Lights (Extended Mix)", "Night Ferries", "Progressive Melodic Techno"};
    writeToneTrack(trackA, 440.0, 120.0, 90, {}, &a);
    writeToneTrack(trackB, 1000.0, 128.0, 90, {}, &b);
  }

  // The whole screen: what a dialog covers of the main window shows around it.
  void keep(XUser& user, std::string const& name) {
    int width = 0, height = 0;
    std::vector<uint8_t> const rgba = user.screenshotOfScreen(width, height);
    write(rgba, width, height, name);
  }
  // The skin alone, at its own size.
  void keepCanvas(XUser& user, std::string const& name) {
    write(user.screenshotOfCanvas(), user.canvasWidth(), user.canvasHeight(), name);
  }
  void write(std::vector<uint8_t> const& rgba, int width, int height, std::string const& name) {
    std::string const path = (gallery / (name + ".png")).string();
    EXPECT_TRUE(writePngFile(path, rgba, width, height)) << path;
    EXPECT_GT(colourCount(rgba), 16) << path;
    std::printf("screenshot: %s\n", path.c_str());
  }
  // The window `title` that a click on `control` opens, kept, then closed.
  void keepWindow(XUser& user, std::string const& control, std::string const& title, std::string const& name) {
    click(user, control);
    ASSERT_TRUE(user.waitFor([&] { return user.windowDrawn(title); })) << control << " opens " << title;
    keep(user, name);
    user.closeWindow(title);
    ASSERT_TRUE(user.waitFor([&] { return !user.hasWindow(title); }));
  }
  // Pages shown by their tabs, then kept with the pointer off every control.
  void keepPages(XUser& user, std::vector<std::string> const& tabs, std::string const& name) {
    for (std::string const& tab : tabs) {
      click(user, tab);
      std::this_thread::sleep_for(300ms);
    }
    user.moveTo(0, 0);
    std::this_thread::sleep_for(1200ms);
    keep(user, name);
    keepCanvas(user, name + "-1280x800");
  }

  fs::path gallery;
};

TEST_P(VelmorantScreenshots, StartTwoDecksBrowserMenuSettingsTempoPagesSamplerLibraryAndVideo) {
  ASSERT_NO_FATAL_FAILURE(startApplication("screenshots"));
  auto& app = session.app;
  XUser& user = *session.user;
  user.moveTo(0, 0);
  EXPECT_TRUE(stillControls(user, {"playlist", "deck_titlename@0", "deck_titlename@1"}));
  keep(user, "1-start");
  screenshot(user, "1-start");

  size_t const beforeLoads = app->log().size();
  dropOnList(user, {trackA, trackB});
  ASSERT_TRUE(app->waitForLog("dropped on app", 10s)) << app->log();
  ASSERT_TRUE(rowChanged(user, "1-start", "1-listed", 1, columnLine(), columnLine())) << "the dropped tracks are listed";
  for (int deck : {0, 1}) {
    auto const row = rowCentre(user, deck, columnLine(), columnLine());
    user.click(row.first, row.second);
    click(user, "deck_load@" + std::to_string(deck));
  }
  // Both analysed: the tempos, waveforms and overviews are there.
  ASSERT_TRUE(user.waitFor([&] {
    std::string const log = app->log();
    size_t const first = log.find("autoGain", beforeLoads);
    return first != std::string::npos && log.find("autoGain", first + 1) != std::string::npos;
  }, 20s)) << app->log();
  click(user, "deck_play_pause@0");
  click(user, "deck_play_pause@1");
  // The decks play two seconds into their tracks before the loop is set.
  std::this_thread::sleep_for(2s);
  click(user, "deck_loop_4@0");
  // Deck A's filter half way down its travel shows its corner, deck B's at the end of its
  // travel, where the mix is dry, OFF.
  for (auto [key, pixels] : {std::pair{"deck_cutoff_filter@0", 30}, std::pair{"deck_cutoff_filter@1", 400}}) {
    auto const [x, y] = centre(key, user);
    user.drag(x, y, x, y + pixels, 400ms);
  }
  // Off every control, so that no hint covers the decks.
  user.moveTo(0, 0);
  screenshotSettled(user, "2-decks", "deck_loop_4@0", [] { return true; }, 10s);
  keep(user, "2-two-decks-playing");
  keepCanvas(user, "2-two-decks-playing-1280x800");

  auto const& [bx, by, bw, bh] = layout->controls.at("browser");
  std::pair<int, int> const libraryLine = centre("browser", user, 0.5, (22.0 + 11) / bh);
  user.rightClick(libraryLine.first, libraryLine.second);
  ASSERT_TRUE(user.waitFor([&] { return user.popupDrawn(); })) << "the browser's menu opens";
  keep(user, "3-browser-menu");
  user.key(XK_Escape);
  ASSERT_TRUE(user.waitFor([&] { return user.windows(true).empty(); })) << "the menu closes";

  ASSERT_NO_FATAL_FAILURE(keepWindow(user, "cfg", "Settings", "4-settings"));
  ASSERT_NO_FATAL_FAILURE(keepWindow(user, "deck_bpm@0", "BPM", "5-tempo"));
  // VIDEO opens the video window and hides itself while the window is on the screen.
  ASSERT_NO_FATAL_FAILURE(keepWindow(user, "enable_video", "Video", "10-video-window"));

  // Deck A's cue points, deck B's effect pad, the mixer's master page; then deck A's loops and
  // deck B's beat jump and key shift, with the mixer's video page.
  keepPages(user, {"_tab_deckA_cues", "_tab_deckB_pad", "_tab_mixer_master"}, "6-cues-pad-master");
  keepPages(user, {"_tab_deckA_loops", "_tab_deckB_more", "_tab_mixer_video"}, "7-loops-more-video");
  keepPages(user, {"_tab_deckA_fx", "_tab_deckB_fx", "_tab_mixer_mix", "_tab_view_sampler"}, "8-sampler");
  // The library mode: a layout of its own, the lists in columns over most of the window.
  click(user, "_tab_view_library");
  ASSERT_TRUE(app->waitForLog("velmorant1-library.xml", 10s)) << app->log();
  std::this_thread::sleep_for(1500ms);
  keepPages(user, {}, "9-library");

  app->signal(SIGTERM);
  EXPECT_EQ(app->waitForExit(), 0) << app->log();
}

INSTANTIATE_TEST_SUITE_P(NullDevice, VelmorantScreenshots, ::testing::Values(Output::Null));

// A save that fails after start-up reaches the user in the notice window. Root ignores a
// folder's permissions, so there a directory in the file's place makes the save fail too.
TEST_P(VelmorantWiringTest, AFailedSettingsSaveIsShownInTheNoticeWindow) {
  ASSERT_NO_FATAL_FAILURE(startApplication("failed-save"));
  auto& app = session.app;
  XUser& user = *session.user;

  std::string const settings = data() + "/Settings";
  fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_exec);
  if (geteuid() == 0) {
    fs::remove(settings + "/preferences.xml");
    fs::create_directories(settings + "/preferences.xml/in-the-way");
  }
  click(user, "deck_key_lock@0");  // a change to save
  click(user, "cfg");
  ASSERT_TRUE(user.waitForWindow("Settings"));
  user.closeWindow("Settings");  // closing the settings saves them
  EXPECT_TRUE(user.waitForWindow("Velmorant notice")) << app->log();
  EXPECT_TRUE(app->waitForLog("notice shown: The settings could not be saved", 5s)) << app->log();
  screenshot(user, "notice");
  user.closeWindow("Velmorant notice");
  EXPECT_TRUE(user.waitFor([&] { return !user.hasWindow("Velmorant notice"); })) << "the user closes it";

  app->signal(SIGTERM);
  EXPECT_EQ(app->waitForExit(), 0) << app->log();
  fs::permissions(settings, fs::perms::owner_all);
}

// The library as the DJ leaves it: what survives a kill, two starts on one library, a save
// that cannot be written.
class VelmorantLibraryTest : public VelmorantWiringTest {
 protected:
  std::string artefactsName() const override { return "velmorant-e2e-library"; }
};

// What a DJ did is on disk a second later, however the process ends then: killed (kill -9) one
// second after a list is made, and again one second after a hot cue is set while the track
// plays; the file the next start reads holds both.
TEST_P(VelmorantLibraryTest, AListAndAHotCueSurviveAKillASecondLater) {
  ASSERT_NO_FATAL_FAILURE(startApplication("killed-after-list"));
  {
    auto& app = session.app;
    XUser& user = *session.user;
    auto const& [bx, by, bw, bh] = layout->controls.at("browser");
    size_t const mark = app->log().size();
    chooseFromMenu(user, centre("browser", user, 0.5, (22.0 + 11) / bh), 1);
    ASSERT_TRUE(waitForLogAfter(*app, mark, "dialog text 'New playlist'")) << app->log().substr(mark);
    std::this_thread::sleep_for(1s);
    app->signal(SIGKILL);
    EXPECT_EQ(app->waitForExit(), -2);
  }
  std::regex const newList(R"re(<list [^>]*name="Playlist 1")re");
  EXPECT_TRUE(std::regex_search(readFileText(data() + "/Database/database.xml"), newList)) << "the list made";

  ASSERT_NO_FATAL_FAILURE(startApplication("killed-after-cue"));
  {
    auto& app = session.app;
    XUser& user = *session.user;
    dropOnList(user, {trackA});
    ASSERT_TRUE(app->waitForLog("dropped on app", 10s)) << app->log();
    std::this_thread::sleep_for(1s);
    auto const row = rowCentre(user, 0, columnLine(), columnLine());
    user.click(row.first, row.second);
    click(user, "deck_load@0");
    click(user, "deck_play_pause@0");
    ASSERT_TRUE(app->waitForLog("OpenSource track stream=0", 10s)) << app->log();
    std::this_thread::sleep_for(1500ms);  // the cue goes where the track plays, past its start
    click(user, "deck_cuepos_1@0");
    std::this_thread::sleep_for(1s);
    app->signal(SIGKILL);
    EXPECT_EQ(app->waitForExit(), -2);
  }
  std::string const database = readFileText(data() + "/Database/database.xml");
  std::string const cue = trackAttributes(database, "E2E - Tone A440")["cue1"];
  EXPECT_GT(std::atoi(cue.c_str()), 44100) << "the hot cue set a second before the kill: " << database;
  EXPECT_TRUE(std::regex_search(database, newList)) << "the list is still there";
}

// Two starts on one library: the second says so and ends without writing anything; the first
// goes on and loses nothing of what it adds before or after. A start after one that was killed
// is not blocked by anything the killed one left.
TEST_P(VelmorantLibraryTest, ASecondStartOnTheSameLibraryRefusesAndTheFirstLosesNothing) {
  ASSERT_TRUE(server.started());
  Session first = startAndLook(server, "first-of-two");
  ASSERT_FALSE(HasFailure());
  dropOnList(*first.user, {trackA});
  ASSERT_TRUE(first.app->waitForLog("dropped on app", 10s)) << first.app->log();
  std::this_thread::sleep_for(1s);

  auto second = start(server, "second-of-two");
  EXPECT_NE(second->waitForExit(), 0) << second->log();
  std::string const refused = second->log();
  EXPECT_NE(refused.find("dialog message 'Velmorant': 'Velmorant is already running with this library"),
            std::string::npos)
      << refused;
  EXPECT_NE(refused.find("is in use by another Velmorant (process " + std::to_string(first.app->pid()) + ")"),
            std::string::npos)
      << refused;
  EXPECT_EQ(refused.find("initApp"), std::string::npos) << "it ends before its window";

  size_t const mark = first.app->log().size();
  dropOnList(*first.user, {trackB});
  ASSERT_TRUE(waitForLogAfter(*first.app, mark, "dropped on app")) << first.app->log();
  std::this_thread::sleep_for(1s);
  first.app->signal(SIGTERM);
  EXPECT_EQ(first.app->waitForExit(), 0) << first.app->log();
  std::string const database = readFileText(data() + "/Database/database.xml");
  EXPECT_FALSE(trackAttributes(database, "E2E - Tone A440").empty()) << "added before the second start";
  EXPECT_FALSE(trackAttributes(database, "E2E - Tone B1000").empty()) << "added after it";

  Session killed = startAndLook(server, "killed");
  killed.app->signal(SIGKILL);
  EXPECT_EQ(killed.app->waitForExit(), -2);
  Session after = startAndLook(server, "after-the-kill");
  after.app->signal(SIGTERM);
  EXPECT_EQ(after.app->waitForExit(), 0) << after.app->log();
}

// The library cannot be written while the application runs (a read-only folder; for root,
// which ignores permissions, a folder in the file's place): the user is told in the window at
// once, the track added stays in memory, and it is saved as soon as the file can be written.
TEST_P(VelmorantLibraryTest, AFailedLibrarySaveIsShownAtOnceAndTheChangeIsKept) {
  ASSERT_NO_FATAL_FAILURE(startApplication("library-read-only"));
  auto& app = session.app;
  XUser& user = *session.user;
  std::string const folder = data() + "/Database";
  std::string const file = folder + "/database.xml";
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  if (geteuid() == 0) {
    fs::remove(file);
    fs::create_directories(file + "/in-the-way");
  }
  dropOnList(user, {trackA});
  ASSERT_TRUE(app->waitForLog("dropped on app", 10s)) << app->log();
  EXPECT_TRUE(user.waitForWindow("Velmorant notice")) << app->log();
  EXPECT_TRUE(app->waitForLog("notice shown: The library could not be saved to '" + file + "'", 5s)) << app->log();
  screenshot(user, "library-not-saved");
  user.closeWindow("Velmorant notice");
  EXPECT_TRUE(user.waitFor([&] { return !user.hasWindow("Velmorant notice"); }));

  fs::permissions(folder, fs::perms::owner_all);
  if (geteuid() == 0) fs::remove_all(file);
  EXPECT_TRUE(app->waitForLog("notice shown: The library is saved again", 20s)) << app->log();
  EXPECT_FALSE(trackAttributes(readFileText(file), "E2E - Tone A440").empty()) << "the track added meanwhile";
  app->signal(SIGTERM);
  EXPECT_EQ(app->waitForExit(), 0) << app->log();
}

INSTANTIATE_TEST_SUITE_P(NullDevice, VelmorantLibraryTest, ::testing::Values(Output::Null));

// A zip archive of stored (uncompressed) entries, as a karaoke archive comes.
void writeStoredZip(std::string const& path, std::vector<std::pair<std::string, std::string>> const& entries) {
  std::string out, directory;
  auto le = [](std::string& to, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) to.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  for (auto const& [name, data] : entries) {
    uint32_t const crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<Bytef const*>(data.data()), static_cast<uInt>(data.size())));
    uint32_t const offset = static_cast<uint32_t>(out.size());
    auto common = [&](std::string& to) {
      le(to, 20, 2), le(to, 0, 2), le(to, 0, 2), le(to, 0, 2), le(to, 0x21, 2);  // version, flags, stored, time, date
      le(to, crc, 4), le(to, static_cast<uint32_t>(data.size()), 4), le(to, static_cast<uint32_t>(data.size()), 4);
      le(to, static_cast<uint32_t>(name.size()), 2), le(to, 0, 2);
    };
    le(out, 0x04034b50, 4);
    common(out);
    out += name + data;
    le(directory, 0x02014b50, 4), le(directory, 20, 2);
    common(directory);
    le(directory, 0, 2), le(directory, 0, 2), le(directory, 0, 2), le(directory, 0, 4), le(directory, offset, 4);
    directory += name;
  }
  uint32_t const at = static_cast<uint32_t>(out.size());
  out += directory;
  le(out, 0x06054b50, 4), le(out, 0, 2), le(out, 0, 2);
  le(out, static_cast<uint32_t>(entries.size()), 2), le(out, static_cast<uint32_t>(entries.size()), 2);
  le(out, static_cast<uint32_t>(directory.size()), 4), le(out, at, 4), le(out, 0, 2);
  std::ofstream(path, std::ios::binary) << out;
}

// Closing with video on both decks while the video window is hidden, as it starts, and after a
// karaoke archive whose sound is damaged replaced one of them: no deck's video close waits on a
// render pass that is not drawing (each used to wait two seconds for it).
class VelmorantVideoCloseTest : public VelmorantWiringTest {
 protected:
  std::string artefactsName() const override { return "velmorant-e2e-video-close"; }
};

TEST_P(VelmorantVideoCloseTest, NoVideoCloseWaitsOnARenderPassThatIsNotDrawing) {
  std::string const clipA = dir.file("E2E - Clip A.mp4");
  std::string const clipB = dir.file("E2E - Clip B.mp4");
  videofixtures::ClipSpec spec;
  spec.seconds = 8.0;
  ASSERT_TRUE(videofixtures::writeClip(clipA, spec));
  ASSERT_TRUE(videofixtures::writeClip(clipB, spec));
  std::string const graphics = dir.file("song.cdg");
  std::vector<videofixtures::CdgPacket> packets(300 * 30, videofixtures::cdg::nothing());
  packets[0] = videofixtures::cdg::memoryPreset(1);
  videofixtures::writeCdg(graphics, packets);
  std::string const karaoke = dir.file("E2E - Karaoke.zip");
  writeStoredZip(karaoke, {{"song.cdg", readFileText(graphics)}, {"song.mp3", std::string(20000, '\x5a')}});

  ASSERT_NO_FATAL_FAILURE(startApplication("video-close"));
  auto& app = session.app;
  XUser& user = *session.user;
  dropOnList(user, {clipA, clipB, karaoke});
  ASSERT_TRUE(app->waitForLog("dropped on app", 10s)) << app->log();
  std::this_thread::sleep_for(1500ms);
  auto loadRow = [&](int row, int deck) {
    auto const at = rowCentre(user, row, columnLine(), columnLine());
    user.click(at.first, at.second);
    click(user, "deck_load@" + std::to_string(deck));
  };
  auto opened = [&](std::string const& name) {
    return waitForLogAfter(*app, 0, " *|* requesting loading track '" + name) &&
           waitForLogAfter(*app, app->log().find(" *|* requesting loading track '" + name), "OpenSource track stream=0");
  };
  loadRow(0, 0);
  ASSERT_TRUE(opened(clipA)) << app->log();
  loadRow(1, 1);
  ASSERT_TRUE(opened(clipB)) << app->log();
  std::this_thread::sleep_for(1s);
  loadRow(2, 1);
  ASSERT_TRUE(opened(karaoke)) << app->log();
  std::this_thread::sleep_for(1s);

  app->signal(SIGTERM);
  EXPECT_EQ(app->waitForExit(), 0) << app->log();
  std::string const log = app->log();
  EXPECT_NE(log.find(kShutDown), std::string::npos) << log;
  EXPECT_EQ(log.find("did not take the"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(NullDevice, VelmorantVideoCloseTest, ::testing::Values(Output::Null));

class VelmorantCloseTest : public VelmorantWiringTest {
 protected:
  std::string artefactsName() const override { return "velmorant-e2e-close"; }
};

// The close a DJ makes: the window's close button, "Quit Velmorant now?" answered yes. The
// window leaves the screen on the answer, before the render thread's last pass and the saves,
// and what the DJ changed is still all on disk when the process has ended.
TEST_P(VelmorantCloseTest, TheCloseButtonsYesTakesTheWindowAwayFirstAndLosesNothing) {
  ASSERT_NO_FATAL_FAILURE(startApplication("close-button"));
  auto& app = session.app;
  XUser& user = *session.user;
  dropOnList(user, {trackA});
  ASSERT_TRUE(app->waitForLog("dropped on app", 10s)) << app->log();
  click(user, "deck_key_lock@0");

  user.closeWindow("Velmorant");
  EXPECT_TRUE(user.waitFor([&] { return !user.hasWindow("Velmorant"); }, 60s)) << "the window leaves the screen";
  EXPECT_EQ(app->waitForExit(), 0) << app->log();
  std::string const log = app->log();
  std::vector<std::string> const order = {"'Quit Velmorant now?' answered yes", "main window hidden: closing",
                                          "saving DB start", "render thread stopped", "deinitApp", kShutDown};
  size_t at = 0;
  for (std::string const& line : order) {
    size_t const found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" after the lines before it:\n" << log;
    at = found;
  }
  EXPECT_FALSE(trackAttributes(readFileText(data() + "/Database/database.xml"), "E2E - Tone A440").empty())
      << "the dropped track is in the library";
  EXPECT_TRUE(std::regex_search(readFileText(data() + "/Settings/preferences.xml"),
                                std::regex(R"re(name="KeyLockA" value="0")re")))
      << "deck A's key lock is stored off";
  EXPECT_EQ(unparsableXmlFiles(data()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(NullDevice, VelmorantCloseTest, ::testing::Values(Output::Null));

// A first start that raises a notice (a damaged settings file) shows the notice alone: the
// empty library's add dialog, which would cover it and keep its OK from the user, follows
// once the user has closed it.
TEST_P(VelmorantWiringTest, TheFirstStartsNoticeIsReadBeforeTheAddDialogCoversIt) {
  writeFileText(data() + "/Settings/preferences.xml", "<preferences version=\"100\">\n<pref name=\"x\" value=\"1");
  ASSERT_NO_FATAL_FAILURE(startApplication("notice-first"));
  auto& app = session.app;
  XUser& user = *session.user;
  ASSERT_TRUE(user.waitForWindow("Velmorant notice")) << app->log();
  EXPECT_TRUE(app->waitForLog("notice shown: The preferences file", 5s)) << app->log();
  // The start-up's look at the library, which asks for the add dialog at once when it is empty.
  EXPECT_TRUE(app->waitForLog("sample bank:", 10s)) << app->log();
  screenshot(user, "notice-alone");
  EXPECT_EQ(app->log().find("FAddDialog param=0, tag=100"), std::string::npos) << "nothing covers the notice";
  user.closeWindow("Velmorant notice");
  EXPECT_TRUE(app->waitForLog("FAddDialog param=0, tag=100", 5s)) << "then the add dialog";
  EXPECT_LT(app->log().find("notice shown: The preferences file"), app->log().find("FAddDialog param=0, tag=100"));

  app->signal(SIGTERM);
  EXPECT_EQ(app->waitForExit(), 0) << app->log();
}

// The JACK server dies while a deck plays and comes back: the application notices the loss
// once, tells the user, and plays on the server again within a few seconds, without a restart.
class VelmorantDeviceLossTest : public VelmorantEndToEndTest {
 protected:
  std::string artefactsName() const override { return "velmorant-e2e-device-loss"; }
};

TEST_P(VelmorantDeviceLossTest, ALostJackServerIsToldAndPlayedOnAgainWhenItIsBack) {
  XvfbServer server(1280, 1024);
  ASSERT_TRUE(server.started());
  jack = std::make_unique<JackServer>("velmorant-loss", 48000);
  if (!jack->started()) GTEST_SKIP() << "jackd is not installed";
  ASSERT_TRUE(jack->waitReady());
  std::string const longTone = dir.file("E2E - Long A440.wav");
  writeToneTrack(longTone, 440.0, 120.0, 60);
  auto [app, seen] = startAndLook(server, "device-loss");
  ASSERT_FALSE(HasFailure());
  XUser& user = *seen;
  screenshot(user, "0-empty");
  dropOnList(user, {longTone});
  ASSERT_TRUE(app->waitForLog("dropped on app", 10s)) << app->log();
  ASSERT_TRUE(rowChanged(user, "0-empty", "0-listed", 0)) << "the dropped track is listed";
  playFirstRowOnDeckA(user);
  // Deck A plays a while on the server before it dies.
  std::this_thread::sleep_for(1500ms);

  jack->crash();
  EXPECT_TRUE(app->waitForLog("went away", 10s)) << "the loss is noticed: " << app->log();
  // The server stays away a second, as a restarted one does.
  std::this_thread::sleep_for(1s);
  jack->startAgain();
  ASSERT_TRUE(jack->waitReady());
  ASSERT_TRUE(app->waitForLog("is back: playing on it again", 10s)) << app->log();
  std::string const heard = (artefacts / "after-the-loss.wav").string();
  JackPortRecorder recorder(jack->name(), kLeftOut, kRightOut, 3);
  ASSERT_TRUE(recorder.waitForEnd(10s, heard)) << "the recording of the master ended: " << recorder.describe();
  Capture const master = readCapture(heard);
  ASSERT_GT(master.left.size(), static_cast<size_t>(master.rate)) << heard;
  int const window = master.rate / 2;
  double const level = goertzelDb(master.left.data() + master.left.size() / 2 - window / 2, window, 440.0, master.rate);
  EXPECT_GT(level, -40.0) << "deck A is heard on the server again";

  std::string const log = app->log();
  size_t lost = 0;
  for (size_t at = log.find("went away"); at != std::string::npos; at = log.find("went away", at + 1)) ++lost;
  EXPECT_EQ(lost, 1u) << "the loss is logged once";
  EXPECT_NE(log.find("notice shown: The audio device"), std::string::npos) << "the user is told";
  app->signal(SIGTERM);
  EXPECT_EQ(app->waitForExit(), 0) << app->log();
}

INSTANTIATE_TEST_SUITE_P(Jack, VelmorantDeviceLossTest, ::testing::Values(Output::Jack));

}  // namespace
