#include "controllers/QVJavaScript_Core.h"

#include <JavaScriptCore/JavaScript.h>
#include <jsc/jsc.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

#include "common/QVLogging.h"
#include "common/Utf8.h"

// The library exports a per-entry run-time limit without declaring it in its public headers.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback, void* context);
}

namespace {

constexpr JSPropertyAttributes kFixedProperty = kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete;
constexpr size_t kFuncNameBytes = 127;
constexpr size_t kLineColumnBytes = 15;
constexpr size_t kIdentityBytes = 63;

char const kParentProperty[] = "thisPointerParent";
char const kFuncNameProperty[] = "funcName";

// Owns one library string for the length of a scope.
class JSName {
 public:
  explicit JSName(char const* utf8) : s_(JSStringCreateWithUTF8CString(utf8)) {}
  ~JSName() { JSStringRelease(s_); }
  JSName(JSName const&) = delete;
  JSName& operator=(JSName const&) = delete;
  operator JSStringRef() const { return s_; }  // NOLINT: used where the library wants a string

 private:
  JSStringRef s_;
};

// Scripts may hold lone surrogates; they become U+FFFD. The text stops before the first
// character that would pass maxBytes, so it is never cut inside a character.
std::string toUtf8(JSStringRef s, size_t maxBytes) {
  std::string out;
  JSChar const* p = JSStringGetCharactersPtr(s);
  size_t const n = JSStringGetLength(s);
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = p[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    char b[4];
    size_t len;
    if (c < 0x80) {
      b[0] = static_cast<char>(c);
      len = 1;
    } else if (c < 0x800) {
      b[0] = static_cast<char>(0xC0 | (c >> 6));
      b[1] = static_cast<char>(0x80 | (c & 0x3F));
      len = 2;
    } else if (c < 0x10000) {
      b[0] = static_cast<char>(0xE0 | (c >> 12));
      b[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      b[2] = static_cast<char>(0x80 | (c & 0x3F));
      len = 3;
    } else {
      b[0] = static_cast<char>(0xF0 | (c >> 18));
      b[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      b[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      b[3] = static_cast<char>(0x80 | (c & 0x3F));
      len = 4;
    }
    if (out.size() + len > maxBytes) break;
    out.append(b, len);
  }
  return out;
}

// The value as text (what the script's String() gives); "" when that throws.
std::string valueText(JSContextRef ctx, JSValueRef v, size_t maxBytes) {
  JSValueRef exc = nullptr;
  JSStringRef s = JSValueToStringCopy(ctx, v, &exc);
  if (s == nullptr) return {};
  std::string text = toUtf8(s, maxBytes);
  JSStringRelease(s);
  return text;
}

JSValueRef makeString(JSContextRef ctx, std::string text) {
  text.resize(utf8::boundaryAtOrBefore(text, QVJavaScript::kMaxTextBytes));
  JSName s(text.c_str());
  return JSValueMakeString(ctx, s);
}

void logException(JSContextRef ctx, JSValueRef exc, char const* stage) {
  std::string const text = valueText(ctx, exc, QVJavaScript::kMaxTextBytes);
  std::string line, column;
  if (JSValueIsObject(ctx, exc)) {
    JSObjectRef obj = JSValueToObject(ctx, exc, nullptr);
    auto property = [&](char const* name) {
      JSValueRef e = nullptr;
      JSValueRef v = JSObjectGetProperty(ctx, obj, JSName(name), &e);
      if (v == nullptr || e != nullptr || JSValueIsUndefined(ctx, v)) return std::string();
      return valueText(ctx, v, kLineColumnBytes);
    };
    line = property("line");
    column = property("column");
  }
  QVLOG("JS ERROR(jsc): %s [line %s : column %s]:\n %s", stage, line.c_str(), column.c_str(), text.c_str());
}

int roundToInt(double x, bool halvesToEven) {
  if (std::isnan(x)) return 0;
  double const r = halvesToEven ? std::nearbyint(x) : std::trunc(x);
  if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(r);
}

// Converts script values for one host call. The budget is shared by every value of the call,
// so neither depth nor breadth of what a script passes can exhaust the stack or memory.
class ToParam {
 public:
  explicit ToParam(JSContextRef ctx) : ctx_(ctx) {
    JSValueRef ctor = JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), JSName("Array"), nullptr);
    if (ctor != nullptr && JSValueIsObject(ctx, ctor)) arrayCtor_ = JSValueToObject(ctx, ctor, nullptr);
  }

  void convert(JSValueRef v, TJSParam& out, int depth) {
    out = TJSParam();
    if (budget_ <= 0) return;
    --budget_;
    convertCounted(v, out, depth);
  }

 private:
  // An array's items are counted against the budget when they are allocated, before any is
  // converted, so pending siblings on the way down are never forgotten.
  void convertCounted(JSValueRef v, TJSParam& out, int depth) {
    if (v == nullptr) return;
    if (JSValueIsBoolean(ctx_, v)) {
      bool const b = JSValueToBoolean(ctx_, v);
      out.type = TJSParam::kFloat;
      out.intValue = b ? 1 : 0;
      out.floatValue = b ? 1.0f : 0.0f;
      out.boolValue = b;
    } else if (JSValueIsNumber(ctx_, v)) {
      JSValueRef exc = nullptr;
      double x = JSValueToNumber(ctx_, v, &exc);
      if (exc != nullptr) x = 0;
      out.type = TJSParam::kFloat;
      out.floatValue = static_cast<float>(x);
      out.intValue = roundToInt(out.floatValue, true);
      out.boolValue = x != 0;
    } else if (JSValueIsString(ctx_, v)) {
      out.type = TJSParam::kString;
      out.stringValue = QVString::fromUtf8(valueText(ctx_, v, QVJavaScript::kMaxTextBytes));
    } else if (depth < QVJavaScript_Core::kMaxArrayDepth && isArray(v)) {
      convertArray(JSValueToObject(ctx_, v, nullptr), out, depth);
    }
  }

  bool isArray(JSValueRef v) {
    if (arrayCtor_ == nullptr || !JSValueIsObject(ctx_, v)) return false;
    JSValueRef exc = nullptr;
    return JSValueIsInstanceOfConstructor(ctx_, v, arrayCtor_, &exc) && exc == nullptr;
  }

  void convertArray(JSObjectRef obj, TJSParam& out, int depth) {
    if (obj == nullptr) return;
    JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(ctx_, obj);
    size_t count = JSPropertyNameArrayGetCount(names);
    JSPropertyNameArrayRelease(names);
    if (count > static_cast<size_t>(budget_)) count = static_cast<size_t>(budget_);
    if (count == 0) return;
    budget_ -= static_cast<int>(count);
    out.type = TJSParam::kArray;
    out.items = new TJSParam[count];
    out.itemCount = static_cast<int>(count);
    for (size_t i = 0; i < count; ++i) {
      JSValueRef exc = nullptr;
      JSValueRef item = JSObjectGetPropertyAtIndex(ctx_, obj, static_cast<unsigned>(i), &exc);
      convertCounted(exc == nullptr ? item : nullptr, out.items[i], depth + 1);
    }
  }

  JSContextRef ctx_;
  JSObjectRef arrayCtor_ = nullptr;
  int budget_ = QVJavaScript_Core::kMaxConvertedValues;
};

JSValueRef toScript(JSContextRef ctx, TJSParam const& p, int depth = 0) {
  switch (p.type) {
    case TJSParam::kInt:
      return JSValueMakeNumber(ctx, p.intValue);
    case TJSParam::kFloat:
      return JSValueMakeNumber(ctx, p.floatValue);
    case TJSParam::kBool:
      return JSValueMakeBoolean(ctx, p.boolValue);
    case TJSParam::kString:
      return makeString(ctx, p.stringValue.toStdString());
    case TJSParam::kArray:
      if (p.items != nullptr && p.itemCount > 0 && depth < QVJavaScript_Core::kMaxArrayDepth) {
        std::vector<JSValueRef> values(static_cast<size_t>(p.itemCount));
        for (int i = 0; i < p.itemCount; ++i) values[static_cast<size_t>(i)] = toScript(ctx, p.items[i], depth + 1);
        JSObjectRef array = JSObjectMakeArray(ctx, values.size(), values.data(), nullptr);
        if (array != nullptr) return array;
      }
      break;
    default:
      break;
  }
  return JSValueMakeNumber(ctx, 0);
}

// Engines by global context: the only way back from a script to its engine.
std::mutex registryMutex;
std::map<JSGlobalContextRef, QVJavaScript_Core*>& registry() {
  static auto* engines = new std::map<JSGlobalContextRef, QVJavaScript_Core*>();
  return *engines;
}

QVJavaScript_Core* findEngine(JSContextRef ctx) {
  std::lock_guard<std::mutex> lock(registryMutex);
  auto it = registry().find(JSContextGetGlobalContext(ctx));
  return it == registry().end() ? nullptr : it->second;
}

void report(char const* line) {
  std::puts(line);
  std::fflush(stdout);
}

// Reads a string property, printing the matching binding error when it is missing.
bool stringProperty(JSContextRef ctx, JSObjectRef obj, char const* name, size_t maxBytes, std::string& out,
                    char const* const errors[3]) {
  JSValueRef exc = nullptr;
  JSValueRef v = JSObjectGetProperty(ctx, obj, JSName(name), &exc);
  if (v == nullptr || exc != nullptr) return report(errors[0]), false;
  if (!JSValueIsString(ctx, v)) return report(errors[1]), false;
  JSStringRef s = JSValueToStringCopy(ctx, v, &exc);
  if (s == nullptr) return report(errors[2]), false;
  out = toUtf8(s, maxBytes);
  JSStringRelease(s);
  return true;
}

char const* const kParentErrors[3] = {
    "JSC error: cannot get global property (parent pointer)",
    "JSC error: global property not string (parent pointer)",
    "JSC error: cannot get global property string value (parent pointer)",
};
char const* const kFuncNameErrors[3] = {
    "JSC error: cannot get function property (funcName)",
    "JSC error: function property not string (funcName)",
    "JSC error: cannot get function property string value (funcName)",
};

JSValueRef hostFunctionTrampoline(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t argc,
                                  JSValueRef const argv[], JSValueRef*) {
  JSValueRef const undefined = JSValueMakeUndefined(ctx);
  std::string identity, name;
  if (!stringProperty(ctx, JSContextGetGlobalObject(ctx), kParentProperty, kIdentityBytes, identity, kParentErrors))
    return undefined;
  QVJavaScript_Core* engine = findEngine(ctx);
  if (engine == nullptr || engine->identity() != identity) {
    report("JSC error: unknown engine (parent pointer)");
    return undefined;
  }
  if (!stringProperty(ctx, function, kFuncNameProperty, kFuncNameBytes, name, kFuncNameErrors)) return undefined;
  TQVCallableFunc entry;
  if (!engine->findHostFunction(name, entry)) {
    QVLOG("function '%s' does not exist", name.c_str());
    return undefined;
  }

  TJSParam* params = nullptr;
  int const count = static_cast<int>(std::min<size_t>(argc, INT_MAX));
  if (count > 0) {
    params = new TJSParam[static_cast<size_t>(count)];
    ToParam converter(ctx);
    for (int i = 0; i < count; ++i) converter.convert(argv[i], params[i], 0);
  }
  TJSParam result;
  bool answered = false;
  try {
    answered = entry.f(count, params, &result, entry.userData);
  } catch (...) {
    // An exception must not unwind through the library's frames.
    QVLOG("function '%s' failed with an exception", name.c_str());
  }
  QVJavaScript::freeParams(params, count);
  JSValueRef value = answered ? toScript(ctx, result) : undefined;
  QVJavaScript::freeParamArrays(&result);
  return value;
}

// Calls a global function of the script. False, silently, when there is no such property or,
// with mustBeFunction, when it cannot be called; false after logging when the call throws.
bool callGlobal(JSGlobalContextRef ctx, char const* name, int count, TJSParam* params, bool mustBeFunction,
                JSValueRef& result) {
  if (ctx == nullptr || name == nullptr) return false;
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  JSName jsName(name);
  if (!JSObjectHasProperty(ctx, global, jsName)) return false;
  JSValueRef exc = nullptr;
  JSValueRef v = JSObjectGetProperty(ctx, global, jsName, &exc);
  if (exc != nullptr) return logException(ctx, exc, "running"), false;
  JSObjectRef fn = JSValueIsObject(ctx, v) ? JSValueToObject(ctx, v, nullptr) : nullptr;
  if (fn == nullptr || !JSObjectIsFunction(ctx, fn)) {
    if (!mustBeFunction) {
      QVLOG("JS ERROR(jsc): running [line  : column ]:\n TypeError: '%s' is not a function", name);
    }
    return false;
  }
  std::vector<JSValueRef> args;
  if (params != nullptr && count > 0) {
    args.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) args.push_back(toScript(ctx, params[i]));
  }
  result = JSObjectCallAsFunction(ctx, fn, global, args.size(), args.data(), &exc);
  if (exc != nullptr) return logException(ctx, exc, "running"), false;
  return result != nullptr;
}

// Scripts come with skins and controller files from anywhere: the global object keeps the
// language's own built-ins and nothing the library adds beside them (its console, WebAssembly,
// shared memory and the blocking Atomics.wait among them).
char const kConfineScript[] = R"JS((function () {
  var keep = ["Object", "Function", "Array", "Number", "parseFloat", "parseInt", "Infinity", "NaN", "undefined",
    "Boolean", "String", "Symbol", "Date", "Promise", "RegExp", "Error", "AggregateError", "EvalError", "RangeError",
    "ReferenceError", "SyntaxError", "TypeError", "URIError", "globalThis", "JSON", "Math", "Intl", "ArrayBuffer",
    "Uint8Array", "Int8Array", "Uint16Array", "Int16Array", "Uint32Array", "Int32Array", "Float32Array",
    "Float64Array", "Uint8ClampedArray", "BigInt64Array", "BigUint64Array", "DataView", "Map", "BigInt", "Set",
    "WeakMap", "WeakSet", "WeakRef", "Proxy", "Reflect", "decodeURI", "decodeURIComponent", "encodeURI",
    "encodeURIComponent", "escape", "unescape", "eval", "isFinite", "isNaN", "Iterator"];
  var names = Object.getOwnPropertyNames(globalThis);
  for (var i = 0; i < names.length; ++i) {
    if (keep.indexOf(names[i]) < 0) {
      try { delete globalThis[names[i]]; } catch (e) {}
      try { if (names[i] in globalThis) globalThis[names[i]] = undefined; } catch (e) {}
    }
  }
})();)JS";

