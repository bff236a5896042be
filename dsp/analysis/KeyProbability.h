// Accumulates the pitch-class profiles of one analysis and turns them into a key: six mode
// filters score every tonic, and the best (tonic, mode family) wins. Owned by one KeyDetector
// and used by its thread only.
#pragma once

#include "dsp/analysis/KeyProbabilityFilter.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class Key;

// A detection result. Keys are shared flyweights, never owned here.
struct DetectedKey {
  const Key* key;
  const Key* secondKey;
  double confidence = 0.0;

  DetectedKey();
  DetectedKey(const Key& key, const Key& secondKey, double confidence);

  // The preferred notation of the key, or with `verbose`
  // "[key: <key>-><second key>, accuracy: <confidence>]".
  std::string toString(bool verbose) const;
};

struct SortObjectWrapper {
  const Key* key;
  double probability;
};

class KeyProbability {
 public:
  KeyProbability();

  // Adds one segment's profile of `length` (12) values lasting `weightSeconds`.
  void add(const double* profile, double weightSeconds, int length);
  // Feeds the pending profile to the filters, normalised to a sum of 1.
  void processSegment();
  bool hasPending() const { return pendingWeight_ > 0.0; }

  // Null when nothing was detected; the argument is kept for callers and has no effect.
  std::unique_ptr<DetectedKey> getDetectedKey(bool unused = false) const;
  bool allFiltersZero() const;

  const std::vector<std::unique_ptr<KeyProbabilityFilter>>& filters() const { return filters_; }

 private:
  double pendingWeight_ = 0.0;
  std::array<double, 12> pending_ = {};
  std::vector<std::unique_ptr<KeyProbabilityFilter>> filters_;
};
