/*
 * Owns the skin's script engine and joins it to the program in both directions. Host functions let
 * the script operate controls and read or write values and settings; skinInit, control callbacks
 * and notifications go into the script through withEngine, which takes the lock, times the call
 * and switches off a script that keeps running away. Notifications from other threads wait in a
 * queue that a posted call empties on the main thread. installSkinScriptHost connects all this to
 * the node manager and the notification source, and initSkinScript must have made an engine before
 * any call reaches a script.
 */
#include "main_dj/script/QVSkinScriptHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/QVLogging.h"
#include "common/UserNotices.h"
#include "common/Utf8.h"
#include "controllers/QVHardwareController.h"
#include "controllers/QVJavaScript.h"
#include "gui/QVMainThread.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVSkinScriptScope.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/script/QVEngineValues.h"
#include "main_dj/frame/QVAppServices.h"
#include "main_dj/engine/QVNotifications.h"
#include "main_dj/script/QVScriptCallTable.h"
#include "main_dj/script/QVScriptNodes.h"
#include "main_dj/script/QVSkinScriptSettings.h"

namespace {

// Guards scriptSkin: every call into it and every replacement. Recursive, because a script's
// host function may raise a notification that reaches the same script on the same thread.
std::recursive_mutex engineMutex;
// Owned here: initSkinScript deletes and replaces it. Null before the first successful load and
// after one that failed.
QVJavaScript* scriptSkin = nullptr;
// The engine ran past its time limit too often: it is not called again until the next skin
// load replaces it. Under engineMutex.
bool scriptSwitchedOff = false;
// An engine is there and not switched off; read without the lock by the threads that only
// queue work for it (the lock is held for as long as a script runs).
std::atomic<bool> scriptRunning{false};
// Relaxed order is enough because the flag protects no data. A stale true only queues work that
// withEngine then turns away under the lock.
bool scriptRuns() { return scriptRunning.load(std::memory_order_relaxed); }

// A deck and two values, the most that executeCallDj reads.
constexpr int kMaxCallIntegers = 3;
constexpr int kNodeDeckCustom = -2;

// --- Values to and from the script ---

void setInt(TJSParam* result, int value) {
  *result = TJSParam();
  result->type = TJSParam::kInt;
  result->intValue = value;
}
// The number is narrowed to float, so about seven significant digits survive; whole numbers are
// exact up to 16777216.
void setFloat(TJSParam* result, double value) {
  *result = TJSParam();
  result->type = TJSParam::kFloat;
  result->floatValue = static_cast<float>(value);
}
void setBool(TJSParam* result, bool value) {
  *result = TJSParam();
  result->type = TJSParam::kBool;
  result->boolValue = value;
}
void setResultText(TJSParam* result, char const* text) {
  *result = TJSParam();
  result->type = TJSParam::kString;
  result->stringValue = QVString::fromUtf8(text);
}

// Text form of an argument, so a name or key may also be passed as a number. "%g" keeps six
// significant digits: 2.0 becomes "2", 1234567 becomes "1.23457e+06". Arrays and untyped values
// give an empty string.
std::string textOf(TJSParam const& p) {
  if (p.type == TJSParam::kString) return p.stringValue.toStdString();
  if (p.type == TJSParam::kFloat) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(p.floatValue));
    return buffer;
  }
  if (p.type == TJSParam::kBool) return p.boolValue ? "true" : "false";
  if (p.type == TJSParam::kInt) return std::to_string(p.intValue);
  return "";
}

// The fallback covers only an argument that was left out. One that is present is read through its
// intValue, whatever its type.
int intArg(int count, TJSParam const* params, int index, int fallback) {
  return index < count ? params[index].intValue : fallback;
}

// Copies a value (arrays included) into the result.
void copyParam(TJSParam const& from, TJSParam& to) {
  to = TJSParam();
  to.type = from.type;
  to.intValue = from.intValue;
  to.floatValue = from.floatValue;
  to.boolValue = from.boolValue;
  to.stringValue = from.stringValue;
  if (from.type == TJSParam::kArray && from.items != nullptr && from.itemCount > 0) {
    // The copy gets an array of its own, filled recursively, so nested arrays are not shared with
    // the source either. An empty array keeps its type but gets no items.
    to.items = new TJSParam[static_cast<size_t>(from.itemCount)];
    to.itemCount = from.itemCount;
    for (int i = 0; i < from.itemCount; ++i) copyParam(from.items[i], to.items[i]);
  }
}

