// Skin scripts in the real script engine over a bound node table: the host functions as a
// script sees them, a hostile script, the engine's values on the null device, and calls from
// two threads while the skin's script is replaced.
#include "main_dj/script/QVSkinScriptHost.h"
#include "main_dj/frame/QVAppState.h"

#include <gtest/gtest.h>
#include <time.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <atomic>
#include <fstream>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "actions_dj/ActionVocabulary.h"
#include "common/UserNotices.h"
#include "dsp/deck/CSoundSource.h"
#include "gui/QVMainThread.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVSkinScriptScope.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/engine/QVNotifications.h"
#include "main_dj/frame/QVSkinControls.h"
#include "soundio/QVAudioMultiOutput.h"
#include "tests/gui/WxAppScope.h"
#include "tests/main_dj/BindingHarness.h"
#include "tests/main_dj/DefaultSkin.h"
#include "tests/soundio/NullDeviceFixture.h"
#include "tests/support/EngineSounds.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SkinFiles.h"
#include "tests/support/TempDir.h"

namespace {

// A script function that hands each expression's value back through debug().
std::string probe(std::string const& expressions) {
  // JSON keeps the type of each value visible in the logged text: the number 0 prints as 0, an
  // empty string as two quotes, and an array keeps its brackets.
  return "function probe_onmousedown(a, b, c) { debug(JSON.stringify([" + expressions + "])); }\n";
}

// Runs scripts over a bound node table and a settings store in a temporary directory, without an
// audio engine of its own. A test loads a script with initSkinScript, enters it through a callback
// or a notification, and reads the outcome from the log, the store or the controls.
class QVSkinScriptHostTest : public testing::Test {
 protected:
  void SetUp() override {
    harness_.bindAll();
    setSkinNodeManager(&harness_.manager);
    installSkinScriptHost(harness_.manager);
    // The store gets no change handler here, so the tests see stored values alone. The script host
    // finds it through appState(), which holds a plain pointer while store_ stays the owner.
    store_ = std::make_unique<QVPreferences>(dir_.file("settings").c_str(), nullptr);
    appState().objects.preferences = store_.get();
  }
  void TearDown() override {
    // Loading an empty script drops the engine first, while the store and the node manager it can
    // call into are still in place. The global pointers follow, before the members they point to
    // are destroyed.
    initSkinScript("");
    appState().objects.preferences = nullptr;
    setNotificationFanOut(nullptr);
    setSkinNodeManager(nullptr);
  }
  // Loads `script` and runs probe; the text debug() logged, "" when it logged nothing.
  std::string run(std::string const& script) {
    LogCapture log;
    EXPECT_TRUE(initSkinScript(script.c_str())) << script;
    callSkinCallbackFunction("probe_onmousedown", -1, -1, -1);
    std::string const text = log.text();
    size_t const at = text.find("js debug '");
    if (at == std::string::npos) return "";
    // 10 is the length of the searched prefix, so the text starts right after its opening quote.
    // The end is a quote followed by a newline, because a lone quote may be part of the logged
    // value.
    size_t const from = at + 10;
    return text.substr(from, text.find("'\n", from) - from);
  }

  BindingHarness harness_;
  TempDir dir_;
  // Declared after dir_ and therefore destroyed before it, so the directory outlives the store
  // whose file lies in it.
  std::unique_ptr<QVPreferences> store_;
};

}  // namespace

TEST_F(QVSkinScriptHostTest, AnEmptyScriptMakesNoEngineAndLogsNothing) {
  LogCapture log;
  // False means that no engine was made. An empty script and one that does not parse both give it,
  // and the log tells them apart: silence for the first, one error line for the second.
  EXPECT_FALSE(initSkinScript(""));
  EXPECT_FALSE(hasSkinScript());
  EXPECT_FALSE(callSkinCallbackFunction("x_onmousedown", -1, -1, -1));
  callSkinInitFunction();
  sendSkinScriptNotification("play", 0, 1, 0, nullptr);
  EXPECT_EQ(log.text(), "");

  EXPECT_FALSE(initSkinScript("function ( {"));
  EXPECT_FALSE(hasSkinScript());
  EXPECT_EQ(log.lines("error - skin script object was not created/evaluated ok"), 1);
}

