/*
 * Scores the 12 tonics by the dot product of a pitch-class profile with a template rotated to each
 * tonic. Scores add up over successive profiles; reading them divides a copy by its sum and leaves
 * the running totals as they were. With several templates, one inner filter per template scores
 * each profile on its own, and only the higher result per tonic joins the outer totals.
 */
#include "dsp/analysis/KeyProbabilityFilter.h"

#include "common/QVLogging.h"

#include <cmath>

namespace {

// Template sums are sums of decimal fractions (0.2 + 0.12 + 0.16 ...), which binary doubles
// only approximate; an exact comparison with 1 would report sound templates as broken.
constexpr double TEMPLATE_SUM_TOLERANCE = 1e-9;

std::array<double, 12> toDoubles(const int* profile) {
  std::array<double, 12> v;
  for (int i = 0; i < 12; ++i) v[i] = profile[i];
  return v;
}

}  // namespace

KeyProbabilitySet::KeyProbabilitySet(const std::array<double, 12>& probabilities, bool major,
                                     std::string name)
    : probabilities_(probabilities), major_(major), name_(std::move(name)) {
  double total = 0.0;
  for (double p : probabilities_) total += p;
  // An empty set (a filter that saw only silence) is legitimately all zeros.
  if (total != 0.0 && std::fabs(total - 1.0) >= 1.0)
    QVLOG("KeyProbabilitySet(): improper probability set, total=%f", total);
}

bool KeyProbabilityFilter::allZeros(const std::array<double, 12>& scores) {
  for (double s : scores)
    if (s > 0.0) return false;
  return true;
}

std::unique_ptr<KeyProbabilitySet> KeyProbabilityFilter::normalized(
    const std::array<double, 12>& scores) const {
  double total = 0.0;
  for (double s : scores) total += s;
  std::array<double, 12> p = {};
  // With a total of 0 the division is skipped and the set stays all zeros, so silence yields no
  // NaN.
  if (total > 0.0)
    for (int i = 0; i < 12; ++i) p[i] = scores[i] / total;
  return std::make_unique<KeyProbabilitySet>(p, isMajor(), name());
}

SingleKeyProbabilityFilter::SingleKeyProbabilityFilter(bool major, std::string name,
                                                       const std::vector<double>& keyTemplate)
    : KeyProbabilityFilter(major, std::move(name)) {
  if (keyTemplate.size() != 12) {
    // The parameter `name` was moved into the base class above, so the text is read back through
    // this->name().
    QVLOG("SingleKeyProbabilityFilter(): probabilities array is incorrect lengh for key=%s",
          this->name().c_str());
    // matrix_ stays all zeros here, so finite profiles add nothing to the scores.
    return;
  }
  double total = 0.0;
  for (double p : keyTemplate) total += p;
  if (std::fabs(total - 1.0) > TEMPLATE_SUM_TOLERANCE)
    QVLOG("SingleKeyProbabilityFilter(): total probability != 1.0 for key=%s", this->name().c_str());
  // Wraps past G#: for tonic j = 9 and k = 4, (9 + 4) % 12 = 1, so the fifth weight lands on pitch
  // class 1.
  for (int j = 0; j < 12; ++j)
    for (int k = 0; k < 12; ++k) matrix_[j][(j + k) % 12] = keyTemplate[k];
}

void SingleKeyProbabilityFilter::add(const double* profile) {
  for (int j = 0; j < 12; ++j) {
    double s = 0.0;
    for (int i = 0; i < 12; ++i) s += matrix_[j][i] * profile[i];
    scores_[j] += s;
  }
}

// The temporary array lives until the call ends, long enough for the pointer.
void SingleKeyProbabilityFilter::add(const int* profile) { add(toDoubles(profile).data()); }

std::unique_ptr<KeyProbabilitySet> SingleKeyProbabilityFilter::getNormalizedProbabilities() const {
  return normalized(scores_);
}

MultiKeyProbabilityFilter::MultiKeyProbabilityFilter(
    bool major, std::string name, const std::vector<std::vector<double>>& templates)
    : KeyProbabilityFilter(major, std::move(name)) {
  for (const std::vector<double>& t : templates)
    filters_.push_back(std::make_unique<SingleKeyProbabilityFilter>(major, this->name(), t));
}

void MultiKeyProbabilityFilter::add(const double* profile) {
  std::array<double, 12> best = {};
  for (auto& filter : filters_) {
    // The inner scores are scratch: without clearing, earlier profiles would count again in this
    // comparison.
    filter->clearScores();
    filter->add(profile);
    for (int j = 0; j < 12; ++j)
      if (filter->scores()[j] > best[j]) best[j] = filter->scores()[j];
  }
  // The winner is chosen per profile and tonic, so different templates may contribute over time:
  // scores of 0.10 and 0.14 add 0.14.
  for (int j = 0; j < 12; ++j) scores_[j] += best[j];
}

void MultiKeyProbabilityFilter::add(const int* profile) { add(toDoubles(profile).data()); }

std::unique_ptr<KeyProbabilitySet> MultiKeyProbabilityFilter::getNormalizedProbabilities() const {
  return normalized(scores_);
}