// --- Host functions ---

bool callDj(int count, TJSParam* params, TJSParam* result, void*) {
  // The result is true whatever happens next, so a script cannot tell from it that a name was
  // unknown or its arguments too few.
  setBool(result, true);
  if (count < 1 || params[0].type != TJSParam::kString) return true;
  std::string const name = params[0].stringValue.toStdString();
  int integers[kMaxCallIntegers] = {};
  // For call("setDeckPitch", 1, 64) count is 3 and the integers are 1 and 64. Arguments past the
  // third integer are dropped here, though count still includes them.
  int const integerCount = std::min(count - 1, kMaxCallIntegers);
  for (int i = 0; i < integerCount; ++i) integers[i] = params[i + 1].intValue;
  executeCallDj(name.c_str(), count, integers, integerCount);
  return true;
}

bool callNode(int count, TJSParam* params, TJSParam* result, void*) {
  if (count < 3) {
    QVLOG("js params error -- should be: callNode('nodeName', nodeDeck, 'action'[, param1, param2, param3, "
          "'param4']); where nodeDeck is -2 (for custom controls), -1 (global controls) or >=0 (per deck controls)");
    setInt(result, -1);
    return true;
  }
  std::string const name = textOf(params[0]);
  std::string const operation = textOf(params[2]);
  std::string const p4 = count > 6 ? textOf(params[6]) : std::string();
  setInt(result, callNode_impl(name.c_str(), params[1].intValue, operation.c_str(), intArg(count, params, 3, -1),
                               intArg(count, params, 4, -1), intArg(count, params, 5, -1), p4.c_str()));
  return true;
}

bool callDebug(int count, TJSParam* params, TJSParam* result, void*) {
  // Logs only when called with exactly one argument; with more it does nothing but return true.
  if (count == 1) QVLOG("js debug '%s'", textOf(params[0]).c_str());
  setBool(result, true);
  return true;
}

bool callGetValue(int count, TJSParam* params, TJSParam* result, void*) {
  if (count < 1) return false;
  int const deck = intArg(count, params, 1, -1);
  // Decks stop at 1, so a higher one answers 0 without asking the engine. An omitted deck is -1.
  if (deck > 1) return setInt(result, 0), true;
  std::string const key = textOf(params[0]);
  int outInt = 0;
  double outNumber = 0;
  // One buffer per thread, kept off the stack. Its content is copied into the result before this
  // function returns, so the next call may overwrite it.
  static thread_local char outText[kEngineValueTextBytes];
  int type = 0;
  GetEngineValue(key.c_str(), deck, outInt, outNumber, outText, type, intArg(count, params, 2, -1));
  switch (type) {
    case kEngineValueText:
      setResultText(result, outText);
      break;
    case kEngineValueNumber:
      setFloat(result, outNumber);
      break;
    case kEngineValueInt:
      setInt(result, outInt);
      break;
    default:
      setInt(result, 0);
      break;
  }
  return true;
}

bool callGetId(int count, TJSParam* params, TJSParam* result, void*) {
  if (count < 1) {
    QVLOG("js params error -- should be: getId('name'[,deckNumber=-2]); where deckNumber is -2 (for custom "
          "controls), -1 (global controls) or >=0 (per deck controls)");
    setInt(result, -1);
    return true;
  }
  std::string const name = textOf(params[0]);
  // Without a deck argument the name is looked up among the custom controls, unlike getValue,
  // where a missing deck is -1.
  setInt(result, GetEngineNodeId(name.c_str(), intArg(count, params, 1, kNodeDeckCustom)));
  return true;
}

