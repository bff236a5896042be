#include "gui_nodes/QVSkinScriptScope.h"

#include <utility>

namespace {

thread_local int scriptDepth = 0;
thread_local std::function<void()> deferred;

}  // namespace

QVSkinScriptScope::QVSkinScriptScope() { ++scriptDepth; }

QVSkinScriptScope::~QVSkinScriptScope() {
  if (--scriptDepth > 0) return;
  // Taken out first: the deferred work may run scripts (and defer again) itself.
  std::function<void()> work = std::exchange(deferred, nullptr);
  if (work) work();
}

bool QVSkinScriptScope::active() { return scriptDepth > 0; }

void QVSkinScriptScope::runWhenScriptsReturn(std::function<void()> fn) {
  if (scriptDepth == 0) {
    if (fn) fn();
    return;
  }
  deferred = std::move(fn);
}