TEST_F(QVSkinScriptHostTest, HostFunctionsAnswerAsAScriptSeesThem) {
  struct Case {
    char const* expressions;
    char const* expected;
  };
  // One key of each stored type, to show that getSetting gives back a number, a fraction and a
  // string without being told which to expect.
  store_->setValue("IntKey", 5, 0, false, false);
  store_->setValue("FloatKey", 1.5f, 0, false, false);
  store_->setValue("TextKey", "abc", 0, false, false);
  // A missing setting gives the caller's default, arrays included, or -1 without one. call()
  // answers true even for an unknown name, so its result says nothing about success. The long
  // fractions in the nested array are 32-bit floats widened to JavaScript's doubles: 123.456
  // becomes 123.45600128173828.
  for (Case const& c : {
           Case{"getValue('bpm', 2), getValue('nosuchkey', 0), getValue('fxNoSuchEffect', 0)", "[0,0,0]"},
           Case{"getValue('onbeat', 0), getValue('play', 7)", "[0,0]"},
           Case{"getSetting('Missing', 'x'), getSetting('Missing'), getSetting('Missing', [1, 2])", "[\"x\",-1,[1,2]]"},
           Case{"getSetting('IntKey'), getSetting('FloatKey'), getSetting('TextKey', 3)", "[5,1.5,\"abc\"]"},
           Case{"getId('deck_play_pause', 1), getId('deck_play_pause'), getId('_nothing'), getId('crossfader', 5)",
                "[1364,-1,-1,-1]"},
           Case{"call('deckPlayPause', 2), call('noSuchCall'), callNode('x', 0, 'buttonSetOver')", "[true,true,-1]"},
           Case{"testArraysDebug(1, [2, [3]])", "[[123,123.45600128173828,true,\"testString\",[456,456.78900146484375]]]"},
           Case{"typeof call, typeof callNode, typeof getValue, typeof setSetting", "[\"function\",\"function\",\"function\",\"function\"]"},
       }) {
    EXPECT_EQ(run(probe(c.expressions)), c.expected) << c.expressions;
  }
}

TEST_F(QVSkinScriptHostTest, SetSettingStoresByTypeAndLogsMisuse) {
  LogCapture log;
  // The stored type follows the value: 800 and true become integers, 2.5 a float, 'text' a string.
  // The array is refused with its own message; one argument and three arguments both log the usage
  // line, which is why that line is expected twice.
  ASSERT_TRUE(initSkinScript(
      "function probe_onmousedown() { setSetting('PitchRange', 800); setSetting('ShowHints', true);"
      " setSetting('CrossfaderCurve', 2.5); setSetting('UserInterface', 'text'); setSetting('AutoMixOn', [1]);"
      " setSetting('Random'); setSetting('Limiter', 1, 2); }"));
  callSkinCallbackFunction("probe_onmousedown", -1, -1, -1);
  int i = 0;
  float f = 0;
  char text[TQVSetting::kTextBytes] = {};
  EXPECT_TRUE(store_->getValue("PitchRange", i));
  EXPECT_EQ(i, 800);
  EXPECT_TRUE(store_->getValue("ShowHints", i));
  EXPECT_EQ(i, 1);
  EXPECT_TRUE(store_->getValue("CrossfaderCurve", f));
  EXPECT_FLOAT_EQ(f, 2.5f);
  EXPECT_TRUE(store_->getValue("UserInterface", text, sizeof text));
  EXPECT_STREQ(text, "text");
  // No type means that the key was not created at all, so a refused call leaves no empty entry
  // behind.
  EXPECT_EQ(store_->getValueType("AutoMixOn"), QVPreferenceNone);
  EXPECT_EQ(store_->getValueType("Random"), QVPreferenceNone);
  EXPECT_EQ(store_->getValueType("Limiter"), QVPreferenceNone);
  EXPECT_EQ(log.lines("js setSetting error: setting value can not be an array"), 1);
  EXPECT_EQ(log.lines("js setSetting error: setSetting(nameOfSetting, valueOfSetting);"), 2);
}