bool callGetSetting(int count, TJSParam* params, TJSParam* result, void*) {
  QVPreferences* const store = getPreferencesObject();
  if (store == nullptr) {
    QVLOG("js getSetting error: Preferences object doesn't exist (yet)");
    return false;
  }
  if (count < 1) {
    QVLOG("js getSetting error: getSetting(name[,defaultValue]);");
    return false;
  }
  std::string const name = textOf(params[0]);
  // The stored type picks the matching read. A setting that is absent, or whose read fails, leaves
  // the switch by break and falls to the default handling below.
  switch (store->getValueType(name.c_str())) {
    case QVPreferenceInt: {
      int value = 0;
      if (!store->getValue(name.c_str(), value)) break;
      return setInt(result, value), true;
    }
    case QVPreferenceFloat: {
      float value = 0;
      if (!store->getValue(name.c_str(), value)) break;
      return setFloat(result, value), true;
    }
    case QVPreferenceText: {
      char value[TQVSetting::kTextBytes] = {};
      // Secrets read as "": a skin never sees a password.
      if (!store->getValueForScript(name.c_str(), value, sizeof value)) break;
      return setResultText(result, value), true;
    }
    case QVPreferenceNone:
      break;
    default:
      return false;
  }
  // The script's own default is returned with its type, arrays included: getSetting("x", 0.5)
  // gives 0.5 when "x" is not stored, getSetting("x") gives -1.
  if (count > 1) {
    copyParam(params[1], *result);
  } else {
    setInt(result, -1);
  }
  return true;
}

bool callSetSetting(int count, TJSParam* params, TJSParam*, void*) {
  QVPreferences* const store = getPreferencesObject();
  if (store == nullptr) {
    QVLOG("js setSetting error: Preferences object doesn't exist (yet)");
    return true;
  }
  if (count != 2) {
    QVLOG("js setSetting error: setSetting(nameOfSetting, valueOfSetting);");
    return false;
  }
  std::string const name = textOf(params[0]);
  // Has to stay ahead of every write below: this is where a skin is held to the settings it may
  // change.
  if (!skinScriptMayChangeSetting(name)) {
    QVLOG("js setSetting error: the skin may not change the setting '%s'", name.c_str());
    return false;
  }
  TJSParam const& value = params[1];
  switch (value.type) {
    case TJSParam::kInt:
      setSettingFromScript(name.c_str(), value.intValue);
      break;
    case TJSParam::kBool:
      // Booleans are stored as the integers 1 and 0, so getSetting later reads them back as
      // numbers.
      setSettingFromScript(name.c_str(), value.boolValue ? 1 : 0);
      break;
    case TJSParam::kFloat: {
      // Scripts hand every number over as a float: a whole number is an integer setting unless
      // the store already keeps that setting as a number.
      bool const whole = std::nearbyint(value.floatValue) == value.floatValue;
      // 5.0 is written as the integer 5, unless the store keeps the setting as a float, in which
      // case it stays 5.0. 0.5 is not whole and is written as a float either way.
      if (whole && store->getValueType(name.c_str()) != QVPreferenceFloat) {
        setSettingFromScript(name.c_str(), value.intValue);
      } else {
        setSettingFromScript(name.c_str(), value.floatValue);
      }
      break;
    }
    case TJSParam::kString:
      setSettingFromScript(name.c_str(), value.stringValue.toStdString().c_str());
      break;
    case TJSParam::kArray:
      QVLOG("js setSetting error: setting value can not be an array");
      break;
    default:
      QVLOG("js setSetting error: setting value unknown data type");
      break;
  }
  return false;
}

// Logs its arguments and returns a fixed array with an integer, a float, a boolean, a string and a
// nested array, which takes each kind of result through the conversion to the script.
bool callTestArraysDebug(int count, TJSParam* params, TJSParam* result, void*) {
  QVJavaScript::printFuncParams("testArraysDebug", count, params);
  *result = TJSParam();
  result->type = TJSParam::kArray;
  result->itemCount = 5;
  result->items = new TJSParam[5];
  setInt(&result->items[0], 123);
  setFloat(&result->items[1], 123.456);
  setBool(&result->items[2], true);
  setResultText(&result->items[3], "testString");
  TJSParam& inner = result->items[4];
  inner.type = TJSParam::kArray;
  inner.itemCount = 2;
  inner.items = new TJSParam[2];
  setInt(&inner.items[0], 456);
  setFloat(&inner.items[1], 456.789);
  return true;
}