// The library stops a script at its time limit through a trap the script's compiled code must
// take. By default another thread delivers it with signals, and that delivery can hang for good
// (seen as the third stop of one engine that never came: the signal thread waited for the
// script's thread to answer a suspend, while the script ran on): the compiled code polls for
// the trap instead. Set once, before the library first starts.
void useTrapsThatAlwaysStop() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!jsc_options_set_boolean("usePollingTraps", TRUE)) QVLOG("JSC error: polling traps cannot be chosen");
  });
}

// A script that runs away (an endless loop) is stopped; the call then fails with a logged
// exception.
bool stopRunawayScript(JSContextRef, void* engine) {
  QVLOG("JS ERROR(jsc): script stopped after running for %.1f s", QVJavaScript_Core::kRunTimeLimitSeconds);
  if (engine != nullptr) static_cast<QVJavaScript_Core*>(engine)->noteRunawayStop();
  return true;
}

}  // namespace

QVJavaScript_Core::QVJavaScript_Core(char const* source) {
  if (source == nullptr || source[0] == '\0') return;
  useTrapsThatAlwaysStop();
  JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
  JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(ctx), kRunTimeLimitSeconds, &stopRunawayScript, this);
  JSValueRef exc = nullptr;
  JSEvaluateScript(ctx, JSName(kConfineScript), nullptr, nullptr, 1, &exc);
  if (exc != nullptr) {
    logException(ctx, exc, "confining");
    JSGlobalContextRelease(ctx);
    return;
  }
  JSEvaluateScript(ctx, JSName(source), nullptr, nullptr, 1, &exc);
  if (exc != nullptr) {
    logException(ctx, exc, "compiling");
    JSGlobalContextRelease(ctx);
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%p", static_cast<void*>(this));
  identity_ = text;
  // The script may already hold a fixed property of that name; only reading it back proves
  // that the host functions will find their engine.
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  JSObjectSetProperty(ctx, global, JSName(kParentProperty), makeString(ctx, identity_), kFixedProperty, &exc);
  JSValueRef stored = exc == nullptr ? JSObjectGetProperty(ctx, global, JSName(kParentProperty), nullptr) : nullptr;
  if (stored == nullptr || !JSValueIsString(ctx, stored) || valueText(ctx, stored, kIdentityBytes) != identity_) {
    report("JSC error: cannot set global property (function)");
    JSGlobalContextRelease(ctx);
    return;
  }
  context_ = ctx;
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    registry()[ctx] = this;
  }
  ok_ = true;
}