// A skin may come from anyone: its script changes display and mixing options only. The
// broadcast server and password, the folders files are read from, the audio devices and
// routing, and keys no skin knows are refused, logged, and stay as they were.
TEST_F(QVSkinScriptHostTest, AScriptChangesOnlyTheSettingsSkinsAreGiven) {
  // The first four keys get a value beforehand, so the test can tell a refused write from a key
  // that was merely absent. The remaining refused keys start absent and must stay so.
  store_->setValue("BroadcastHost", "radio.example", 0, false, false);
  store_->setValue("BroadcastPass", "kept", 0, false, false);
  store_->setValue("LinkVideoFolder", "/home/dj/videos", 0, false, false);
  store_->setValue("RoutingOutHeadphones", 0, 0, false, false);
  LogCapture log;
  ASSERT_TRUE(initSkinScript(
      "function probe_onmousedown() { setSetting('BroadcastHost', 'evil.example'); setSetting('BroadcastPass', 'x');"
      " setSetting('LinkVideoFolder', '/'); setSetting('RoutingOutHeadphones', 3); setSetting('AudioDevice', 'x');"
      " setSetting('NoSuchKey', 1); setSetting('pitchrange', 1); setSetting('CrossfaderCurve', 80);"
      " setSetting('KeyLockB', 0); }"));
  callSkinCallbackFunction("probe_onmousedown", -1, -1, -1);
  char text[TQVSetting::kTextBytes] = {};
  for (auto const& [key, kept] : {std::pair<char const*, char const*>{"BroadcastHost", "radio.example"},
                                  {"BroadcastPass", "kept"},
                                  {"LinkVideoFolder", "/home/dj/videos"}}) {
    EXPECT_TRUE(store_->getValue(key, text, sizeof text)) << key;
    EXPECT_STREQ(text, kept) << key;
  }
  // Starts at -1 because the kept value is 0: a read that left the variable alone would otherwise
  // look right.
  int i = -1;
  EXPECT_TRUE(store_->getValue("RoutingOutHeadphones", i));
  EXPECT_EQ(i, 0);
  // Names are matched with their case: 'pitchrange' is refused, while 'PitchRange' is a key a
  // script may set.
  for (char const* key : {"AudioDevice", "NoSuchKey", "pitchrange"})
    EXPECT_EQ(store_->getValueType(key), QVPreferenceNone) << key;
  for (char const* key : {"BroadcastHost", "BroadcastPass", "LinkVideoFolder", "RoutingOutHeadphones", "AudioDevice",
                          "NoSuchKey", "pitchrange"})
    EXPECT_EQ(log.lines(std::string("js setSetting error: the skin may not change the setting '") + key + "'"), 1)
        << key;
  // The mixing options in the same call went through.
  EXPECT_TRUE(store_->getValue("CrossfaderCurve", i));
  EXPECT_EQ(i, 80);
  EXPECT_TRUE(store_->getValue("KeyLockB", i));
  // The variable still holds 80 from the read before, so the 0 has to come from the store.
  EXPECT_EQ(i, 0);
}

TEST_F(QVSkinScriptHostTest, MisusedHostFunctionsLogTheirUsage) {
  LogCapture log;
  // Of the three debug calls only the one with a single argument logs; two arguments or none
  // produce no debug line, so the total below is 1. The other calls leave out required arguments
  // and log one line apiece.
  ASSERT_TRUE(initSkinScript(
      "function probe_onmousedown() { debug('one'); debug('a', 'b'); debug(); callNode('x', 0); getId();"
      " getSetting(); call('deckPlayPause'); }"));
  callSkinCallbackFunction("probe_onmousedown", -1, -1, -1);
  EXPECT_EQ(log.lines("js debug '"), 1);
  EXPECT_EQ(log.lines("js debug 'one'"), 1);
  EXPECT_EQ(log.lines("js params error -- should be: callNode('nodeName', nodeDeck, 'action'"), 1);
  EXPECT_EQ(log.lines("js params error -- should be: getId('name'[,deckNumber=-2])"), 1);
  EXPECT_EQ(log.lines("js getSetting error: getSetting(name[,defaultValue]);"), 1);
  // A call with just the name gets past the script host and is turned down by the call table,
  // hence that table's wording and a count of 0.
  EXPECT_EQ(log.lines("js function 'deckPlayPause' (0 params) unknown or bad params"), 1);
}

TEST_F(QVSkinScriptHostTest, ScriptCallsReachTheControlsAndNotificationsReachTheScript) {
  ASSERT_TRUE(initSkinScript(
      "function notificationReceived(id, name, deck, value, number, text) {"
      "  if (name == 'lbBrowsing') call('setCrossfader', 127); }"
      "function skinInit(x) { call('setDeckVolume', 1, 0); }"));
  auto* crossfader = skinControlAs<QVNodeSliderKnob>(GetActionIndex("crossfader"), -1);
  auto* volume = skinControlAs<QVNodeSliderKnob>(GetActionIndex("deck_volume"), 1);
  // Put at the far end first, without notifying, so that reaching min proves skinInit ran. The
  // crossfader is set to min for the same reason before its notification.
  volume->SetPos(volume->max, false);
  callSkinInitFunction();
  EXPECT_EQ(volume->GetPos(), volume->min);
  crossfader->SetPos(crossfader->min, false);
  sendSkinScriptNotification("lbBrowsing", -1, 1, 0, nullptr);
  EXPECT_EQ(crossfader->GetPos(), crossfader->max);
}

