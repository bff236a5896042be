/*
 * Exercises the JavaScript engine wrapper from both sides: scripts call host functions with
 * converted arguments, and the host calls script functions and reads int or text results. Host
 * functions get a user data pointer, through which several of them record what arrived or choose
 * what to answer. The fixture opens the shared log on a file in a temporary folder, because the
 * text of script errors is reported there while the call itself just returns false. The later
 * tests cover tampering by scripts, two threads on one engine and functions that do not end.
 */
#include "controllers/QVJavaScript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/QVLogging.h"
#include "controllers/QVJavaScript_Core.h"
#include "tests/support/TempDir.h"

namespace {

// One line per value, nested arrays in brackets: enough to compare conversions in a table.
std::string describe(TJSParam const& p) {
  char buf[96];
  switch (p.type) {
    case TJSParam::kInt:
      return "i" + std::to_string(p.intValue);
    case TJSParam::kFloat:
      // A script number fills the int, float and bool fields together, so all three are shown: 2.5
      // gives "f2/2.5/1".
      std::snprintf(buf, sizeof buf, "f%d/%g/%d", p.intValue, static_cast<double>(p.floatValue), p.boolValue ? 1 : 0);
      return buf;
    case TJSParam::kBool:
      return p.boolValue ? "b1" : "b0";
    case TJSParam::kString:
      return "s'" + p.stringValue.toStdString() + "'";
    case TJSParam::kArray: {
      std::string s = "[";
      for (int i = 0; i < p.itemCount; ++i) s += (i ? "," : "") + describe(p.items[i]);
      return s + "]";
    }
  }
  return "?";
}

// Counts the param itself and what is nested in it, arrays included: [1, [2]] is 4, two arrays and
// two numbers.
int countValues(TJSParam const& p) {
  int n = 1;
  for (int i = 0; i < p.itemCount; ++i) n += countValues(p.items[i]);
  return n;
}

// What the last host call received, copied before the engine frees it.
struct Recorder {
  // -1 tells a host function that was not called from one called with no arguments, which gives 0.
  int count = -1;
  std::vector<std::string> params;
  int values = 0;
  int depth = 0;
};

// The recorder arrives through userData and is reset on entry, so values from an earlier call do
// not add up with the present ones.
bool recordHost(int count, TJSParam* params, TJSParam*, void* userData) {
  auto* r = static_cast<Recorder*>(userData);
  r->count = count;
  r->params.clear();
  r->values = 0;
  r->depth = 0;
  for (int i = 0; i < count; ++i) {
    r->params.push_back(describe(params[i]));
    r->values += countValues(params[i]);
    int d = 0;
    // Follows the first item alone, which is enough for arrays that contain themselves. Reading
    // items[0] relies on an array param having at least one item; an empty script array arrives as
    // an int 0 instead.
    for (TJSParam const* p = &params[i]; p->type == TJSParam::kArray; p = &p->items[0]) ++d;
    r->depth = std::max(r->depth, d);
  }
  return false;
}

class QVJavaScriptTest : public ::testing::Test {
 protected:
  // The logger is one shared instance, so it has to be closed in TearDown, before dir and the file
  // in it go away.
  void SetUp() override { ASSERT_TRUE(QVLogging::getInstance()->openLogFile(dir.file("log.txt").c_str())); }
  void TearDown() override { QVLogging::getInstance()->closeLogFile(); }
  std::string logged() { return readFileText(dir.file("log.txt")); }

  std::unique_ptr<QVJavaScript> make(char const* source) {
    std::unique_ptr<QVJavaScript> js(QVJavaScript::create(source));
    EXPECT_TRUE(js->isOk()) << source << "\n" << logged();
    return js;
  }

