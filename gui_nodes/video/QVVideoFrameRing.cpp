/*
 * Keeps a fixed set of picture buffers, each with a time stamp that says which frame it holds or
 * that it holds none. The writer takes a buffer with beginWrite(), fills it and calls publish();
 * the reader picks one with nearest(), marks it with beginRead() and ends with endRead(). The
 * searches scan the whole ring, so entries need not be in time order.
 */
#include "gui_nodes/video/QVVideoFrameRing.h"

#include <cmath>
#include <limits>
#include <new>

bool QVVideoFrameRing::allocate(int count, std::size_t bytesPerFrame) {
  entries_ = std::vector<Entry>(static_cast<std::size_t>(count > 0 ? count : 0));
  bytesPerFrame_ = bytesPerFrame;
  bool all = true;
  for (Entry& entry : entries_) {
    entry.pixels.reset(bytesPerFrame > 0 ? new (std::nothrow) uint8_t[bytesPerFrame] : nullptr);
    if (!entry.pixels) all = false;
  }
  return all;
}

void QVVideoFrameRing::release() {
  entries_.clear();
  bytesPerFrame_ = 0;
  inUpload_.store(-1);
}

std::size_t QVVideoFrameRing::allocatedBytes() const {
  std::size_t total = 0;
  for (Entry const& entry : entries_) total += entry.pixels ? bytesPerFrame_ : 0;
  return total;
}

void QVVideoFrameRing::clear() {
  for (Entry& entry : entries_) entry.pts.store(kEmpty);
}

// The stamp is emptied before the mark is read, while beginRead() sets its mark before it reads
// the stamp; swapping either pair could let both sides use the pixels at once. An entry refused
// because of the mark stays empty.
uint8_t* QVVideoFrameRing::beginWrite(int index) {
  Entry& entry = entries_[static_cast<std::size_t>(index)];
  if (!entry.pixels) return nullptr;
  entry.pts.store(kEmpty);
  if (inUpload_.load() == index) return nullptr;
  return entry.pixels.get();
}

void QVVideoFrameRing::publish(int index, double pts) { entries_[static_cast<std::size_t>(index)].pts.store(pts); }

bool QVVideoFrameRing::range(double& smallest, double& largest) const {
  smallest = std::numeric_limits<double>::max();
  largest = kEmpty;
  bool any = false;
  for (Entry const& entry : entries_) {
    double const pts = entry.pts.load();
    if (pts == kEmpty) continue;
    any = true;
    if (pts < smallest) smallest = pts;
    if (pts > largest) largest = pts;
  }
  return any;
}

bool QVVideoFrameRing::isNeeded(int index, double position) const {
  double const pts = entries_[static_cast<std::size_t>(index)].pts.load();
  if (pts < 0.0) return false;
  if (pts >= position) return true;
  // A frame before the position is needed only while no later one is due: at position 1.05, stamp
  // 1.00 is not needed once another entry holds 1.04.
  for (Entry const& entry : entries_) {
    double const other = entry.pts.load();
    if (other > pts && other <= position) return false;
  }
  return true;
}

bool QVVideoFrameRing::hasFrameWithin(double position, double seconds) const {
  for (Entry const& entry : entries_) {
    double const pts = entry.pts.load();
    if (pts >= 0.0 && std::fabs(pts - position) <= seconds) return true;
  }
  return false;
}

int QVVideoFrameRing::nearest(double position, double& pts) const {
  int best = -1;
  double bestDistance = kFarAwaySeconds;
  for (int i = 0; i < count(); ++i) {
    double const candidate = entries_[static_cast<std::size_t>(i)].pts.load();
    if (candidate < 0.0) continue;
    double const distance = std::fabs(candidate - position);
    // A distance of exactly kFarAwaySeconds fails, and of two equally near entries the lower index
    // wins. Without a match pts is left untouched.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
      pts = candidate;
    }
  }
  return best;
}

uint8_t const* QVVideoFrameRing::beginRead(int index, double pts) {
  inUpload_.store(index);
  Entry const& entry = entries_[static_cast<std::size_t>(index)];
  if (entry.pts.load() != pts || !entry.pixels) {
    inUpload_.store(-1);
    return nullptr;
  }
  return entry.pixels.get();
}
