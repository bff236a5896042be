// QVVideoFrameRing: decoded pictures a little ahead of a deck's play position, written by the
// renderer's worker and read by the render thread, without a lock.
//
// Hand-over: an entry's time stamp is published (release) only after its pixels are
// complete, and is invalidated before the worker writes the entry again. The render thread
// marks the entry it uploads; the worker skips that entry rather than overwrite it (both
// sides use sequentially consistent operations on the mark and the time stamp, so one of
// them always sees the other). An entry whose memory could not be had is never written.
//
// allocate() and release() run while no worker exists (the render thread starts the worker
// after allocating and joins it before releasing).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QVVideoFrameRing {
 public:
  static constexpr double kEmpty = -1.0;
  // Entries farther than this from the position never count as nearest.
  static constexpr double kFarAwaySeconds = 3600.0;

  // `count` entries of `bytesPerFrame`; false when any allocation failed (those entries are
  // skipped, the others used).
  bool allocate(int count, std::size_t bytesPerFrame);
  void release();
  int count() const { return static_cast<int>(entries_.size()); }
  std::size_t bytesPerFrame() const { return bytesPerFrame_; }
  std::size_t allocatedBytes() const;

  // Worker: every time stamp back to empty.
  void clear();
  // Worker: the entry's pixels to write, its time stamp already empty; null when the entry
  // has no memory or is being uploaded.
  uint8_t* beginWrite(int index);
  void publish(int index, double pts);
  double pts(int index) const { return entries_[static_cast<std::size_t>(index)].pts.load(); }
  // Smallest and largest time stamp in use; false when the ring is empty.
  bool range(double& smallest, double& largest) const;
  // Whether the entry holds the frame due at `position` (the latest at or before it) or one
  // after it.
  bool isNeeded(int index, double position) const;
  // Whether some entry lies within `seconds` of `position`.
  bool hasFrameWithin(double position, double seconds) const;

  // Render thread: the entry nearest to `position` (-1 when none counts) and its time stamp.
  int nearest(double position, double& pts) const;
  // Render thread: the entry's pixels when it still holds `pts`; then endRead() after use.
  uint8_t const* beginRead(int index, double pts);
  void endRead() { inUpload_.store(-1); }

 private:
  struct Entry {
    std::unique_ptr<uint8_t[]> pixels;
    std::atomic<double> pts{kEmpty};
  };

  std::vector<Entry> entries_;
  std::size_t bytesPerFrame_ = 0;
  std::atomic<int> inUpload_{-1};
};