  TempDir dir;
};

TEST_F(QVJavaScriptTest, SourcesThatDoNotEvaluateGiveEnginesThatAreNotOk) {
  struct Case {
    char const* source;
    char const* log;  // expected in the log, "" for nothing
  } const cases[] = {
      {nullptr, ""},
      {"", ""},
      {"var a = 1;\nfunction f( {", "JS ERROR(jsc): compiling [line 2 : column ]:\n SyntaxError"},
      {"var a = 1;\n  null.x;", "JS ERROR(jsc): compiling [line 2 : column 7]:\n TypeError: null is not an object"},
      {"throw 'plain';", "JS ERROR(jsc): compiling [line  : column ]:\n plain"},
  };
  for (auto const& c : cases) {
    std::unique_ptr<QVJavaScript> js(QVJavaScript::create(c.source));
    EXPECT_FALSE(js->isOk()) << (c.source ? c.source : "(null)");
    // A source that failed still gives an object, and defining or calling on it returns false.
    EXPECT_FALSE(js->defineFunction("f", 0, recordHost, nullptr));
    EXPECT_FALSE(js->callFunction("f", 0, nullptr));
  }
  // The messages of the cases gather in one file, so it is read once at the end. Location fields
  // stay blank when the engine has none: a thrown plain string carries neither line nor column,
  // and the syntax error only a line. In "  null.x" column 7 is the dot.
  std::string const log = logged();
  for (auto const& c : cases) {
    if (c.log[0]) {
      EXPECT_NE(log.find(c.log), std::string::npos) << c.log << "\nin\n" << log;
    }
  }
}

TEST_F(QVJavaScriptTest, IntResultsTruncateTowardZeroAndOnlyNumbersCount) {
  // Text is refused rather than parsed, and NaN and infinity are refused too, but 1e12 counts as a
  // number and is clamped to 2147483647, the largest int.
  auto js = make(
      "function r79() { return 7.9; }\n"
      "function rm79() { return -7.9; }\n"
      "function rText() { return '7'; }\n"
      "function rNaN() { return NaN; }\n"
      "function rInf() { return -Infinity; }\n"
      "function rBig() { return 1e12; }\n"
      "function rNone() {}\n");
  struct Case {
    char const* name;
    bool ok;
    int value;
  } const cases[] = {
      {"r79", true, 7},           {"rm79", true, -7},    {"rText", false, 42}, {"rNaN", false, 42},
      {"rInf", false, 42},        {"rBig", true, 2147483647}, {"rNone", false, 42}, {"missing", false, 42},
  };
  for (auto const& c : cases) {
    // Starts at -1, so finding 42 afterwards proves that the failing call wrote the default.
    int out = -1;
    EXPECT_EQ(js->callFunctionGetResultAsInt(c.name, 0, nullptr, out, 42), c.ok) << c.name;
    EXPECT_EQ(out, c.value) << c.name;
  }
}

TEST_F(QVJavaScriptTest, StringResultsAreCutOnACharacterBoundary) {
  auto js = make(
      "function rText() { return 'héllo'; }\n"
      "function rNumber() { return 5; }\n"
      "function rLong() { return 'x' + 'é'.repeat(700); }\n");
  char out[QVJavaScript::kMaxTextBytes + 1];
  EXPECT_TRUE(js->callFunctionGetResultAsString("rText", 0, nullptr, out, "def"));
  EXPECT_STREQ(out, "héllo");
  EXPECT_FALSE(js->callFunctionGetResultAsString("rNumber", 0, nullptr, out, "def"));
  EXPECT_STREQ(out, "def");
  EXPECT_FALSE(js->callFunctionGetResultAsString("missing", 0, nullptr, out, nullptr));
  EXPECT_STREQ(out, "");
  // 1 + 2 * 511 = 1023 bytes fit; the 512th 'é' would split.
  EXPECT_TRUE(js->callFunctionGetResultAsString("rLong", 0, nullptr, out, "def"));
  // The lambda builds the 511 whole characters that fit after the 'x'; a cut inside the next one
  // would leave a stray byte and break the comparison.
  EXPECT_EQ(std::string(out), "x" + [] { std::string s; for (int i = 0; i < 511; ++i) s += "é"; return s; }());
}

TEST_F(QVJavaScriptTest, ScriptArgumentsConvertToParams) {
  auto js = make(
      "function four() { rec(true, 2.5, 'x', [1, [2]]); }\n"
      "function probe(src) { rec(eval(src)); }\n"
      "function none() { rec(); }\n");
  Recorder r;
  // The declared count of 1 does not bind the script: rec is called below with four arguments and
  // with none. A script boolean arrives as a number, so true reads f1/1/1.
  ASSERT_TRUE(js->defineFunction("rec", 1, recordHost, &r));

  ASSERT_TRUE(js->callFunction("four", 0, nullptr));
  EXPECT_EQ(r.count, 4);
  EXPECT_EQ(r.params, (std::vector<std::string>{"f1/1/1", "f2/2.5/1", "s'x'", "[f1/1/1,[f2/2/1]]"}));
  ASSERT_TRUE(js->callFunction("none", 0, nullptr));
  EXPECT_EQ(r.count, 0);

  // The int field truncates toward zero and clamps, so -2.5 gives -2 and 1e30 gives 2147483647;
  // NaN gives int 0 yet sets the bool. What has no counterpart, such as null, undefined, an object
  // or an empty array, becomes int 0, also inside an array.
  struct Case {
    char const* expression;
    char const* param;
  } const cases[] = {
      {"false", "f0/0/0"},           {"3.5", "f4/3.5/1"},       {"-2.5", "f-2/-2.5/1"},
      {"0", "f0/0/0"},               {"1e30", "f2147483647/1e+30/1"},
      {"NaN", "f0/nan/1"},           {"'é€𝄞'", "s'é€𝄞'"},     {"'a'.repeat(1500).length", "f1500/1500/1"},
      {"[]", "i0"},                  {"null", "i0"},           {"undefined", "i0"},
      {"({a: 1})", "i0"},            {"[[]]", "[i0]"},         {"['a', null, false]", "[s'a',i0,f0/0/0]"},
  };
  for (auto const& c : cases) {
    TJSParam arg;
    arg.type = TJSParam::kString;
    arg.stringValue = c.expression;
    ASSERT_TRUE(js->callFunction("probe", 1, &arg)) << c.expression;
    ASSERT_EQ(r.count, 1) << c.expression;
    EXPECT_EQ(r.params[0], c.param) << c.expression;
  }
}

TEST_F(QVJavaScriptTest, SelfReferencingArraysAreConvertedWithBoundedDepthAndSize) {
  // The first array holds itself once and is stopped by the depth limit. The second holds itself
  // twice, so the values double per level, about 1000 after 10 levels, and need a limit on the
  // total. The third has 200000 items in one flat level, where depth limits nothing.
  auto js = make(
      "function one() { var a = []; a.push(a); rec(a); }\n"
      "function two() { var a = []; a.push(a, a); rec(a); }\n"
      "function wide() { var a = new Array(200000).fill(1); rec(a); }\n");
  Recorder r;
  ASSERT_TRUE(js->defineFunction("rec", 1, recordHost, &r));

  ASSERT_TRUE(js->callFunction("one", 0, nullptr));
  EXPECT_EQ(r.depth, QVJavaScript_Core::kMaxArrayDepth);
  ASSERT_TRUE(js->callFunction("two", 0, nullptr));
  EXPECT_LE(r.values, QVJavaScript_Core::kMaxConvertedValues);
  ASSERT_TRUE(js->callFunction("wide", 0, nullptr));
  EXPECT_LE(r.values, QVJavaScript_Core::kMaxConvertedValues);
}

// The host answers with the result its case prepared.
using MakeResult = bool (*)(TJSParam*);
// userData is the address of the function pointer, as a function pointer itself does not portably
// fit a void pointer. The case it points into must therefore outlive the calls.
bool answerHost(int, TJSParam*, TJSParam* result, void* userData) { return (*static_cast<MakeResult*>(userData))(result); }

TEST_F(QVJavaScriptTest, HostResultsConvertToScriptValues) {
  auto js = make("function show() { var r = answer(); return typeof r + ':' + JSON.stringify(r); }\n");
  struct Case {
    MakeResult make;
    char const* seen;
  } const cases[] = {
      {[](TJSParam* r) { return r->intValue = 5, true; }, "number:5"},
      {[](TJSParam*) { return true; }, "number:0"},
      {[](TJSParam* r) { return r->type = TJSParam::kFloat, r->floatValue = 2.5f, true; }, "number:2.5"},
      {[](TJSParam* r) { return r->type = TJSParam::kBool, r->boolValue = true, true; }, "boolean:true"},
      {[](TJSParam* r) { return r->type = TJSParam::kString, r->stringValue = "hé", true; }, "string:\"hé\""},
      {[](TJSParam* r) {
         r->type = TJSParam::kArray;
         // Allocated with new[] and handed over with the result; nothing in the test frees it.
         r->items = new TJSParam[2];
         r->itemCount = 2;
         for (int i = 0; i < 2; ++i) r->items[i].type = TJSParam::kString;
         r->items[0].stringValue = "a";
         r->items[1].stringValue = "b";
         return true;
       },
       "object:[\"a\",\"b\"]"},
      {[](TJSParam* r) { return r->type = TJSParam::kArray, true; }, "number:0"},
      {[](TJSParam* r) { return r->type = 9, true; }, "number:0"},
      {[](TJSParam* r) { return r->intValue = 5, false; }, "undefined:undefined"},
  };
  for (auto const& c : cases) {
    // Redefining answer per case replaces the previous one. The last cases show the fallbacks: an
    // array without items and an unknown type become 0, and returning false gives undefined even
    // though intValue was set to 5.
    ASSERT_TRUE(js->defineFunction("answer", 0, answerHost, const_cast<MakeResult*>(&c.make)));
    char out[QVJavaScript::kMaxTextBytes + 1];
    EXPECT_TRUE(js->callFunctionGetResultAsString("show", 0, nullptr, out, ""));
    EXPECT_STREQ(out, c.seen);
  }
}

TEST_F(QVJavaScriptTest, CallArgumentsConvertToScriptValues) {
  auto js = make("function echo() { return Array.prototype.map.call(arguments, function (a) {"
                 " return typeof a + ':' + JSON.stringify(a); }).join(' '); }\n");
  TJSParam* params = new TJSParam[5];
  params[0].intValue = -3;
  params[1].type = TJSParam::kFloat;
  params[1].floatValue = 0.5f;
  params[2].type = TJSParam::kBool;
  params[2].boolValue = true;
  params[3].type = TJSParam::kString;
  params[3].stringValue = "t";
  params[4].type = TJSParam::kArray;
  params[4].items = new TJSParam[2];
  params[4].itemCount = 2;
  // Item 0 keeps the defaults, type int and value 0, and item 1 is an array of one such default,
  // hence [0,[0]] in the result.
  params[4].items[1].type = TJSParam::kArray;
  params[4].items[1].items = new TJSParam[1];
  params[4].items[1].itemCount = 1;
  char out[QVJavaScript::kMaxTextBytes + 1];
  EXPECT_TRUE(js->callFunctionGetResultAsString("echo", 5, params, out, ""));
  EXPECT_STREQ(out, "number:-3 number:0.5 boolean:true string:\"t\" object:[0,[0]]");
  QVJavaScript::freeParams(params, 5);
  EXPECT_EQ(params, nullptr);
  QVJavaScript::freeParams(params, 5);  // null is ignored
  QVJavaScript::freeParamArrays(nullptr);
}

TEST_F(QVJavaScriptTest, CallsThatCannotRunReturnFalse) {
  auto js = make(
      "var notFunction = 3;\n"
      "function ok() {}\n"
      "function boom() {\n"
      "  throw new Error('boom');\n"
      "}\n");
  EXPECT_TRUE(js->callFunction("ok", 0, nullptr));
  EXPECT_TRUE(js->testFunctionExists("ok"));
  EXPECT_FALSE(js->testFunctionExists("notFunction"));
  EXPECT_FALSE(js->testFunctionExists("missing"));

  EXPECT_FALSE(js->callFunction("missing", 0, nullptr));
  EXPECT_FALSE(js->callFunction("notFunction", 0, nullptr, true));
  // A name that is missing or not a function is an ordinary false and leaves no log line; an
  // exception does, as checked next.
  EXPECT_EQ(logged(), "");

  EXPECT_FALSE(js->callFunction("boom", 0, nullptr));
  EXPECT_NE(logged().find("JS ERROR(jsc): running [line 4 : column "), std::string::npos) << logged();
  EXPECT_NE(logged().find("]:\n Error: boom"), std::string::npos) << logged();
}

bool answerOne(int, TJSParam*, TJSParam* r, void*) { return r->intValue = 1, true; }
bool answerTwo(int, TJSParam*, TJSParam* r, void*) { return r->intValue = 2, true; }

TEST_F(QVJavaScriptTest, HostFunctionsAreFixedAndRedefinitionReplacesThem) {
  // Non-strict code drops writes and deletes on read-only properties silently, so tamper runs to
  // its end and succeeds. What counts is that callH still answers 1 afterwards.
  auto js = make(
      "function tamper() {\n"
      "  thisPointerParent = '0x1'; delete thisPointerParent;\n"
      "  h.funcName = 'other'; delete h.funcName;\n"
      "  h = function () { return 9; }; delete h;\n"
      "}\n"
      "function strictTamper() { 'use strict'; thisPointerParent = '0x1'; }\n"
      "function callH() { return h(); }\n");
  ASSERT_TRUE(js->defineFunction("h", 0, answerOne, nullptr));
  int out = 0;
  EXPECT_TRUE(js->callFunctionGetResultAsInt("callH", 0, nullptr, out, -1));
  EXPECT_EQ(out, 1);

  EXPECT_TRUE(js->callFunction("tamper", 0, nullptr));
  EXPECT_FALSE(js->callFunction("strictTamper", 0, nullptr));  // a read-only property throws in strict code
  EXPECT_TRUE(js->callFunctionGetResultAsInt("callH", 0, nullptr, out, -1));
  EXPECT_EQ(out, 1);

  ASSERT_TRUE(js->defineFunction("h", 0, answerTwo, nullptr));
  EXPECT_TRUE(js->callFunctionGetResultAsInt("callH", 0, nullptr, out, -1));
  EXPECT_EQ(out, 2);
}

TEST_F(QVJavaScriptTest, ScriptsCannotForgeTheEngineIdentityOrHostNames) {
  // These errors go to standard output and not to the log, hence the capture.
  testing::internal::CaptureStdout();
  // The script claims the engine's own global first, locked against change, so the engine cannot
  // set it and reports itself not ok.
  std::unique_ptr<QVJavaScript> forged(QVJavaScript::create(
      "Object.defineProperty(this, 'thisPointerParent', {value: '0x1', writable: false, configurable: false});"));
  EXPECT_FALSE(forged->isOk());

  auto js = make("Object.defineProperty(this, 'taken', {value: 1, writable: false, configurable: false});");
  // The same collision on a host function's name fails the definition, while the engine itself was
  // created ok.
  EXPECT_FALSE(js->defineFunction("taken", 0, answerOne, nullptr));
  std::string const out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "JSC error: cannot set global property (function)\n"
            "JSC error: cannot set global property (function)\n");
}

