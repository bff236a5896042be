// QVJavaScript_Core: the script engine over JavaScriptCore's C interface. One global context
// per engine; the library's own lock serialises every call into it, whichever thread makes it.
//
// A script calling a host function reaches the engine through a process-wide registry keyed
// by the script's global context. The script-visible "thisPointerParent" text is only checked
// against the engine's own identity text, never turned into a pointer: a script cannot make the
// engine dereference an address of its choosing.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "controllers/QVJavaScript.h"

// JavaScriptCore's JSGlobalContextRef, declared here so that the library's headers stay inside
// the engine's source file.
struct OpaqueJSContext;

class QVJavaScript_Core final : public QVJavaScript {
 public:
  // Arrays nested deeper than this convert as integers 0: a script can hand over an array that
  // contains itself.
  static constexpr int kMaxArrayDepth = 32;
  // At most this many values are converted for one call's arguments, whatever their shape: an
  // array holding itself twice would otherwise double at every level.
  static constexpr int kMaxConvertedValues = 65536;

  // Each entry into the script (evaluation, a call) may run this long before it is stopped.
  static constexpr double kRunTimeLimitSeconds = 1.0;

  explicit QVJavaScript_Core(char const* source);
  ~QVJavaScript_Core() override;
  QVJavaScript_Core(QVJavaScript_Core const&) = delete;
  QVJavaScript_Core& operator=(QVJavaScript_Core const&) = delete;

  bool isOk() override { return ok_; }
  bool defineFunction(char const* name, int paramCount, TQVHostFunction f, void* userData) override;
  bool testFunctionExists(char const* name) override;
  bool callFunction(char const* name, int count, TJSParam* params, bool mustBeFunction = false) override;
  bool callFunctionGetResultAsInt(char const* name, int count, TJSParam* params, int& out, int defaultValue,
                                  bool mustBeFunction = false) override;
  bool callFunctionGetResultAsString(char const* name, int count, TJSParam* params, char* out,
                                     char const* defaultValue, bool mustBeFunction = false) override;
  int runawayStops() const override { return runawayStops_.load(std::memory_order_relaxed); }
  // The library's time-limit callback: counts the stop.
  void noteRunawayStop() { runawayStops_.fetch_add(1, std::memory_order_relaxed); }

  // For the host-function trampoline: the entry of a name, false when it is not defined.
  bool findHostFunction(std::string const& name, TQVCallableFunc& entry);
  std::string const& identity() const { return identity_; }

 private:
  std::mutex functionsMutex_;  // guards functions_ only; never held while calling the library
  std::map<std::string, TQVCallableFunc> functions_;
  bool ok_ = false;
  OpaqueJSContext* context_ = nullptr;  // owned
  std::string identity_;                // the text stored in "thisPointerParent"
  std::atomic<int> runawayStops_{0};
};
