// The real application, started in a process of its own under an X server of the test's own
// with a temporary home and the null audio device: what a first run creates, what a close by
// signal saves, what a refused or damaged start leaves alone.
#include "main_dj/QVApplication.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "tests/main_dj/ApplicationProcess.h"
#include "tests/support/SkinFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"
#include "tests/support/XTopLevelWindow.h"

namespace fs = std::filesystem;

namespace {

constexpr char kStarted[] = "dbg13 (init finished ok)";
constexpr char kFirstFrame[] = "first frame with the tick";
constexpr char kShutDown[] = "UninitializeApplication finished ok";
constexpr char kMediaLibraryLoaded[] = "media library loaded";
// Half the smallest skin picture a display of 900 x 600 takes.
constexpr long kSkinPixels = 896L * 560 / 2;

// The build's resources with a plain skin of the default skin's name in place of it, carrying
// `rootAttributes` (a script) on its root.
std::string resourcesWithPlainSkin(TempDir const& dir, std::string const& rootAttributes = "") {
  fs::path const built(testpaths::builtResources());
  fs::path const resources = dir.path() / "resources";
  fs::create_directories(resources / "skins");
  for (auto const& entry : fs::directory_iterator(built))
    if (entry.path().filename() != "skins") fs::create_directory_symlink(entry.path(), resources / entry.path().filename());
  writeFileText((resources / "skins" / "velmorant1.xml").string(),
                "<skin targetversion=\"3\" skinname=\"Velmorant 1\" screenwidth=\"896\" screenheight=\"560\" " +
                rootAttributes + ">\n"
                "<aspectratios_supported><aspectratio_supported name=\"wide\" aspectratio=\"1.6\">"
                "<image name=\"velmorant1.png\" resolutionx=\"896\" resolutiony=\"560\"/>"
                "</aspectratio_supported></aspectratios_supported>\n<window action=\"main\">"
                "<image action=\"_back\" posx=\"0\" posy=\"0\" upx=\"0\" upy=\"0\" width=\"896\" height=\"560\"/></window>\n</skin>\n");
  writeSkinPng((resources / "skins" / "velmorant1.png").string(), 896, 560);
  return resources.string();
}

// The default skin of the build when it is there; until then a plain one of the same name,
// so that the window has something to draw.
std::string resourcesWithSkin(TempDir const& dir) {
  fs::path const built(testpaths::builtResources());
  if (fs::exists(built / "skins" / "Velmorant 1")) return built.string();
  return resourcesWithPlainSkin(dir);
}

// Each marker is a whole log message, found after the one before it.
bool inOrder(std::string const& log, std::vector<std::string> const& markers) {
  size_t at = 0;
  for (std::string const& marker : markers) {
    at = log.find("-- jvr: " + marker + "\n", at);
    if (at == std::string::npos) {
      ADD_FAILURE() << "missing or out of order: " << marker;
      return false;
    }
  }
  return true;
}

class StrundelAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home());
    resources = resourcesWithSkin(dir);
  }

  std::string home() const { return dir.file("home"); }
  std::string data() const { return home() + "/.local/share/Velmorant"; }
  std::string nextLog() { return dir.file("log" + std::to_string(++runs) + ".txt"); }

  std::unique_ptr<ApplicationProcess> start(XvfbServer const& server, std::map<std::string, std::string> env = {},
                                            std::vector<std::string> const& args = {}) {
    env.emplace("VELMORANT_RESOURCES_DIR", resources);
    return std::make_unique<ApplicationProcess>(server, home(), nextLog(), env, args);
  }

  // Starts, waits until the application is in use, closes it with `signal`; the exit status.
  int runOnce(XvfbServer const& server, int signal = SIGTERM, std::map<std::string, std::string> env = {}) {
    auto app = start(server, std::move(env));
    EXPECT_TRUE(app->waitForLog(kFirstFrame)) << app->log();
    app->signal(signal);
    int const status = app->waitForExit();
    lastLog = app->log();
    return status;
  }

  TempDir dir;
  std::string resources;
  std::string lastLog;
  int runs = 0;
};

struct SignalCase {
  int signal;
  bool twice;
};

