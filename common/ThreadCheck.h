// Calls that belong to one thread say so: QV_CHECK_THREAD(condition, "what") states that the
// calling thread is the one the call expects. In debug builds and in the test executables (which
// switch on fail-fast before main) a call on the wrong thread ends the process with the call's
// name, so a test that makes one fails at the spot. A release build logs the first wrong call of
// the process and goes on: the check costs one comparison.
#pragma once

namespace threadcheck {

// True in debug builds; test executables set it at start-up.
void setFailFast(bool on);
bool failFast();

// Reports a call made on the wrong thread. `what` must be a string literal.
void wrongThread(char const* what);

}  // namespace threadcheck

#define QV_CHECK_THREAD(onExpectedThread, what)              \
  do {                                                       \
    if (!(onExpectedThread)) threadcheck::wrongThread(what); \
  } while (0)