// One function as the script sees it; initSkinScript hands the three fields to defineFunction for
// each new engine.
struct HostFunction {
  char const* name;
  int minimum;
  TQVHostFunction function;
};
constexpr HostFunction kHostFunctions[] = {
    {"call", 1, &callDj},           {"callNode", 3, &callNode},     {"debug", 1, &callDebug},
    {"getValue", 1, &callGetValue}, {"getId", 2, &callGetId},       {"getSetting", 1, &callGetSetting},
    {"setSetting", 2, &callSetSetting}, {"testArraysDebug", 1, &callTestArraysDebug},
};

// After a second stop the script is switched off; the engine stays (a call into it may still
// be on this thread's stack) until the next skin load replaces it. engineMutex held.
void switchOffRunawayScript(char const* function) {
  // The flag in the first test also makes the log line and the user's notice appear once per
  // switch-off and not after each later call.
  if (scriptSwitchedOff || scriptSkin == nullptr || scriptSkin->runawayStops() < kRunawayStopsToSwitchOff) return;
  scriptSwitchedOff = true;
  scriptRunning.store(false, std::memory_order_relaxed);
  QVLOG("error - the skin script was stopped %d times (the last in '%s'): switched off until the skin is loaded again",
        scriptSkin->runawayStops(), function);
  postUserNotice("The skin's script ran past its time limit twice (in \"" + std::string(function) +
                 "\"), so it is switched off until the skin is loaded again. The skin works on without it.");
}

// Runs `call` on the engine under the lock and inside a script scope; false without an engine
// or with the script switched off.
template <typename Call>
bool withEngine(char const* function, Call call) {
  // Held for the whole run of the script, so another thread that wants the engine waits that long.
  // This is why the other threads queue notifications instead of calling in.
  std::lock_guard<std::recursive_mutex> lock(engineMutex);
  if (scriptSkin == nullptr || scriptSwitchedOff) return false;
  bool ok = false;
  auto const start = std::chrono::steady_clock::now();
  {
    // While the scope lives, QVSkinScriptScope::active() is true and initSkinScript puts off
    // replacing the engine. Without it, a script that loads a skin would have its own engine
    // deleted while still running in it.
    QVSkinScriptScope scope;
    ok = call(*scriptSkin);
    auto const ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // This only reports a slow call; stopping one is the engine's job, counted in runawayStops().
    if (ms > kSlowScriptCallMs) QVLOG("skin script function '%s' ran for %lld ms", function, static_cast<long long>(ms));
  }
  switchOffRunawayScript(function);
  return ok;
}

// The notifications the tick raises on the render thread wait here for the main thread: the
// script runs there, so a script that runs away never holds up a frame.
struct TQueuedNotification {
  // Name and text are copies, because the sender's pointers need not outlive its call.
  std::string name;
  int deck = 0;
  int value = 0;
  double number = 0;
  std::string text;
  // Keeps a null text apart from an empty one, so the script gets the same arguments as from a
  // direct delivery.
  bool hasText = false;
};
// Separate from engineMutex and held only for short queue work, so a thread raising a notification
// does not wait for a running script.
std::mutex queuedLock;
std::vector<TQueuedNotification> queuedNotifications;
bool deliveryPosted = false;  // under queuedLock
// A main thread held up that long would otherwise let the queue grow without end.
constexpr size_t kMostQueuedNotifications = 4096;

void deliverNotification(char const* name, int deck, int value, double number, char const* text) {
  // The order the script's notificationReceived gets: -1, name, deck, value, number, text. Without
  // a text the sixth argument stays at its default, but six are still passed.
  TJSParam arguments[6];
  arguments[0].intValue = -1;
  setResultText(&arguments[1], name);
  arguments[2].intValue = deck;
  arguments[3].intValue = value;
  setFloat(&arguments[4], number);
  if (text != nullptr) setResultText(&arguments[5], text);
  withEngine("notificationReceived",
             [&](QVJavaScript& engine) { return engine.callFunction("notificationReceived", 6, arguments); });
}

