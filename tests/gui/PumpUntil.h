// Runs the toolkit's loop on the main thread until something a test waits for has happened.
// The wait is a limit, not a measurement: it returns as soon as `done` holds, so it is sized
// for a loaded machine and scaled by the build's sanitizer slowdown (ThreadSanitizer can hold
// every new thread for seconds while it reports in another).
#pragma once

#include <wx/app.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>

#include "tests/support/SanitizerSlowdown.h"

// Whether `done` held within `plainBuildSeconds` (times the slowdown).
inline bool pumpUntil(std::function<bool()> const& done, double plainBuildSeconds = 10) {
  auto const end = std::chrono::steady_clock::now() +
                   std::chrono::duration<double>(plainBuildSeconds * testsupport::kSanitizerSlowdown);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    wxYield();
    wxMilliSleep(5);
  }
  return true;
}