class StrundelAppSignalTest : public StrundelAppTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(StrundelAppSignalTest, FirstRunSeedsTheDataFolderDrawsAndSavesEverythingOnASignal) {
  XvfbServer server(1440, 900);
  ASSERT_TRUE(server.started());
  auto app = start(server);
  ASSERT_TRUE(app->waitForLog(kStarted)) << app->log();
  ASSERT_TRUE(app->waitForLog(kFirstFrame)) << app->log();
  ASSERT_TRUE(app->waitForLog(kMediaLibraryLoaded)) << app->log();

  for (char const* folder : {"Database", "Settings", "Samples", "DemoSongs"})
    EXPECT_TRUE(fs::is_directory(data() + "/" + folder)) << folder;
  for (char const* folder : {"Skins", "Controllers", "Effects"}) EXPECT_FALSE(fs::exists(data() + "/" + folder)) << folder;
  EXPECT_TRUE(fs::exists(data() + "/Samples/sampler.xml"));
  EXPECT_FALSE(fs::is_empty(data() + "/DemoSongs"));
  EXPECT_TRUE(fs::exists(data() + "/Settings/language.xml")) << "the active language is the user's copy";
  EXPECT_FALSE(fs::exists(home() + "/Documents")) << "no Documents folder is made";

  // The skin is on screen: a good part of the display is not black.
  long lit = 0;
  for (int tries = 0; tries < 100 && lit < kSkinPixels; ++tries) {
    lit = server.litPixels();
    if (lit < kSkinPixels) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GE(lit, kSkinPixels) << app->log();

  app->signal(GetParam().signal);
  if (GetParam().twice) app->signal(GetParam().signal);
  EXPECT_EQ(app->waitForExit(), 0) << app->log();
  std::string const log = app->log();
  EXPECT_NE(log.find(kShutDown), std::string::npos) << log;
  EXPECT_EQ(log.find("force closing window"), log.rfind("force closing window")) << "one shutdown only";
  EXPECT_NE(log.find("saving DB start"), std::string::npos);
  EXPECT_TRUE(fs::exists(data() + "/Database/database.xml"));
  EXPECT_TRUE(fs::exists(data() + "/Settings/preferences.xml"));
  EXPECT_EQ(unparsableXmlFiles(data()), std::vector<std::string>{});
  EXPECT_TRUE(inOrder(log, {"initApp", "dbg1", "dbg11", "dbg12", "dbg2", "dbg3", "dbg5", "dbg5-1", "dbg5-2",
                            "dbg5-3", "dbg6", "dbg7", "dbg8", "dbg9", "dbg10", "dbg12", kStarted, kFirstFrame,
                            "saving DB start", "deinitApp", kShutDown, "deinitApp (after 'UninitializeApplication')",
                            "StrundelApp::OnExit"}))
      << log;
  // The media library is not linked: it is loaded once the window is in use, not before.
  EXPECT_LT(log.find("-- jvr: " + std::string(kFirstFrame) + "\n"), log.find(kMediaLibraryLoaded)) << log;
  // The first frame is the render thread's: it may come before the main thread's next line.
  EXPECT_TRUE(inOrder(log, {kStarted, "initApp (after 'InitializeApplication')", "saving DB start"})) << log;
}

INSTANTIATE_TEST_SUITE_P(Signals, StrundelAppSignalTest,
                         ::testing::Values(SignalCase{SIGTERM, false}, SignalCase{SIGINT, true},
                                           SignalCase{SIGHUP, false}),
                         [](auto const& info) {
                           return std::string(strsignal(info.param.signal)).substr(0, 4) +
                                  (info.param.twice ? "Twice" : "Once");
                         });

// A library large enough that its save takes a while, written by threads of its own at close:
// the process ends only once the file holds every track. The file given has no lists; the one
// saved has the application's own, so an old file left in place would show.
TEST_F(StrundelAppTest, ALargeLibraryIsSavedWholeOnASignal) {
  constexpr int kTracks = 20000;
  std::string const file = data() + "/Database/database.xml";
  {
    fs::create_directories(data() + "/Database");
    QVDatabase db;
    db.stopAsyncOps();
    for (int i = 0; i < kTracks; ++i) {
      TQVDatabaseTrack t;
      t.tag(TagFieldTypes::fnam) = QVString::fromUtf8("/music/" + std::to_string(i) + ".mp3");
      t.tag(TagFieldTypes::titl) = QVString::fromUtf8("Title " + std::to_string(i) + " & <more>");
      db.addOrUpdate(&t);
    }
    ASSERT_TRUE(db.save(QVString::fromUtf8(file), false));
    ASSERT_EQ(readFileText(file).find("<lists>"), std::string::npos);
  }
  XvfbServer server(1440, 900);
  ASSERT_TRUE(server.started());
  ASSERT_EQ(runOnce(server), 0) << lastLog;
  EXPECT_TRUE(inOrder(lastLog, {"saving DB start", "db written OK", kShutDown})) << "the shutdown waits for the save";
  EXPECT_EQ(lastLog.find("abandoned"), std::string::npos) << lastLog;

  QVDatabase reread;
  reread.stopAsyncOps();
  struct Rows {
    static QVList* keep(QVString const& name, int type, int subtype, void* self) {
      auto* lists = static_cast<std::vector<std::unique_ptr<QVList>>*>(self);
      lists->emplace_back(QVList::create(name, false, type, subtype));
      return lists->back().get();
    }
  };
  std::vector<std::unique_ptr<QVList>> lists;
  ASSERT_TRUE(reread.load(QVString::fromUtf8(file), &Rows::keep, &lists)) << "the file is whole";
  EXPECT_GE(reread.getTrackCount(), kTracks);
  TQVDatabaseTrack last;
  ASSERT_TRUE(reread.getTrackIdData(kTracks - 1, &last));
  EXPECT_EQ(last.tag(TagFieldTypes::titl).toStdString(), "Title " + std::to_string(kTracks - 1) + " & <more>");
  EXPECT_FALSE(lists.empty()) << "the file is the one the application saved";
  for (auto& list : lists) QVList::removeList(list.get());
}

// A start that changes nothing in the library leaves its file alone at close: not rewritten
// (same inode, same time of change), and the close does not wait for a save.
TEST_F(StrundelAppTest, AnUnchangedLibraryIsNotWrittenAgainAtClose) {
  XvfbServer server(1440, 900);
  ASSERT_TRUE(server.started());
  std::string const file = data() + "/Database/database.xml";
  ASSERT_EQ(runOnce(server), 0) << lastLog;
  struct stat first {};
  ASSERT_EQ(::stat(file.c_str(), &first), 0) << "the first close writes the application's lists";
  ASSERT_EQ(runOnce(server), 0) << lastLog;
  struct stat second {};
  ASSERT_EQ(::stat(file.c_str(), &second), 0);
  EXPECT_EQ(second.st_ino, first.st_ino);
  EXPECT_EQ(second.st_mtim.tv_sec, first.st_mtim.tv_sec);
  EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
  EXPECT_NE(lastLog.find("the library is unchanged since it was last read or saved"), std::string::npos) << lastLog;
}

TEST_F(StrundelAppTest, ASecondStartClosedAtOnceLeavesEveryFileAsItWas) {
  XvfbServer server(1440, 900);
  ASSERT_TRUE(server.started());
  ASSERT_EQ(runOnce(server), 0) << lastLog;
  auto const before = filesUnder(data());
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(runOnce(server), 0) << lastLog;
  EXPECT_EQ(lastLog.find("copying samples"), std::string::npos) << "nothing is seeded twice";
  auto const after = filesUnder(data());
  ASSERT_EQ(after.size(), before.size());
  for (auto const& [path, bytes] : before) EXPECT_EQ(after.at(path), bytes) << path;
}

// A termination signal while the first run's add dialog waits for an answer: the dialog ends
// as cancelled and the application closes as it should (closing under the dialog's own loop
// destroyed the dialog beneath it and aborted the process).
TEST_F(StrundelAppTest, ASignalWhileADialogWaitsEndsItAndClosesCleanly) {
  XvfbServer server(1440, 900);
  ASSERT_TRUE(server.started());
  auto app = start(server, {{"VELMORANT_ANSWER_DIALOGS", ""}});
  ASSERT_TRUE(app->waitForLog("FAddDialog")) << app->log();
  // Modal from here on: the close the signal posts to the main thread is taken by its loop.
  ASSERT_TRUE(app->waitForLog("modal dialog shown")) << app->log();
  app->signal(SIGTERM);
  EXPECT_EQ(app->waitForExit(), 0) << app->log();
  EXPECT_NE(app->log().find("UninitializeApplication finished ok"), std::string::npos) << app->log();
}

// A user at the test's X server: keys typed through XTest to the window that has the focus,
// and the dialogs on the screen counted.
class XKeyboard {
 public:
  explicit XKeyboard(std::string const& display) : x_(XOpenDisplay(display.c_str())) {
    // Windows come and go while the tree is read: one gone meanwhile is no error of the test's.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XKeyboard() {
    if (x_ != nullptr) XCloseDisplay(x_);
  }
  bool open() const { return x_ != nullptr; }
  Display* display() const { return x_; }

