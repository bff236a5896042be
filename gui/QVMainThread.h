// The main thread owns the toolkit. Code that may run on another thread (the render thread, a
// worker) asks isMainThread() and hands toolkit work over with postToMainThread(); code that
// must only run on the main thread states it with assertMainThread().
#pragma once

#include <functional>

// True on the toolkit's main thread (the one that started it). Before the toolkit starts,
// true on the thread that first asked.
bool isMainThread();

// Runs `fn` later on the main thread, in the order posted, through the toolkit's thread-safe
// CallAfter. Any thread may post. False, logged, when there is no application to run it.
bool postToMainThread(std::function<void()> fn);
// Whether there is an application to run what is posted (tests may run without one).
bool canPostToMainThread();

// Reports a call made off the main thread: logged with `what` always; in debug builds and in
// tests (setMainThreadViolationHandler) a failure as well.
void assertMainThread(char const* what);

// Tests install a handler that fails the test; null restores the default (debug: abort,
// release: log only).
using QVMainThreadViolationHandler = void (*)(char const* what);
void setMainThreadViolationHandler(QVMainThreadViolationHandler handler);