struct Counter {
  std::atomic<int> calls{0};
};

bool countHost(int, TJSParam*, TJSParam* r, void* userData) {
  r->intValue = ++static_cast<Counter*>(userData)->calls;
  return true;
}

TEST_F(QVJavaScriptTest, TwoThreadsCallingOneEngineAreSerialised) {
  // tick reads and writes n in separate steps, so interleaved calls could lose an increment and
  // the final n would fall short.
  auto js = make("var n = 0;\nfunction tick() { var seen = n; n = seen + 1; count(); return n; }\n");
  Counter counter;
  ASSERT_TRUE(js->defineFunction("count", 0, countHost, &counter));
  constexpr int kCalls = 2000;
  auto worker = [&] {
    for (int i = 0; i < kCalls; ++i) {
      int out = 0;
      if (!js->callFunctionGetResultAsInt("tick", 0, nullptr, out, -1)) return false;
    }
    return true;
  };
  auto a = std::async(std::launch::async, worker);
  auto b = std::async(std::launch::async, worker);
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  if (a.wait_until(deadline) != std::future_status::ready || b.wait_until(deadline) != std::future_status::ready) {
    std::fprintf(stderr, "two threads calling the engine did not finish: deadlock\n");
    std::_Exit(1);  // the threads cannot be joined; a hang would only hide the failure
  }
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
  EXPECT_EQ(counter.calls.load(), 2 * kCalls);
  int n = 0;
  // This call is one more tick, so it returns 2 * 2000 + 1 = 4001; the host count was checked
  // before it.
  EXPECT_TRUE(js->callFunctionGetResultAsInt("tick", 0, nullptr, n, -1));
  EXPECT_EQ(n, 2 * kCalls + 1);
}