  void key(KeySym sym, KeySym modifier = NoSymbol) {
    if (modifier != NoSymbol) XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, modifier), True, 0);
    KeyCode const code = XKeysymToKeycode(x_, sym);
    XTestFakeKeyEvent(x_, code, True, 0);
    XTestFakeKeyEvent(x_, code, False, 0);
    if (modifier != NoSymbol) XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, modifier), False, 0);
    XFlush(x_);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  // Lower-case letters, digits, '/', '-' and '.'.
  void type(std::string const& text) {
    for (char c : text) {
      char const name[2] = {c, '\0'};
      KeySym sym = XStringToKeysym(name);
      if (c == '/') sym = XK_slash;
      if (c == '-') sym = XK_minus;
      if (c == '.') sym = XK_period;
      key(sym);
    }
  }

  // The mapped top-level windows that are not the toolkit's popups or helpers.
  std::set<Window> windows() {
    std::set<Window> mapped;
    Window root = DefaultRootWindow(x_), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return mapped;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      if (!XGetWindowAttributes(x_, children[i], &a) || a.map_state != IsViewable || a.override_redirect) continue;
      if (a.width > 1 && a.height > 1) mapped.insert(children[i]);
    }
    if (children != nullptr) XFree(children);
    return mapped;
  }
  // Waits until a window not among `others` is mapped and drawn (a dialog shown over them).
  bool waitForDrawnWindowBesides(std::set<Window> const& others, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    auto const until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      for (Window w : windows())
        if (others.count(w) == 0 && testsupport::windowShowsAPicture(x_, w)) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Waits until a window that is not among `before` is mapped.
  bool waitForNewWindow(std::set<Window> const& before, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    auto const until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      for (Window w : windows())
        if (before.count(w) == 0) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  Display* x_;
};

int occurrences(std::string const& text, std::string const& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A termination signal while a chooser the add dialog opened waits for an answer, alone or
// with the box of its own it opened over itself (a typed path to a folder that does not
// exist: "The folder contents could not be displayed"). The toolkit's choosers are none of the
// application's top-level windows, and the box runs a loop of its own inside the chooser's: the
// close retried forever. Every dialog ends, the shutdown runs once and the library is saved.
TEST_F(StrundelAppTest, ASignalWhileAChooserOrItsOwnErrorBoxWaitsEndsEveryDialogAndSaves) {
  XvfbServer server(1440, 900);
  ASSERT_TRUE(server.started());
  XKeyboard user(server.display());
  ASSERT_TRUE(user.open());
  struct Case {
    char const* name;
    int tabs;  // from the add dialog's first button to the one that opens the chooser
    char const* typed;
    char const* closed;  // what the close logs of the toolkit's dialogs it answered
  } const cases[] = {
      {"the files chooser", 0, nullptr, "closed 1 toolkit dialog(s)"},
      {"the files chooser's error box", 0, "/no-such-folder-of-velmorant/x", "closed 2 toolkit dialog(s)"},
      {"the folder chooser", 1, nullptr, "closed 1 toolkit dialog(s)"},
      // Not the toolkit's own: our message box, here the word that no iTunes library was found.
      {"the message box the iTunes import shows", 2, nullptr, nullptr},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = start(server, {{"VELMORANT_ANSWER_DIALOGS", ""}});
    ASSERT_TRUE(app->waitForLog("modal dialog shown")) << app->log();
    Window const frame = testsupport::largestTopLevelWindow(user.display());
    ASSERT_TRUE(user.waitForDrawnWindowBesides({frame})) << "the add dialog is drawn\n" << app->log();
    std::set<Window> const withAddDialog = user.windows();
    for (int i = 0; i < c.tabs; ++i) user.key(XK_Tab);
    user.key(XK_space);
    ASSERT_TRUE(user.waitForNewWindow(withAddDialog)) << "no chooser showed\n" << app->log();
    ASSERT_TRUE(user.waitForDrawnWindowBesides(withAddDialog)) << "the chooser is drawn\n" << app->log();
    if (c.typed != nullptr) {
      std::set<Window> const withChooser = user.windows();
      user.key(XK_l, XK_Control_L);
      user.type(c.typed);
      // The entry reads the typed folder as it goes: a Return before it has may be taken by
      // its completion, so it is pressed again until the box shows.
      bool shown = false;
      for (int attempt = 0; attempt < 4 && !shown; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        user.key(XK_Return);
        shown = user.waitForNewWindow(withChooser, std::chrono::seconds(5));
      }
      ASSERT_TRUE(shown) << "the chooser's error box did not show";
      ASSERT_TRUE(user.waitForDrawnWindowBesides(withChooser)) << "the error box is drawn\n" << app->log();
    }
    app->signal(SIGTERM);
    ASSERT_EQ(app->waitForExit(std::chrono::seconds(30)), 0) << app->log();
    std::string const log = app->log();
    if (c.closed != nullptr) { EXPECT_NE(log.find(c.closed), std::string::npos) << log; }
    EXPECT_EQ(log.find("did not end within"), std::string::npos) << "the dialogs ended: no exit from inside them\n" << log;
    EXPECT_TRUE(inOrder(log, {"saving DB start", "deinitApp", kShutDown})) << log;
    EXPECT_EQ(occurrences(log, kShutDown), 1) << log;
    EXPECT_TRUE(fs::exists(data() + "/Database/database.xml")) << log;
    EXPECT_EQ(unparsableXmlFiles(data()), std::vector<std::string>{}) << log;
  }
}

// Termination signals at moments spread over the whole start-up (and just after it): start-up
// ends first, then one shutdown runs; every exit is clean and every file stays readable. Twenty
// moments, drawn once, in four runs of five starts on one data folder each (the first start of
// each seeds it, the others find what the interrupted ones left), so that the four run at once.
constexpr int kStartUpSignals = 20;
constexpr int kStartUpSignalRuns = 4;

class StrundelAppStartUpSignalTest : public StrundelAppTest, public ::testing::WithParamInterface<int> {};

TEST_P(StrundelAppStartUpSignalTest, ASignalAnywhereInStartUpEndsItThenShutsDownOnce) {
  XvfbServer server(1440, 900);
  ASSERT_TRUE(server.started());
  std::mt19937 random(67);
  std::uniform_int_distribution<int> delayMs(100, 3000);
  std::vector<int> delays(kStartUpSignals);
  for (int& delay : delays) delay = delayMs(random);
  int const perRun = kStartUpSignals / kStartUpSignalRuns;
  for (int run = GetParam() * perRun; run < (GetParam() + 1) * perRun; ++run) {
    int const delay = delays[static_cast<size_t>(run)];
    SCOPED_TRACE("signal after " + std::to_string(delay) + " ms");
    auto app = start(server);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    app->signal(SIGTERM);
    int const status = app->waitForExit();
    std::string const log = app->log();
    // A signal that comes before the process could catch it (a slow start of the executable)
    // ends it at once: nothing was open yet.
    if (status == -2) {
      EXPECT_EQ(log.find("initApp"), std::string::npos) << log;
    } else {
      EXPECT_EQ(status, 0) << log;
    }
    EXPECT_LE(occurrences(log, "force closing window"), 1) << log;
    EXPECT_LE(occurrences(log, kShutDown), 1) << log;
    // Once shutdown has begun, nothing of start-up runs any more.
    size_t const shutdown = log.find("-- jvr: deinitApp\n");
    if (shutdown != std::string::npos) {
      EXPECT_EQ(log.find("-- jvr: dbg13", shutdown), std::string::npos) << log;
      EXPECT_EQ(log.find("-- jvr: initApp (after", shutdown), std::string::npos) << log;
    }
    EXPECT_EQ(unparsableXmlFiles(data()), std::vector<std::string>{}) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, StrundelAppStartUpSignalTest, ::testing::Range(0, kStartUpSignalRuns));

// What start-up leaves waiting for the user, with dialogs not answered for it: a notice about a
// damaged file (the add dialog waits behind it), or the empty library's modal add dialog. A
// termination signal then ends what waits and shuts down (it used to keep the main thread in
// the dialog).
TEST_F(StrundelAppTest, ASignalWhileAStartUpNoticeWaitsClosesItAndShutsDown) {
  XvfbServer server(1440, 900);
  ASSERT_TRUE(server.started());
  XKeyboard user(server.display());
  ASSERT_TRUE(user.open());
  ASSERT_EQ(runOnce(server), 0) << lastLog;
  struct Case {
    char const* name;
    bool damagedSettings;
    char const* waiting;
  } const cases[] = {
      {"a notice", true, "notice shown: The preferences file"},
      {"the add dialog", false, "modal dialog shown"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.damagedSettings) {
      writeFileText(data() + "/Settings/preferences.xml", "<?xml version=\"1.0\"?>\n<preferences><setting na");
    }
    auto app = start(server, {{"VELMORANT_ANSWER_DIALOGS", ""}});
    ASSERT_TRUE(app->waitForLog(c.waiting)) << app->log();
    Window const frame = testsupport::largestTopLevelWindow(user.display());
    ASSERT_TRUE(user.waitForDrawnWindowBesides({frame})) << "what waits is on screen\n" << app->log();
    app->signal(SIGTERM);
    EXPECT_EQ(app->waitForExit(std::chrono::seconds(30)), 0) << app->log();
    EXPECT_NE(app->log().find(kShutDown), std::string::npos) << app->log();
  }
}

// A skin whose script runs away in every notification: each call is stopped at the time limit
// on the main thread while the render thread goes on drawing (its frame counts keep coming in
// the log), the second stop switches the script off and the user is told, and the application
// closes as usual.
TEST_F(StrundelAppTest, ASkinScriptThatRunsAwayIsSwitchedOffWhileFramesKeepComing) {
  TempDir skinDir;
  resources = resourcesWithPlainSkin(skinDir, "jscode=\"function notificationReceived(id, name) { while (true) {} }\"");
  XvfbServer server(1440, 900);
  ASSERT_TRUE(server.started());
  auto app = start(server, {{"VELMORANT_RENDER_STATS", "1"}});
  ASSERT_TRUE(app->waitForLog("switched off until the skin is loaded again")) << app->log();
  ASSERT_TRUE(app->waitForLog("notice shown: The skin's script ran past its time limit twice")) << app->log();
  std::string const log = app->log();
  // From the tick's first frame, which raises the first notifications, to the switch off the
  // script ran two full time limits on the main thread: the render thread drew meanwhile.
  size_t const from = log.find(kFirstFrame);
  size_t const to = log.find("switched off until the skin is loaded again");
  ASSERT_NE(from, std::string::npos);
  int frameCounts = 0;
  for (size_t at = log.find("render loop: ", from); at < to; at = log.find("render loop: ", at + 1)) ++frameCounts;
  EXPECT_GE(frameCounts, 1) << log;
  int stops = 0;
  for (size_t at = log.find("JS ERROR(jsc): script stopped"); at < to; at = log.find("JS ERROR(jsc): script stopped", at + 1))
    ++stops;
  EXPECT_EQ(stops, 2) << log;
  app->signal(SIGTERM);
  EXPECT_EQ(app->waitForExit(), 0) << app->log();
  EXPECT_EQ(app->log().find("JS ERROR(jsc): script stopped", to), std::string::npos) << "no call after the switch off";
}

// A program the toolkit starts (without a session bus it asks "dbus-launch" for one, which
// starts a bus daemon that lives on) starts with the usual signal mask, so that its own SIGTERM
// ends it and what it starts: the stand-in reads its mask from /proc.
TEST_F(StrundelAppTest, AProgramTheToolkitStartsGetsTheTerminationSignalsUnblocked) {
  fs::path const bin = dir.path() / "bin";
  fs::create_directories(bin);
  std::string const record = dir.file("started.txt");
  // The stand-in is no shell script: a shell clears its signal mask as it starts (and blocks
  // every signal for a moment while it starts a command), so neither it nor what it starts
  // shows the mask it was given. It writes the record aside and renames it into place: the
  // test reads the record while the launcher may still be writing it.
  writeFileText((bin / "dbus-launch").string(),
                "#!/usr/bin/env python3\n"
                "import os\n"
                "line = [l for l in open('/proc/self/status') if l.startswith('SigBlk')][0]\n"
                "aside = '" + record + ".%d' % os.getpid()\n"
                "open(aside, 'w').write(line)\n"
                "os.replace(aside, '" + record + "')\n"
                "raise SystemExit(1)\n");
  fs::permissions(bin / "dbus-launch", fs::perms::owner_all);
  char const* path = std::getenv("PATH");
  XvfbServer server(1440, 900);
  ASSERT_TRUE(server.started());
  auto app = start(server, {{"PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
                            {"DBUS_SESSION_BUS_ADDRESS", ""},
                            {"XDG_RUNTIME_DIR", ""}});
  ASSERT_TRUE(app->waitForLog(kFirstFrame)) << app->log();
  for (int i = 0; i < 100 && readFileText(record).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  app->signal(SIGTERM);
  EXPECT_EQ(app->waitForExit(), 0) << app->log();
  std::string const started = readFileText(record);
  if (started.empty()) GTEST_SKIP() << "the toolkit asked for no session bus here (no machine id, or no accessibility bridge)";
  unsigned long long const blocked = std::stoull(started.substr(started.find(':') + 1), nullptr, 16);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) EXPECT_EQ(blocked & (1ULL << (signal - 1)), 0u) << strsignal(signal) << " in " << started;
}

// A relative HOME names no home of its own: the account's home is taken and a signal closes
// the application cleanly.
TEST_F(StrundelAppTest, ARelativeHomeStartsAndClosesCleanly) {
  XvfbServer server(1440, 900);
  ASSERT_TRUE(server.started());
  // The account's own home is kept out of it: the desktop's folders point into the test's.
  fs::path const config = dir.path() / "config";
  fs::path const documents = dir.path() / "documents";
  fs::create_directories(config);
  fs::create_directories(documents);
  writeFileText((config / "user-dirs.dirs").string(), "XDG_DOCUMENTS_DIR=\"" + documents.string() + "\"\n");
  auto app = start(server, {{"HOME", "relative/home"}, {"XDG_CONFIG_HOME", config.string()}});
  ASSERT_TRUE(app->waitForLog(kFirstFrame)) << app->log();
  app->signal(SIGTERM);
  EXPECT_EQ(app->waitForExit(), 0) << app->log();
  EXPECT_NE(app->log().find(kShutDown), std::string::npos) << app->log();
  EXPECT_TRUE(fs::exists(documents / "Velmorant" / "Settings" / "preferences.xml"));
}

// The sample bank comes back at every start, not only at the first: its file and the sample
// files are there, and a slot whose file went missing stays empty without harm to the others.
TEST_F(StrundelAppTest, TheSampleBankIsRestoredAtEveryStart) {
  XvfbServer server(1440, 900);
  ASSERT_TRUE(server.started());
  std::string const filled = "sample bank: 8 of 8 slots filled from '" + data() + "/Samples/sampler.xml'";
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first run" : "second run");
    auto app = start(server);
    EXPECT_TRUE(app->waitForLog(filled, std::chrono::seconds(30))) << app->log();
    app->signal(SIGTERM);
    EXPECT_EQ(app->waitForExit(), 0) << app->log();
  }
  fs::remove(data() + "/Samples/kick.wav");
  auto app = start(server);
  EXPECT_TRUE(app->waitForLog("sample bank: 7 of 8 slots filled", std::chrono::seconds(30))) << app->log();
  app->signal(SIGTERM);
  EXPECT_EQ(app->waitForExit(), 0) << app->log();
}

struct DisplayCase {
  int width;
  int height;
  bool starts;
};

class StrundelAppDisplayTest : public StrundelAppTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(StrundelAppDisplayTest, TooSmallADisplayRefusesAndWritesNothing) {
  {
    XvfbServer seeding(1440, 900);
    ASSERT_EQ(runOnce(seeding), 0) << lastLog;
  }
  auto const before = filesUnder(data());
  XvfbServer server(GetParam().width, GetParam().height);
  ASSERT_TRUE(server.started());
  auto app = start(server);
  if (GetParam().starts) {
    ASSERT_TRUE(app->waitForLog(kFirstFrame)) << app->log();
    app->signal(SIGTERM);
    EXPECT_EQ(app->waitForExit(), 0);
    return;
  }
  EXPECT_NE(app->waitForExit(), 0) << "the start is refused";
  std::string const log = app->log();
  EXPECT_NE(log.find("dialog message '': '"), std::string::npos) << log;
  EXPECT_EQ(log.find(kStarted), std::string::npos) << log;
  EXPECT_EQ(log.find("saving DB start"), std::string::npos) << log;
  auto const after = filesUnder(data());
  ASSERT_EQ(after.size(), before.size());
  for (auto const& [path, bytes] : before) EXPECT_EQ(after.at(path), bytes) << path;
}

INSTANTIATE_TEST_SUITE_P(Sizes, StrundelAppDisplayTest,
                         ::testing::Values(DisplayCase{899, 600, false}, DisplayCase{900, 599, false},
                                           DisplayCase{900, 600, true}),
                         [](auto const& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST_F(StrundelAppTest, ACorruptActiveLanguageIsReplacedWithoutAsking) {
  XvfbServer server(1440, 900);
  ASSERT_EQ(runOnce(server), 0) << lastLog;
  std::string const language = data() + "/Settings/language.xml";
  std::string const good = readFileText(language);
  writeFileText(language, "<languagestrings><string id=\"1\">cut sh");
  ASSERT_EQ(runOnce(server, SIGTERM, {{"VELMORANT_ANSWER_DIALOGS", "no"}}), 0) << lastLog;
  EXPECT_EQ(readFileText(language), good);
  EXPECT_EQ(lastLog.find("language chooser"), std::string::npos) << lastLog;
}

TEST_F(StrundelAppTest, WithoutAnyLanguageACancelledChoiceEndsTheProcessBeforeAnyWindow) {
  fs::path const bare = dir.path() / "bare-resources";
  fs::create_directories(bare / "languages");
  XvfbServer server(1440, 900);
  auto app = start(server, {{"VELMORANT_RESOURCES_DIR", bare.string()}, {"VELMORANT_ANSWER_DIALOGS", "no"}});
  EXPECT_NE(app->waitForExit(), 0);
  std::string const log = app->log();
  EXPECT_NE(log.find("language chooser answered no"), std::string::npos) << log;
  EXPECT_EQ(log.find("initApp"), std::string::npos) << log;
}

TEST_F(StrundelAppTest, DamagedSettingsAndLibraryAreKeptAsideAndTheUserIsTold) {
  XvfbServer server(1440, 900);
  ASSERT_EQ(runOnce(server), 0) << lastLog;
  std::string const damaged = "<?xml version=\"1.0\"?>\n<preferences><setting name=\"x\" ty";
  writeFileText(data() + "/Settings/preferences.xml", damaged);
  writeFileText(data() + "/Database/database.xml", damaged);
  ASSERT_EQ(runOnce(server), 0) << lastLog;
  // Both are raised; the notice window shows them one after the other, so the first raised is
  // on screen when the test closes the application. The library is read on a thread of its own
  // beside the settings, so either may come first.
  size_t const database = lastLog.find("notice: The database file");
  size_t const preferences = lastLog.find("notice: The preferences file");
  ASSERT_NE(database, std::string::npos) << lastLog;
  ASSERT_NE(preferences, std::string::npos) << lastLog;
  std::string const first = database < preferences ? "The database file" : "The preferences file";
  EXPECT_NE(lastLog.find("notice shown: " + first), std::string::npos) << lastLog;
  int keptAside = 0;
  for (auto const& [path, bytes] : filesUnder(data()))
    if (path.find(".unreadable-") != std::string::npos) {
      ++keptAside;
      EXPECT_EQ(bytes, damaged) << path;
    }
  EXPECT_EQ(keptAside, 2);
  EXPECT_EQ(unparsableXmlFiles(data()), std::vector<std::string>{});
}

}  // namespace

namespace {

TEST_F(StrundelAppTest, OnlyAFirstArgumentRunFromIDEMarksTheRun) {
  XvfbServer server(1440, 900);
  ASSERT_TRUE(server.started());
  for (auto const& [arg, marked] : std::vector<std::pair<std::string, bool>>{{"runFromIDE", true},
                                                                           {"runFromIde", false},
                                                                           {"other", false}}) {
    auto app = start(server, {}, {arg, "runFromIDE"});
    ASSERT_TRUE(app->waitForLog(kStarted)) << app->log();
    app->signal(SIGTERM);
    EXPECT_EQ(app->waitForExit(), 0);
    EXPECT_EQ(app->log().find("-- jvr: runFromIDE\n") != std::string::npos, marked) << arg;
  }
}

}  // namespace