QVJavaScript_Core::~QVJavaScript_Core() {
  if (context_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    registry().erase(context_);
  }
  JSGlobalContextRelease(context_);
}

bool QVJavaScript_Core::defineFunction(char const* name, int /*paramCount*/, TQVHostFunction f, void* userData) {
  if (!ok_ || name == nullptr || name[0] == '\0' || f == nullptr) return false;
  JSGlobalContextRef ctx = context_;
  JSName jsName(name);
  JSObjectRef fn = JSObjectMakeFunctionWithCallback(ctx, jsName, hostFunctionTrampoline);
  JSValueRef exc = nullptr;
  JSObjectSetProperty(ctx, fn, JSName(kFuncNameProperty), JSValueMakeString(ctx, jsName), kFixedProperty, &exc);
  if (exc != nullptr) {
    report("JSC error: cannot set function property string value (funcName)");
    return false;
  }
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  JSObjectSetProperty(ctx, global, jsName, fn, kFixedProperty, &exc);
  // A name defined before keeps its first function object (it is read-only); that object finds
  // the new entry by its "funcName". Anything else under the name means the script refused it.
  std::string stored;
  JSValueRef v = exc == nullptr ? JSObjectGetProperty(ctx, global, jsName, nullptr) : nullptr;
  if (v != nullptr && JSValueIsObject(ctx, v)) {
    JSValueRef n = JSObjectGetProperty(ctx, JSValueToObject(ctx, v, nullptr), JSName(kFuncNameProperty), nullptr);
    if (n != nullptr && JSValueIsString(ctx, n)) stored = valueText(ctx, n, kFuncNameBytes);
  }
  if (stored != name) {
    report("JSC error: cannot set global property (function)");
    return false;
  }
  std::lock_guard<std::mutex> lock(functionsMutex_);
  functions_[name] = TQVCallableFunc{f, userData};
  return true;
}

