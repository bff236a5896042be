// The engine's diagnostic lines on standard error. Set-up calls made on a control thread print
// at once. When the engine is re-set on the audio thread (a preset applied at the start of a
// block) the owner switches the sink to deferred: the lines are recorded in a fixed ring and
// printed later by a control thread through flush(), so the audio thread never touches stdio.
// One producer (the thread that drives the engine) and one flushing thread at a time.
//
// The components' sizing lines (and the rate and converter set-up lines) are traces for
// whoever tunes the network, some sixty for every engine built: they pass QV_diagLine only while tracing is on (VELMORANT_REVERB_TRACE=1 in the
// environment, or setTracing), so that a normal start logs none of them. Failures are printed
// straight to standard error, whatever the setting.
#pragma once

#include <atomic>
#include <cstdint>

class QV_diag {
 public:
  // `format` is a string literal with at most two %ld conversions.
  void line(char const* format, long a, long b = 0);

  void setDeferred(bool deferred) { deferred_.store(deferred, std::memory_order_relaxed); }
  bool isDeferred() const { return deferred_.load(std::memory_order_relaxed); }
  // Control thread: prints the recorded lines in order. Returns how many were printed.
  int flush();
  // Lines lost because the ring was full when they were recorded.
  uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

  // Process-wide; any thread.
  static void setTracing(bool on);
  static bool tracing();

 private:
  struct Record {
    char const* format;
    long a, b;
  };
  static constexpr uint32_t kCapacity = 64;
  Record ring_[kCapacity] = {};
  std::atomic<uint32_t> head_{0};  // next to write
  std::atomic<uint32_t> tail_{0};  // next to print
  std::atomic<bool> deferred_{false};
  std::atomic<uint64_t> dropped_{0};
};

// A trace line: nothing unless tracing is on; then through `diag`, or straight to standard
// error when it is null.
void QV_diagLine(QV_diag* diag, char const* format, long a, long b = 0);
