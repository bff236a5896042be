#include "dsp/analysis/KeyProbability.h"

#include "common/NumberText.h"
#include "dsp/analysis/Key.h"

#include <algorithm>
#include <array>

namespace {

// Pending profiles are flushed to the filters once they cover this much audio (seconds).
constexpr double SEGMENT_FLUSH_SECONDS = 0.1;

// Pitch-class names for the key texts, 0 = A.
constexpr const char* PITCH_NAMES[12] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};

// The 24 keys a set can name, looked up once: the detector asks after every segment, and a
// lookup by name parses it and takes the registry's lock. The registry keeps its keys for the
// life of the process.
const Key& keyOf(int pitchClass, bool major) {
  static const std::array<const Key*, 24> keys = [] {
    std::array<const Key*, 24> table{};
    for (int pc = 0; pc < 12; ++pc) {
      table[static_cast<size_t>(pc)] = &Key::getKey(PITCH_NAMES[pc]);
      table[static_cast<size_t>(12 + pc)] = &Key::getKey(std::string(PITCH_NAMES[pc]) + 'm');
    }
    return table;
  }();
  return *keys[static_cast<size_t>((major ? 0 : 12) + pitchClass)];
}

}  // namespace

DetectedKey::DetectedKey() : key(&Key::NO_KEY), secondKey(&Key::NO_KEY) {}

DetectedKey::DetectedKey(const Key& k, const Key& second, double c)
    : key(&k), secondKey(&second), confidence(c) {}

std::string DetectedKey::toString(bool verbose) const {
  if (!verbose) return key->getPreferredKeyNotation();
  // Six decimals with a decimal point whatever the user's locale: the text may end up in logs
  // and files.
  return "[key: " + key->getPreferredKeyNotation() + "->" + secondKey->getPreferredKeyNotation() +
         ", accuracy: " + numtext::fromDouble(confidence, 6) + "]";
}

KeyProbability::KeyProbability() {
  using T = std::vector<double>;
  const T ionian = {0.2, 0, 0.12, 0, 0.16, 0.12, 0, 0.16, 0, 0.12, 0, 0.12};
  const T lydian = {0.2, 0, 0.12, 0, 0.16, 0, 0.12, 0.16, 0, 0.12, 0, 0.12};
  const T mixolydian = {0.2, 0, 0.12, 0, 0.16, 0.12, 0, 0.16, 0, 0.12, 0.12, 0};
  const T aeolianNatural = {0.2, 0, 0.12, 0.16, 0, 0.12, 0, 0.16, 0.12, 0, 0.12, 0};
  const T aeolianHarmonic = {0.2, 0, 0.12, 0.16, 0, 0.12, 0, 0.16, 0.12, 0, 0, 0.12};
  const T dorianA = {0.2, 0, 0.12, 0.16, 0, 0.12, 0, 0.16, 0, 0.12, 0.12, 0};
  const T dorianB = {0.2, 0, 0.12, 0.16, 0, 0.12, 0, 0.16, 0, 0.12, 0, 0.12};
  const T phrygian = {0.2, 0.12, 0, 0.16, 0, 0.12, 0, 0.16, 0.12, 0, 0.12, 0};

  filters_.push_back(std::make_unique<SingleKeyProbabilityFilter>(true, "ionian", ionian));
  filters_.push_back(std::make_unique<SingleKeyProbabilityFilter>(true, "lydian", lydian));
  filters_.push_back(std::make_unique<SingleKeyProbabilityFilter>(true, "mixolydian", mixolydian));
  filters_.push_back(std::make_unique<MultiKeyProbabilityFilter>(
      false, "aeolian", std::vector<T>{aeolianNatural, aeolianHarmonic}));
  filters_.push_back(
      std::make_unique<MultiKeyProbabilityFilter>(false, "dorian", std::vector<T>{dorianA, dorianB}));
  filters_.push_back(std::make_unique<SingleKeyProbabilityFilter>(false, "phrygian", phrygian));
}

void KeyProbability::add(const double* profile, double weightSeconds, int length) {
  pendingWeight_ += weightSeconds;
  for (int i = 0; i < length && i < 12; ++i) pending_[i] += profile[i];
  if (pendingWeight_ > SEGMENT_FLUSH_SECONDS) processSegment();
}

void KeyProbability::processSegment() {
  double total = 0.0;
  for (double v : pending_) total += v;
  if (total > 0.0)
    for (double& v : pending_) v /= total;
  for (auto& filter : filters_) filter->add(pending_.data());
  pendingWeight_ = 0.0;
  pending_.fill(0.0);
}

bool KeyProbability::allFiltersZero() const {
  for (const auto& filter : filters_)
    if (!filter->isAllZeros()) return false;
  return true;
}

std::unique_ptr<DetectedKey> KeyProbability::getDetectedKey(bool) const {
  std::vector<SortObjectWrapper> pool;
  double maxP = 0.0;
  double minP = 0.0;
  double total = 0.0;
  bool first = true;
  for (const auto& filter : filters_) {
    std::unique_ptr<KeyProbabilitySet> set = filter->getNormalizedProbabilities();
    for (int pc = 0; pc < 12; ++pc) {
      double p = set->probabilities()[pc];
      pool.push_back({&keyOf(pc, set->isMajor()), p});
      if (first || p > maxP) maxP = p;
      if (first || p < minP) minP = p;
      first = false;
      total += p;
    }
  }
  if (pool.empty()) return nullptr;
  std::stable_sort(pool.begin(), pool.end(), [](const SortObjectWrapper& a, const SortObjectWrapper& b) {
    return a.probability < b.probability;
  });
  const SortObjectWrapper& best = pool.back();
  if (best.probability == 0.0) return std::make_unique<DetectedKey>(Key::NO_KEY, Key::NO_KEY, 0.0);

  // How far the winner stands above the average, against the full spread of scores. Equal
  // scores everywhere mean nothing was learnt, not a division by zero.
  double confidence = 0.0;
  if (maxP > minP) {
    double mean = total / (12.0 * static_cast<double>(filters_.size()));
    confidence = std::clamp((maxP - mean) / (maxP - minP), 0.0, 1.0);
  }
  return std::make_unique<DetectedKey>(*best.key, Key::NO_KEY, confidence);
}