bool QVJavaScript_Core::findHostFunction(std::string const& name, TQVCallableFunc& entry) {
  std::lock_guard<std::mutex> lock(functionsMutex_);
  auto it = functions_.find(name);
  if (it == functions_.end()) return false;
  entry = it->second;
  return true;
}

bool QVJavaScript_Core::testFunctionExists(char const* name) {
  if (!ok_ || name == nullptr) return false;
  JSValueRef v = JSObjectGetProperty(context_, JSContextGetGlobalObject(context_), JSName(name), nullptr);
  if (v == nullptr || !JSValueIsObject(context_, v)) return false;
  return JSObjectIsFunction(context_, JSValueToObject(context_, v, nullptr));
}

bool QVJavaScript_Core::callFunction(char const* name, int count, TJSParam* params, bool mustBeFunction) {
  JSValueRef result = nullptr;
  return ok_ && callGlobal(context_, name, count, params, mustBeFunction, result);
}

bool QVJavaScript_Core::callFunctionGetResultAsInt(char const* name, int count, TJSParam* params, int& out,
                                                   int defaultValue, bool mustBeFunction) {
  out = defaultValue;
  JSValueRef result = nullptr;
  if (!ok_ || !callGlobal(context_, name, count, params, mustBeFunction, result)) return false;
  if (!JSValueIsNumber(context_, result)) return false;
  double const x = JSValueToNumber(context_, result, nullptr);
  // NaN and the infinities have no integer; reading them as one would be undefined.
  if (!std::isfinite(x)) return false;
  out = roundToInt(x, false);
  return true;
}

bool QVJavaScript_Core::callFunctionGetResultAsString(char const* name, int count, TJSParam* params, char* out,
                                                      char const* defaultValue, bool mustBeFunction) {
  if (out == nullptr) return false;
  utf8::copyBounded(out, kMaxTextBytes + 1, defaultValue ? defaultValue : "");
  JSValueRef result = nullptr;
  if (!ok_ || !callGlobal(context_, name, count, params, mustBeFunction, result)) return false;
  if (!JSValueIsString(context_, result)) return false;
  utf8::copyBounded(out, kMaxTextBytes + 1, valueText(context_, result, kMaxTextBytes));
  return true;
}
