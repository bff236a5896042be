/*
 * Counts calls to forbidden services made while the calling thread is inside an audio callback.
 * The scope object raises and lowers a per-thread depth; noteForbiddenCall tests it and updates
 * counters shared by the whole process.
 */
#include "common/RealtimeCheck.h"

#include <atomic>

namespace rtcheck {

namespace {

// A depth rather than a flag keeps the thread marked until the outermost of nested scopes ends.
thread_local int tlCallbackDepth = 0;
std::atomic<uint64_t> gViolations{0};
std::atomic<char const*> gFirstViolation{""};
std::atomic<char const*> gLastViolation{""};

}  // namespace

ScopedAudioCallback::ScopedAudioCallback() { ++tlCallbackDepth; }
ScopedAudioCallback::~ScopedAudioCallback() { --tlCallbackDepth; }

bool inAudioCallback() { return tlCallbackDepth > 0; }

void noteForbiddenCall(char const* what) {
  if (tlCallbackDepth == 0) return;
  gLastViolation.store(what, std::memory_order_relaxed);
  if (gViolations.fetch_add(1, std::memory_order_relaxed) == 0) gFirstViolation.store(what, std::memory_order_relaxed);
}

uint64_t violationCount() { return gViolations.load(); }
char const* firstViolation() { return gFirstViolation.load(); }
char const* lastViolation() { return gLastViolation.load(); }
void resetViolations() {
  gViolations = 0;
  gFirstViolation = "";
  gLastViolation = "";
}

}  // namespace rtcheck