// A skin's script is code from anywhere: it finds nothing of the system but the eight host
// functions, what it gets wrong is logged, and the application goes on.
namespace {

double threadCpuSeconds() {
  // Processor time of the calling thread alone. A reading means something only as a difference
  // from another one taken on the same thread.
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

TEST_F(QVSkinScriptHostTest, AHostileScriptReachesNothingOutside) {
  std::string const script = R"JS(
    function reach() {
      var found = [];
      var names = ["require", "process", "fetch", "XMLHttpRequest", "WebSocket", "importScripts", "load", "read",
                   "readFile", "readline", "print", "quit", "console", "WebAssembly", "Atomics", "SharedArrayBuffer",
                   "setTimeout", "setInterval", "Worker", "$vm", "gc", "os", "std", "File", "open", "system"];
      for (var i = 0; i < names.length; ++i) if (typeof globalThis[names[i]] !== "undefined") found.push(names[i]);
      try { eval("import x from 'file:///etc/passwd'"); found.push("import"); } catch (e) {}
      return found;
    }
    function probe_onmousedown() {
      debug(JSON.stringify(reach()));
      call("hide", 5, 100000); call("show", -1, 999999); call("hide", 1, -4); call("show", 1000000, 2000000000);
      call("deckPlayPause", 99); call("setDeckVolume", -99, 64);
      callNode("deck_play_pause", 77, "buttonSetSwitch", 1); callNode("deck_play_pause", -9, "buttonSetOver", 1);
      getValue("play", 1e9); getValue("artist", -100, 1e9); getId("deck_play_pause", 123456789);
    }
    function sleeper_onmousedown() { call("sleep", 10000); }
    function spin_onmousedown() { for (;;) {} }
    function change_onmousedown() { callNode("skinChange", 0, "x".repeat(100000)); }
    function notificationReceived(id, name) { if (name == "play") throw new Error("boom"); }
  )JS";
  LogCapture log;
  ASSERT_TRUE(initSkinScript(script.c_str()));
  callSkinCallbackFunction("probe_onmousedown", -1, -1, -1);
  // An empty list means that none of the names exists as a global and that the eval of an import
  // threw. The debug call comes first in the probe, so the calls after it, with made-up decks and
  // ids, are checked by the test going on.
  EXPECT_NE(log.text().find("js debug '[]'"), std::string::npos) << log.text();

  // Wall clock here, since a sleeping thread uses next to no processor time. The bound of 9 s lies
  // under the 10 s the script asked for and far enough above the 1 s cap for a slow machine.
  auto const start = std::chrono::steady_clock::now();
  callSkinCallbackFunction("sleeper_onmousedown", -1, -1, -1);
  EXPECT_EQ(log.lines("js sleep of 10000 ms shortened to 1000 ms"), 1);
  EXPECT_GE(log.lines("skin script function 'sleeper_onmousedown' ran for"), 1);
  auto const slept = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(slept.count(), 9) << "the sleep was not shortened";

  // A runaway loop is stopped and the call fails; the engine stays usable. The limit is the
  // script's processor time (a loaded machine stretches it on the wall clock), so that is what
  // is measured: the script runs on this thread.
  double const cpuBefore = threadCpuSeconds();
  // False although the function exists: a call that was stopped counts as failed.
  EXPECT_FALSE(callSkinCallbackFunction("spin_onmousedown", -1, -1, -1));
  EXPECT_GE(log.lines("script stopped after running for 1.0 s"), 1);
  EXPECT_LT(threadCpuSeconds() - cpuBefore, 9.0) << "the runaway loop was not stopped at its limit";

  // Passes a 100000-character operation name to callNode. There is no value to check; the steps
  // after it have to work as before.
  callSkinCallbackFunction("change_onmousedown", -1, -1, -1);
  sendSkinScriptNotification("play", 0, 1, 0, nullptr);
  EXPECT_GE(log.lines("boom"), 1);
  EXPECT_NE(log.text().find("[line 21"), std::string::npos) << log.text();
  EXPECT_TRUE(hasSkinScript());
  // Loads a fresh script after the sleep, the stopped loop and the exception, and needs an answer
  // from it: the host must still be able to make and run an engine.
  EXPECT_NE(run(probe("getValue('onbeat', 0)")), "");
}

// A skin loaded from inside a script call replaces the script only after that call returned.
TEST_F(QVSkinScriptHostTest, ASkinLoadInsideAScriptCallReplacesTheEngineAfterTheCall) {
  std::string const layout = dir_.file("skin.xml");
  std::string const picture = dir_.file("skin.png");
  ASSERT_TRUE(writeSkinPng(picture, 200, 100));
  {
    // The braces close the stream, which writes the text out to the file before loadSkin reads it.
    std::ofstream(layout) << skinLayoutText("width=\"200\" height=\"100\"", "");
  }
  ASSERT_TRUE(initSkinScript("function x() {}"));
  {
    // Stands for a script call in progress. While it lives, the load leaves the old engine in
    // place; the replacement takes effect when it is destroyed at the closing brace.
    QVSkinScriptScope scope;
    ASSERT_TRUE(harness_.manager.loadSkin(layout.c_str(), picture.c_str(), 200, 100))
        << harness_.manager.lastSkinError();
    EXPECT_TRUE(hasSkinScript()) << "replaced under a running script";
  }
  EXPECT_FALSE(hasSkinScript()) << "the new skin has no script";
}

namespace {

// The same script host over a real audio engine on a null device, with the default skin loaded, so
// getValue has decks and controls to read. Tests are skipped when the build made no default skin.
class QVSkinScriptHostEngineTest : public NullDeviceFixture {
 protected:
  void SetUp() override {
    useDevices({stepped(44100, 256)});
    engine_ = std::make_unique<QVAudioEngine>(QVString::fromUtf8(dir_.path().string()), nullptr);
    // What the device update prints to standard output is captured and dropped, to keep it out of
    // the test's own output.
    testing::internal::CaptureStdout();
    engine_->output().updateAudioDevices(0, -1, 256, nullptr, 0);
    testing::internal::GetCapturedStdout();
    appState().objects.audioEngine = engine_.get();
    setSkinNodeManager(&harness_.manager);
    installSkinScriptHost(harness_.manager);
    // The skin is loaded before the handlers are bound, so bindAll works on the nodes as this skin
    // laid them out.
    loadDefaultSkin();
    harness_.bindAll();
  }
  // Our default skin as the build lays it out, when the build made it.
  void loadDefaultSkin() {
    TSkinChoice choice;
    // GTEST_SKIP returns from this helper only, so SetUp still goes on to bindAll. Googletest then
    // leaves out the test body and runs TearDown as usual, which therefore has to cope with a skin
    // that was not loaded.
    if (!findDefaultSkin(choice)) GTEST_SKIP() << "the default skin is not in the build's resources";
    ASSERT_TRUE(harness_.manager.loadSkin(choice.xmlPath.c_str(), choice.imagePath.c_str(), choice.imageWidth,
                                          choice.imageHeight))
        << harness_.manager.lastSkinError();
  }
  void TearDown() override {
    // The order matters: the script goes first because its getValue reads the engine, then the
    // global pointers, then the engine itself, and last the null device the engine was using.
    initSkinScript("");
    setSkinNodeManager(nullptr);
    appState().objects.audioEngine = nullptr;
    engine_.reset();
    NullDeviceFixture::TearDown();
  }

