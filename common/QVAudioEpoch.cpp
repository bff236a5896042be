#include "common/QVAudioEpoch.h"

#include <atomic>

namespace {

std::atomic<int> gRunningDevices{0};
std::atomic<uint64_t> gEpoch{0};

}  // namespace

void QVAudioEpoch::deviceStarted() { gRunningDevices.fetch_add(1, std::memory_order_acq_rel); }

void QVAudioEpoch::deviceStopped() {
  gRunningDevices.fetch_sub(1, std::memory_order_acq_rel);
  // A stopped device ends its last callback before this returns: count it as finished.
  gEpoch.fetch_add(1, std::memory_order_acq_rel);
}

bool QVAudioEpoch::deviceRunning() { return gRunningDevices.load(std::memory_order_acquire) > 0; }

void QVAudioEpoch::callbackEnded() { gEpoch.fetch_add(1, std::memory_order_release); }

uint64_t QVAudioEpoch::current() { return gEpoch.load(std::memory_order_acquire); }