void deliverQueuedNotifications() {
  std::vector<TQueuedNotification> queued;
  {
    std::lock_guard<std::mutex> guard(queuedLock);
    // The queue is emptied and the flag cleared under one lock, so a notification arriving just
    // after finds the flag down and posts a new delivery. The scripts run after the lock is
    // released and may raise more.
    queued.swap(queuedNotifications);
    deliveryPosted = false;
  }
  for (TQueuedNotification const& n : queued)
    deliverNotification(n.name.c_str(), n.deck, n.value, n.number, n.hasText ? n.text.c_str() : nullptr);
}

void queueNotification(char const* name, int deck, int value, double number, char const* text) {
  {
    std::lock_guard<std::mutex> guard(queuedLock);
    // When full, the newest is dropped and those already waiting keep their order.
    if (queuedNotifications.size() >= kMostQueuedNotifications) return;
    queuedNotifications.push_back({name, deck, value, number, text != nullptr ? text : "", text != nullptr});
    // The delivery already posted will take this one along: three notifications raised before the
    // main thread gets to run cost one post and arrive in order.
    if (deliveryPosted) return;
    deliveryPosted = true;
  }
  // No toolkit to run it (a test without one): delivered here.
  if (!canPostToMainThread() || !postToMainThread(&deliverQueuedNotifications)) deliverQueuedNotifications();
}

void setSetting(char const* name, TQVSetting setting) {
  // The closure holds its own copies of name and value, so it does not depend on the caller's
  // pointers when it runs on the main thread.
  auto write = [key = std::string(name), setting] {
    QVPreferences* const store = getPreferencesObject();
    // Looked up when the write runs and not when it was asked for; without a store the value is
    // dropped.
    if (store == nullptr) return;
    if (setting.type == QVPreferenceInt) store->setValue(key.c_str(), setting.intValue, 0, false, false);
    if (setting.type == QVPreferenceFloat) store->setValue(key.c_str(), setting.floatValue, 0, false, false);
    if (setting.type == QVPreferenceText) store->setValue(key.c_str(), setting.textValue, 0, false, false);
  };
  // Writes go to the store on the main thread, directly when already there.
  if (isMainThread()) {
    write();
  } else {
    runOnMainThread(write);
  }
}

}  // namespace

bool initSkinScript(char const* scriptText) {
  // Asked from inside a call into the script (a skin loaded by a script's action): the engine
  // is replaced, and its skinInit run, once that call has returned.
  if (QVSkinScriptScope::active()) {
    // The text is copied because the caller's pointer may be gone by the time the deferred load
    // runs.
    QVSkinScriptScope::runWhenScriptsReturn([source = std::string(scriptText != nullptr ? scriptText : "")] {
      initSkinScript(source.c_str());
      callSkinInitFunction();
    });
    // True means only that the load was accepted; whether the script is any good shows later.
    return true;
  }
  std::lock_guard<std::recursive_mutex> lock(engineMutex);
  // The lock keeps other threads out of the old engine, and the scope test above rules out a call
  // on this thread. The old engine goes before the new one is made, so a failed load leaves no
  // script at all.
  delete scriptSkin;
  scriptSkin = nullptr;
  scriptSwitchedOff = false;
  scriptRunning.store(false, std::memory_order_relaxed);
  QVJavaScript* engine = QVJavaScript::create(scriptText != nullptr ? scriptText : "");
  if (!engine->isOk()) {
    // An empty text fails without a log line, as a skin without a script is normal.
    if (scriptText != nullptr && scriptText[0] != '\0') QVLOG("error - skin script object was not created/evaluated ok");
    delete engine;
    return false;
  }
  scriptSkin = engine;
  // Other threads may queue from here on, but the lock still held keeps their calls out until the
  // host functions are defined.
  scriptRunning.store(true, std::memory_order_relaxed);
  bool ok = false;
  for (HostFunction const& f : kHostFunctions) ok = engine->defineFunction(f.name, f.minimum, f.function, nullptr);
  return ok;
}

bool hasSkinScript() {
  std::lock_guard<std::recursive_mutex> lock(engineMutex);
  // Stays true for a script that was switched off, since its engine is kept until the next load.
  return scriptSkin != nullptr;
}

