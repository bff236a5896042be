/*
 * Sends diagnostic lines to stderr at once or, when deferred, through a ring that line fills and
 * flush empties. The producer writes only head_ and the flusher only tail_; each one's release
 * store, paired with the other's acquire load, hands the slots over without a lock.
 */
#include "dsp/nreverb/nrev/QV_diag.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool>& tracingFlag() {
  static std::atomic<bool> flag{[] {
    char const* v = std::getenv("VELMORANT_REVERB_TRACE");
    return v != nullptr && std::strcmp(v, "0") != 0 && *v != '\0';
  }()};
  return flag;
}

}  // namespace

void QV_diag::setTracing(bool on) { tracingFlag().store(on, std::memory_order_relaxed); }
bool QV_diag::tracing() { return tracingFlag().load(std::memory_order_relaxed); }

void QV_diag::line(char const* format, long a, long b) {
  if (!deferred_.load(std::memory_order_relaxed)) {
    std::fprintf(stderr, format, a, b);
    return;
  }
  uint32_t const head = head_.load(std::memory_order_relaxed);
  // The unsigned difference survives counter wrap: head 2 with tail 4294967290 gives 8 waiting
  // lines. A full ring drops the new line and keeps the old ones.
  if (head - tail_.load(std::memory_order_acquire) >= kCapacity) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  ring_[head % kCapacity] = Record{format, a, b};
  head_.store(head + 1, std::memory_order_release);
}

int QV_diag::flush() {
  int printed = 0;
  uint32_t tail = tail_.load(std::memory_order_relaxed);
  while (tail != head_.load(std::memory_order_acquire)) {
    Record const r = ring_[tail % kCapacity];
    std::fprintf(stderr, r.format, r.a, r.b);
    tail_.store(++tail, std::memory_order_release);
    ++printed;
  }
  return printed;
}

void QV_diagLine(QV_diag* diag, char const* format, long a, long b) {
  if (!QV_diag::tracing()) return;
  if (diag != nullptr) diag->line(format, a, b);
  else std::fprintf(stderr, format, a, b);
}
