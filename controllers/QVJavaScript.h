// QVJavaScript: the script engine interface used by skins and controller scripts, and
// TJSParam, the one value type exchanged with scripts in both directions.
//
// Threads: one engine may be entered from the main thread and the render thread; the script
// library serialises the calls. Host functions run on the thread that called into the script,
// while that thread holds the library's lock: a host function must never wait for another
// thread that may itself be calling into the same engine.
//
// Ownership: arrays of TJSParam are counted arrays made with new[] and released with
// freeParams. The engine owns and frees the arguments it passes to a host function, and the
// items of a result the host function returns.
#pragma once

#include "common/QVString.h"

struct TJSParam {
  static constexpr int kInt = 0;
  static constexpr int kFloat = 1;
  static constexpr int kBool = 2;
  static constexpr int kString = 3;
  static constexpr int kArray = 4;

  int type = kInt;
  int intValue = 0;
  float floatValue = 0;
  bool boolValue = false;
  QVString stringValue;
  TJSParam* items = nullptr;  // owned, itemCount entries, for kArray
  int itemCount = 0;
};

// A host function: returns true when it has set *result, false to give the script undefined.
using TQVHostFunction = bool (*)(int count, TJSParam* params, TJSParam* result, void* userData);

struct TQVCallableFunc {
  TQVHostFunction f = nullptr;
  void* userData = nullptr;
};

class QVJavaScript {
 public:
  // Texts crossing the boundary are cut to this many bytes of UTF-8, on a character boundary.
  static constexpr int kMaxTextBytes = 1023;

  // A new engine evaluated from source. Never null; the caller checks isOk() and deletes the
  // engine when it is not.
  static QVJavaScript* create(char const* source);

  static void freeParams(TJSParam*& params, int count);
  static void freeParamArrays(TJSParam* param);
  static void printFuncParams(char const* name, int count, TJSParam* params);
  static void printParam(TJSParam* param, int indent, int index);

  virtual ~QVJavaScript() = default;
  virtual bool isOk() = 0;
  virtual bool defineFunction(char const* name, int paramCount, TQVHostFunction f, void* userData) = 0;
  virtual bool testFunctionExists(char const* name) = 0;
  virtual bool callFunction(char const* name, int count, TJSParam* params, bool mustBeFunction = false) = 0;
  virtual bool callFunctionGetResultAsInt(char const* name, int count, TJSParam* params, int& out,
                                          int defaultValue, bool mustBeFunction = false) = 0;
  // out holds kMaxTextBytes + 1 bytes.
  virtual bool callFunctionGetResultAsString(char const* name, int count, TJSParam* params, char* out,
                                             char const* defaultValue, bool mustBeFunction = false) = 0;
  // How many entries into the script ran past the engine's time limit and were stopped.
  virtual int runawayStops() const { return 0; }
};