// Every entry that runs away is stopped at the limit and counted, however many came before it
// (the library's stop, delivered by signals, could hang after a stop or two, and the next call
// ran for ever); a call back into the script from a host function is stopped as well, and an
// entry that ends in time is not counted.
TEST_F(QVJavaScriptTest, EveryEntryThatRunsAwayIsStoppedAndCounted) {
  auto js = make(
      "function spin() { for (;;) {} }\n"
      "function quick(n) { return n + 1; }\n"
      "function spinBack() { back(); }\n");
  // The engine is its own user data, so the host function can call back into it while the outer
  // call is still running. The engine must therefore let the same thread enter again.
  ASSERT_TRUE(js->defineFunction(
      "back", 0,
      [](int, TJSParam*, TJSParam*, void* engine) {
        static_cast<QVJavaScript*>(engine)->callFunction("spin", 0, nullptr);
        return false;
      },
      js.get()));
  for (int i = 1; i <= 4; ++i) {
    EXPECT_FALSE(js->callFunction("spin", 0, nullptr)) << i;
    EXPECT_EQ(js->runawayStops(), i);
    TJSParam one;
    one.intValue = 1;
    int out = 0;
    // A short call after each stop shows that the engine still works and that a stop does not
    // carry over to the next entry.
    EXPECT_TRUE(js->callFunctionGetResultAsInt("quick", 1, &one, out, -1)) << i;
    EXPECT_EQ(out, 2);
  }
  js->callFunction("spinBack", 0, nullptr);
  EXPECT_EQ(js->runawayStops(), 5) << "the call back into the script is stopped too";
}