bool isSkinScriptSwitchedOff() {
  std::lock_guard<std::recursive_mutex> lock(engineMutex);
  return scriptSwitchedOff;
}

// To be called after initSkinScript, so that skinInit finds the host functions defined. Without an
// engine it does nothing.
void callSkinInitFunction() {
  TJSParam argument;
  argument.intValue = -1;
  withEngine("skinInit", [&](QVJavaScript& engine) { return engine.callFunction("skinInit", 1, &argument); });
}

// Runs the script on the calling thread; the hook in installSkinScriptHost is what moves a press
// from another thread to the main one. False for a null name, without a running script, or when
// the call itself fails.
bool callSkinCallbackFunction(char const* functionName, int a, int b, int c) {
  if (functionName == nullptr) return false;
  TJSParam arguments[3];
  arguments[0].intValue = a;
  arguments[1].intValue = b;
  arguments[2].intValue = c;
  return withEngine(functionName,
                    [&](QVJavaScript& engine) { return engine.callFunction(functionName, 3, arguments); });
}

void sendSkinScriptNotification(char const* name, int deck, int value, double number, char const* text) {
  // These two names are held back from the skin script; the fan-out below still passes them to the
  // controllers.
  if (name == nullptr || std::strcmp(name, "onbeat") == 0 || std::strcmp(name, "beatPos") == 0) return;
  // On the main thread the script is called at once, ahead of anything still waiting in the queue.
  // Elsewhere nothing is queued unless a script runs, so a skin without one builds up no backlog.
  if (isMainThread()) {
    deliverNotification(name, deck, value, number, text);
  } else if (scriptRuns()) {
    queueNotification(name, deck, value, number, text);
  }
}

void installSkinScriptHost(QVNodeManager& manager) {
  QVSkinScriptHooks hooks;
  hooks.initSkinScript = [](std::string const& source) { initSkinScript(source.c_str()); };
  // Inside a script call the replacement was deferred and runs skinInit itself.
  hooks.callSkinInitFunction = [] {
    if (!QVSkinScriptScope::active()) callSkinInitFunction();
  };
  // A control pressed from another thread (a MIDI mapping on the render thread) runs its
  // script on the main thread too.
  hooks.callSkinCallbackFunction = [](std::string const& name, int a, int b, int c) {
    // The tests run left to right: on the main thread, without a toolkit, or when the post is
    // refused, the callback runs right here. The posted closure carries its own copy of the name.
    if (isMainThread() || !canPostToMainThread() ||
        !postToMainThread([name, a, b, c] { callSkinCallbackFunction(name.c_str(), a, b, c); }))
      callSkinCallbackFunction(name.c_str(), a, b, c);
  };
  manager.setSkinScriptHooks(std::move(hooks));
  setNotificationFanOut([](char const* name, int deck, int value, double number, char const* text) {
    // Controllers get the number cut to an integer while the script gets it with its fraction:
    // 0.75 reaches them as 0 and the script as 0.75.
    CQVHardwareController::SendNotificationToAll(name, deck, value, static_cast<int>(number), text);
    sendSkinScriptNotification(name, deck, value, number, text);
  });
}

// The argument's type picks the overload and with it the stored type: 5 is kept as an integer,
// 0.5f as a float. Only the field that matches the type is filled, and setSetting reads no other.
void setSettingFromScript(char const* name, int value) {
  TQVSetting setting;
  setting.type = QVPreferenceInt;
  setting.intValue = value;
  setSetting(name, setting);
}

void setSettingFromScript(char const* name, float value) {
  TQVSetting setting;
  setting.type = QVPreferenceFloat;
  setting.floatValue = value;
  setSetting(name, setting);
}

void setSettingFromScript(char const* name, char const* value) {
  TQVSetting setting;
  setting.type = QVPreferenceText;
  // Text is bounded by the setting's fixed buffer, so a longer one is cut. Null is stored as an
  // empty text.
  utf8::copyBounded(setting.textValue, sizeof setting.textValue, value != nullptr ? value : "");
  setSetting(name, setting);
}