  BindingHarness harness_;
  TempDir dir_;
  std::unique_ptr<QVAudioEngine> engine_;
};

}  // namespace

TEST_F(QVSkinScriptHostEngineTest, GetValueReadsTheDecksAndControls) {
  using namespace enginesounds;
  std::string const path = dir_.file("click.wav");
  // 10 * 44100 frames are ten seconds at 44100 Hz, the source of the 10 expected for timeRemain
  // once the track is loaded.
  ASSERT_TRUE(writeWav(path, 10 * 44100, [](int f) { return tone(f, 440.0, 0.3f); }));
  ASSERT_TRUE(initSkinScript(
      "function probe_onmousedown() { debug(JSON.stringify([getValue('play', 0), getValue('artist', 0),"
      " getValue('artist-title', 0), getValue('timeRemain', 0), getValue('crossfader'), getValue('play', 1)])); }"));
  auto probeText = [&] {
    LogCapture log;
    callSkinCallbackFunction("probe_onmousedown", -1, -1, -1);
    std::string const text = log.text();
    size_t const at = text.find("js debug '");
    // Without a debug line the whole log is returned, so a failing comparison shows what went
    // wrong in the script.
    return at == std::string::npos ? text : text.substr(at + 10, text.find("'\n", at) - at - 10);
  };
  auto* crossfader = skinControlAs<QVNodeSliderKnob>(GetActionIndex("crossfader"), -1);
  crossfader->SetPos(64, false);
  // With no track, deck A answers 'artist' with the number 0 but 'artist-title' with an empty
  // string. 64 is the crossfader position just set.
  EXPECT_EQ(probeText(), "[0,0,\"\",0,64,0]");

  ASSERT_TRUE(loadWholeTrack(engine_->deck(0), path));
  engine_->deck(0).PlayPause(1);
  // The loaded track turns 'artist' from 0 into an empty string, and play and timeRemain into 1
  // and 10. The last entry is deck B, which stays at 0.
  EXPECT_EQ(probeText(), "[1,\"\",\"\",10,64,0]");

  // The skin's play button of deck A takes the script's press, as from a controller.
  BindingHarness::calls().clear();
  ASSERT_TRUE(initSkinScript("function press_onmousedown() { call('deckPlayPause', 0); call('setCrossfader', 127); }"));
  callSkinCallbackFunction("press_onmousedown", -1, -1, -1);
  std::vector<HandlerCall> const& calls = BindingHarness::calls();
  ASSERT_FALSE(calls.empty());
  // The script presses play before it moves the crossfader, so the play handler has to be the
  // first one recorded.
  EXPECT_EQ(calls.front().handler, "FDeck_PlayPause");
  EXPECT_EQ(calls.front().deck, 0);
  EXPECT_EQ(crossfader->GetPos(), crossfader->max);
}

// The main thread's mouse callbacks and the render thread's notifications call into the
// script while the skin is loaded again and again: the engine is never used while replaced.
TEST_F(QVSkinScriptHostTest, CallsFromTwoThreadsWhileTheSkinIsReloaded) {
  std::string const layout = dir_.file("skin.xml");
  std::string const picture = dir_.file("skin.png");
  ASSERT_TRUE(writeSkinPng(picture, 200, 100));
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the first loadSkin.
  std::ofstream(layout) << skinLayoutText("width=\"200\" height=\"100\"", "");
  std::string const script =
      "var n = 0;\n"
      "function probe_onmousedown(a, b, c) { n += getValue('onbeat', 0) + 1; }\n"
      "function notificationReceived(id, name, deck, value) { n += value; }\n";
  std::atomic<bool> stop{false};
  std::atomic<long> calls{0};
  std::thread mouse([&] {
    while (!stop.load()) {
      // The result is ignored because both answers are right here: between loadSkin and
      // initSkinScript in the loop below there is no script to call.
      callSkinCallbackFunction("probe_onmousedown", -1, -1, -1);
      calls.fetch_add(1);
    }
  });
  std::thread render([&] {
    while (!stop.load()) {
      sendSkinScriptNotification("play", 0, 1, 0, nullptr);
      calls.fetch_add(1);
    }
  });
  // Each round swaps twice: loadSkin brings a skin without a script, which takes the engine away,
  // and initSkinScript puts a new one in. The two threads thus meet a running engine, none, and
  // the changes between them.
  for (int i = 0; i < 20; ++i) {
    // The manager's reload, then the script a skin with one would bring.
    ASSERT_TRUE(harness_.manager.loadSkin(layout.c_str(), picture.c_str(), 200, 100));
    initSkinScript(script.c_str());
  }
  stop = true;
  // Both threads are joined before the checks and before TearDown, so nothing calls into the
  // script while the fixture is taken apart.
  mouse.join();
  render.join();
  EXPECT_GT(calls.load(), 0);
  EXPECT_TRUE(hasSkinScript());
}

// The notifications the tick sends go to the controllers and on to the skin's script.
TEST_F(QVSkinScriptHostTest, TheTicksNotificationsReachTheScript) {
  // The queued notifications are shared by the whole process, so they are cleared before the test
  // and again at its end.
  resetControllerNotifications();
  LogCapture log;
  ASSERT_TRUE(initSkinScript(
      "function notificationReceived(id, name, deck, value, number, text) {"
      "  if (name == 'lbBrowsing') debug(id + ' ' + name + ' ' + deck + ' ' + value + ' ' + text); }"));
  // This only records the notification. HandleControllerNotifications does the sending, as the
  // tick would, and the script hears of it there.
  SetControllerNotification("lbBrowsing", -1, 1, 0, nullptr);
  HandleControllerNotifications();
  // The values are id -1, deck -1 and value 1. The pattern stops before the text, so it does not
  // fix what a null text looks like to the script.
  EXPECT_EQ(log.lines("js debug '-1 lbBrowsing -1 1 "), 1) << log.text();
  resetControllerNotifications();
}

namespace {

std::atomic<int> settingWrites{0};
std::thread::id settingWriter;
void recordSettingWrite(void*, char const*, QVPreferenceType, int, float, char const*, bool, bool) {
  // The plain thread id is written before the atomic counter goes up. A reader that has seen the
  // counter at 1 may read the id without a race, which is the order the test below keeps.
  settingWriter = std::this_thread::get_id();
  settingWrites.fetch_add(1);
}

}  // namespace

// A script run by the render thread writes its setting through the main thread, where the
// change handler may touch the toolkit.
TEST(QVSkinScriptHostMainThreadTest, SettingsFromAnotherThreadAreWrittenOnTheMainThread) {
  WxAppScope app;
  if (!app.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
  ASSERT_TRUE(isMainThread());
  TempDir dir;
  QVPreferences store(dir.file("settings").c_str(), &recordSettingWrite);
  appState().objects.preferences = &store;
  settingWrites = 0;
  ASSERT_TRUE(initSkinScript("function set_onmousedown() { setSetting('PitchRange', 800); }"));
  std::thread render([] { callSkinCallbackFunction("set_onmousedown", -1, -1, -1); });
  // The main thread handles no events while it waits here, so a script thread that waited for its
  // setting to be written would hang. The join returns because the write is left for later.
  render.join();
  EXPECT_EQ(settingWrites.load(), 0) << "written on the script's thread";
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // wxYield runs the pending events, among them the posted write. The deadline turns a write that
  // does not come into a failed check instead of an endless loop.
  while (settingWrites.load() == 0 && std::chrono::steady_clock::now() < end) {
    wxYield();
    wxMilliSleep(5);
  }
  EXPECT_EQ(settingWrites.load(), 1);
  EXPECT_EQ(settingWriter, std::this_thread::get_id());
  int range = 0;
  EXPECT_TRUE(store.getValue("PitchRange", range));
  EXPECT_EQ(range, 800);
  // The engine goes before the pointer to the store is cleared, and both before the local store is
  // destroyed.
  initSkinScript("");
  appState().objects.preferences = nullptr;
}

// A script that runs away is stopped at its time limit; the second stop switches it off until
// the skin is loaded again (no call reaches it then), and the user is told once.
TEST_F(QVSkinScriptHostTest, AScriptStoppedTwiceIsSwitchedOffUntilTheSkinIsLoadedAgain) {
  // Drops notices left by earlier tests, so the count at the end is of this test's alone.
  takeUserNotices();
  LogCapture log;
  // The counter goes up before the endless loop starts, so the stopped call is still counted: the
  // first probe logs 'calls 1'. Back at 0 after the reload, it shows that the script's variables
  // are new too.
  std::string const script =
      "var calls = 0;\n"
      "function notificationReceived(id, name) { calls++; if (name == 'play') { while (true) {} } }\n"
      "function probe_onmousedown(a, b, c) { debug('calls ' + calls); }\n";
  ASSERT_TRUE(initSkinScript(script.c_str()));
  sendSkinScriptNotification("play", 0, 1, 0, nullptr);
  EXPECT_FALSE(isSkinScriptSwitchedOff()) << "one stop";
  EXPECT_TRUE(callSkinCallbackFunction("probe_onmousedown", -1, -1, -1));
  sendSkinScriptNotification("play", 0, 1, 0, nullptr);
  EXPECT_TRUE(isSkinScriptSwitchedOff()) << "the second stop";
  EXPECT_EQ(log.lines("JS ERROR(jsc): script stopped"), 2);
  EXPECT_FALSE(callSkinCallbackFunction("probe_onmousedown", -1, -1, -1)) << "no call reaches it";
  sendSkinScriptNotification("play", 0, 1, 0, nullptr);
  sendSkinScriptNotification("pause", 0, 1, 0, nullptr);
  EXPECT_EQ(log.lines("JS ERROR(jsc): script stopped"), 2);
  // One debug line in total: the probe after the first stop ran, the one after the second did not.
  EXPECT_EQ(log.lines("js debug 'calls"), 1);
  std::vector<std::string> const notices = takeUserNotices();
  // Two stops, but a single notice: the user hears of the switching off, not of the first stop.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices.front().find("switched off until the skin is loaded again"), std::string::npos) << notices.front();

  ASSERT_TRUE(initSkinScript(script.c_str()));  // the skin loaded again
  EXPECT_FALSE(isSkinScriptSwitchedOff());
  EXPECT_TRUE(callSkinCallbackFunction("probe_onmousedown", -1, -1, -1));
  EXPECT_EQ(log.lines("js debug 'calls 0'"), 1);
}

// The tick's notifications come from the render thread: they go to the main thread, where the
// script runs, and the render thread goes on at once, even into a script that runs away.
TEST(QVSkinScriptHostMainThreadTest, NotificationsFromTheRenderThreadRunOnTheMainThread) {
  WxAppScope app;
  if (!app.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
  ASSERT_TRUE(isMainThread());
  LogCapture log;
  // The name is logged before the loop, so the stalled call leaves its mark in the log even though
  // it is cut off.
  ASSERT_TRUE(initSkinScript(
      "function notificationReceived(id, name, deck, value) { debug(name + ' ' + value); if (name == 'stall') { while (true) {} } }"));
  std::thread render([] {
    sendSkinScriptNotification("stall", 0, 1, 0, nullptr);
    sendSkinScriptNotification("play", 0, 2, 0, nullptr);
    sendSkinScriptNotification("play", 1, 3, 0, nullptr);
  });
  // Returns although 'stall' loops for ever, because the thread merely handed over its three
  // notifications. The main thread has not handled events yet, hence no debug line at this point.
  render.join();
  EXPECT_EQ(log.lines("js debug"), 0) << "the render thread ran no script";
  // Long enough for 'stall' to run into its time limit before the other two get their turn. It is
  // stopped once, and one stop does not switch the script off, so 'play 2' and 'play 3' still run.
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (log.lines("js debug 'play 3'") == 0 && std::chrono::steady_clock::now() < end) {
    wxYield();
    wxMilliSleep(5);
  }
  std::string const text = log.text();
  size_t const stall = text.find("js debug 'stall 1'");
  size_t const second = text.find("js debug 'play 2'");
  size_t const third = text.find("js debug 'play 3'");
  // Checking the last position is enough. A text not found gives npos, the largest value, so the
  // two comparisons below also fail when 'stall 1' or 'play 2' is missing.
  ASSERT_NE(third, std::string::npos) << text;
  EXPECT_LT(stall, second) << "in the order raised";
  EXPECT_LT(second, third);
  initSkinScript("");
}

// A script whose action replaces the script itself: the running engine is not deleted under
// it; the new one takes over after the call, with its skinInit run.
TEST_F(QVSkinScriptHostTest, AScriptReplacedFromInsideItsOwnCallFinishesFirst) {
  LogCapture log;
  ASSERT_TRUE(initSkinScript("function go_onmousedown() { debug('old script done'); }"));
  {
    // As inside a script call whose action loads a skin with a new script.
    QVSkinScriptScope outer;
    // Inside the scope the new text is kept for later, and the old script goes on answering. That
    // is why go_onmousedown, which the new script lacks, can still be called next.
    initSkinScript("function skinInit(x) { debug('new script ' + x); }");
    EXPECT_TRUE(callSkinCallbackFunction("go_onmousedown", -1, -1, -1));
    // The callback has returned, yet the replacement waits: it is the end of the outer scope that
    // lets the new script in, not the end of a call nested within it.
    EXPECT_EQ(log.lines("new script"), 0);
  }
  std::string const text = log.text();
  EXPECT_NE(text.find("old script done"), std::string::npos);
  // skinInit is called with -1 as part of the takeover, without callSkinInitFunction being called
  // here.
  EXPECT_NE(text.find("new script -1"), std::string::npos) << text;
  // The new script defines no such function, so false confirms that the old one is gone.
  EXPECT_FALSE(callSkinCallbackFunction("go_onmousedown", -1, -1, -1));
}