TEST_F(QVJavaScriptTest, PrintFuncParamsLogsEveryValue) {
  TJSParam params[3];
  params[0].intValue = 5;
  params[1].type = TJSParam::kString;
  params[1].stringValue = "s";
  params[2].type = TJSParam::kArray;
  TJSParam items[2];
  items[0].type = TJSParam::kBool;
  items[0].boolValue = true;
  items[1].type = TJSParam::kFloat;
  items[1].floatValue = 1.5f;
  params[2].items = items;
  params[2].itemCount = 2;
  QVJavaScript::printFuncParams("fn", 3, params);
  // With 0 and -1 the line has neither indent nor index: "param=5" here against the indented
  // "param[0]=5" above. Items of an array are indented by two more blanks.
  QVJavaScript::printParam(&params[0], 0, -1);
  params[2].items = nullptr;  // the items live on the stack
  EXPECT_EQ(logged(),
            "-- jvr: fn (3 params)\n"
            "-- jvr:   param[0]=5 (int)\n"
            "-- jvr:   param[1]='s' (str)\n"
            "-- jvr:   param[2]=2 items (array)\n"
            "-- jvr:     param[0]=1 (bool)\n"
            "-- jvr:     param[1]=1.500000 (float)\n"
            "-- jvr: param=5 (int)\n");
}

}  // namespace
