// Mode templates of the key detector. A filter scores every tonic (0 = A ... 11 = G#) by how
// well the pitch-class profiles it is fed match its template rotated to that tonic; a multi
// filter keeps, per tonic, the best of several templates (natural and harmonic minor).
// Filters belong to one KeyProbability and are used by its detector's thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

// The 12 scores of one filter divided by their sum, with the filter's major flag and name.
class KeyProbabilitySet {
 public:
  KeyProbabilitySet(const std::array<double, 12>& probabilities, bool major, std::string name);
  const std::array<double, 12>& probabilities() const { return probabilities_; }
  bool isMajor() const { return major_; }
  const std::string& name() const { return name_; }

 private:
  std::array<double, 12> probabilities_;
  bool major_;
  std::string name_;
};

class KeyProbabilityFilter {
 public:
  KeyProbabilityFilter(bool major, std::string name) : major_(major), name_(std::move(name)) {}
  virtual ~KeyProbabilityFilter() = default;

  virtual void add(const double* profile) = 0;
  virtual void add(const int* profile) = 0;
  virtual std::unique_ptr<KeyProbabilitySet> getNormalizedProbabilities() const = 0;
  virtual bool isAllZeros() const = 0;

  bool isMajor() const { return major_; }
  const std::string& name() const { return name_; }

 protected:
  std::unique_ptr<KeyProbabilitySet> normalized(const std::array<double, 12>& scores) const;
  static bool allZeros(const std::array<double, 12>& scores);

 private:
  bool major_;
  std::string name_;
};

class SingleKeyProbabilityFilter : public KeyProbabilityFilter {
 public:
  SingleKeyProbabilityFilter(bool major, std::string name, const std::vector<double>& keyTemplate);

  void add(const double* profile) override;
  void add(const int* profile) override;
  std::unique_ptr<KeyProbabilitySet> getNormalizedProbabilities() const override;
  bool isAllZeros() const override { return allZeros(scores_); }

  const std::array<double, 12>& scores() const { return scores_; }
  void clearScores() { scores_.fill(0.0); }
  // Row j is the template turned so that its tonic sits on pitch class j.
  double matrix(int tonic, int pitchClass) const { return matrix_[tonic][pitchClass]; }

 private:
  double matrix_[12][12] = {};
  std::array<double, 12> scores_ = {};
};

class MultiKeyProbabilityFilter : public KeyProbabilityFilter {
 public:
  MultiKeyProbabilityFilter(bool major, std::string name,
                            const std::vector<std::vector<double>>& templates);

  void add(const double* profile) override;
  void add(const int* profile) override;
  std::unique_ptr<KeyProbabilitySet> getNormalizedProbabilities() const override;
  bool isAllZeros() const override { return allZeros(scores_); }

  const std::array<double, 12>& scores() const { return scores_; }

 private:
  std::vector<std::unique_ptr<SingleKeyProbabilityFilter>> filters_;
  std::array<double, 12> scores_ = {};
};
