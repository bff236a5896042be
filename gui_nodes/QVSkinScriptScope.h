// QVSkinScriptScope marks the calling thread as running skin script code for its lifetime.
// The host wraps every call into a skin script with one. Code that would replace the script
// engine (a skin load) asks active() and, inside a script, defers itself to
// runWhenScriptsReturn(): the deferred work runs on the same thread as soon as its outermost
// scope ends, after the script has returned. Nesting is allowed.
#pragma once

#include <functional>

class QVSkinScriptScope {
 public:
  QVSkinScriptScope();
  ~QVSkinScriptScope();
  QVSkinScriptScope(QVSkinScriptScope const&) = delete;
  QVSkinScriptScope& operator=(QVSkinScriptScope const&) = delete;

  // True while the calling thread is inside a scope.
  static bool active();
  // Runs `fn` now when no scope is active on this thread, else when the outermost one ends.
  // A later deferral on the same thread replaces an earlier one: only the last request counts.
  static void runWhenScriptsReturn(std::function<void()> fn);
};
