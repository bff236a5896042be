/*
 * Checks how key templates score pitch-class profiles and how a key is picked from the scores. A
 * profile holds twelve weights starting at A. A filter turns its template to each tonic, adds up
 * the weights it meets over successive calls and can normalise the sums. The class that holds a
 * set of such filters reports the best key with a confidence, or no key after silence. The fixture
 * opens a log file so that constructor complaints can be read back.
 */
#include "dsp/analysis/KeyProbability.h"

#include "common/QVLogging.h"
#include "dsp/analysis/Key.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// The index is semitones above the tonic. The tonic weighs 0.2, third and fifth 0.16, the other
// four scale notes 0.12: 0.2 + 2 * 0.16 + 4 * 0.12 = 1.
const std::vector<double> IONIAN = {0.2, 0, 0.12, 0, 0.16, 0.12, 0, 0.16, 0, 0.12, 0, 0.12};
const std::vector<double> NATURAL_MINOR = {0.2, 0, 0.12, 0.16, 0, 0.12, 0, 0.16, 0.12, 0, 0.12, 0};
const std::vector<double> HARMONIC_MINOR = {0.2, 0, 0.12, 0.16, 0, 0.12, 0, 0.16, 0.12, 0, 0, 0.12};

// Index 0 is A, so C is 3, E is 7 and G is 10. Repeats add up: {0, 0, 3} gives A a weight of 2.
// Values index the array directly and must be 0 to 11.
std::array<double, 12> profileOf(std::initializer_list<int> pitchClasses) {
  std::array<double, 12> p = {};
  for (int pc : pitchClasses) p[pc] += 1.0;
  return p;
}

class KeyProbabilityLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QVLogging::getInstance()->openLogFile(dir.file("log.txt").c_str())); }
  // TearDown runs before the members are destroyed, so the log is closed while dir still exists.
  void TearDown() override { QVLogging::getInstance()->closeLogFile(); }
  std::string logged() { return readFileText(dir.file("log.txt")); }
  TempDir dir;
};

TEST(KeyProbabilityFilterTest, TemplateTurnsToEveryTonic) {
  SingleKeyProbabilityFilter f(true, "ionian", IONIAN);
  for (int tonic = 0; tonic < 12; ++tonic)
    for (int k = 0; k < 12; ++k) EXPECT_EQ(IONIAN[k], f.matrix(tonic, (tonic + k) % 12));
  // A C major triad (C, E, G) scores best for the tonic C.
  std::array<double, 12> triad = profileOf({3, 7, 10});
  f.add(triad.data());
  int best = 0;
  for (int j = 1; j < 12; ++j)
    if (f.scores()[j] > f.scores()[best]) best = j;
  EXPECT_EQ(3, best);
  EXPECT_DOUBLE_EQ(0.2 + 0.16 + 0.16, f.scores()[3]);
}

TEST(KeyProbabilityFilterTest, MultiFilterTakesTheBestTemplatePerTonic) {
  MultiKeyProbabilityFilter f(false, "aeolian", {NATURAL_MINOR, HARMONIC_MINOR});
  // G and G# together over A: each minor template holds one of them, so the best template
  // scores one 0.12, where summing the templates would give two.
  std::array<double, 12> p = profileOf({10, 11});
  f.add(p.data());
  EXPECT_DOUBLE_EQ(0.12, f.scores()[0]);
  f.add(p.data());
  EXPECT_DOUBLE_EQ(0.24, f.scores()[0]);

  const int ints[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
  f.add(ints);
  EXPECT_DOUBLE_EQ(0.36, f.scores()[0]);
}

TEST(KeyProbabilityFilterTest, NormalisedScoresSumToOne) {
  SingleKeyProbabilityFilter f(false, "phrygian", {0.2, 0.12, 0, 0.16, 0, 0.12, 0, 0.16, 0.12, 0, 0.12, 0});
  // With no input the scores sum to 0, and normalising must then give zeros rather than 0 / 0.
  EXPECT_TRUE(f.isAllZeros());
  auto empty = f.getNormalizedProbabilities();
  for (double p : empty->probabilities()) EXPECT_EQ(0.0, p);

  std::array<double, 12> p = profileOf({0, 1, 3, 7});
  f.add(p.data());
  EXPECT_FALSE(f.isAllZeros());
  auto set = f.getNormalizedProbabilities();
  double total = 0;
  for (double v : set->probabilities()) total += v;
  EXPECT_NEAR(1.0, total, 1e-12);
  EXPECT_FALSE(set->isMajor());
  EXPECT_EQ("phrygian", set->name());
}

TEST_F(KeyProbabilityLogTest, BuiltInTemplatesPassTheirChecksAndBadOnesAreReported) {
  KeyProbability probability;
  EXPECT_EQ(6u, probability.filters().size());
  // This has to come before the two bad templates, which write to the same log.
  EXPECT_EQ("", logged()) << "sums such as 0.2 + 0.12 + ... are 1 within rounding";

  // Its sum is 1, so it fails on length alone; the next one has twelve entries and fails on the
  // sum alone.
  SingleKeyProbabilityFilter shortTemplate(true, "short", {0.5, 0.5});
  SingleKeyProbabilityFilter lightTemplate(true, "light", {0.1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  std::string log = logged();
  EXPECT_NE(std::string::npos,
            log.find("SingleKeyProbabilityFilter(): probabilities array is incorrect lengh for key=short"));
  EXPECT_NE(std::string::npos, log.find("SingleKeyProbabilityFilter(): total probability != 1.0 for key=light"));
}

TEST(KeyProbabilityTest, ChoosesTheBestKeyWithABoundedConfidence) {
  KeyProbability probability;
  EXPECT_TRUE(probability.allFiltersZero());

  // An A minor triad with its leading tone, as several short segments.
  std::array<double, 12> p = profileOf({0, 0, 3, 7, 11});
  // A counts twice, so HARMONIC_MINOR turned to A would score this profile 2 * 0.2 + 0.16 + 0.16 +
  // 0.12 = 0.84.
  for (int i = 0; i < 5; ++i) probability.add(p.data(), 0.05, 12);
  EXPECT_FALSE(probability.allFiltersZero());
  auto detected = probability.getDetectedKey(false);
  ASSERT_NE(nullptr, detected);
  EXPECT_EQ(&Key::getKey("Am"), detected->key);
  EXPECT_EQ(&Key::NO_KEY, detected->secondKey);
  EXPECT_GT(detected->confidence, 0.0);
  EXPECT_LE(detected->confidence, 1.0);
  EXPECT_EQ("Am", detected->toString(false));

  char expected[64];
  std::snprintf(expected, sizeof(expected), "[key: Am->, accuracy: %f]", detected->confidence);
  EXPECT_EQ(expected, detected->toString(true));
}

TEST(KeyProbabilityTest, SilentSegmentsLeaveNoKey) {
  KeyProbability probability;
  std::array<double, 12> silent = {};
  probability.add(silent.data(), 0.2, 12);
  EXPECT_TRUE(probability.allFiltersZero());
  // Finding no key is reported through NO_KEY and confidence 0, not through a null pointer.
  auto detected = probability.getDetectedKey(false);
  ASSERT_NE(nullptr, detected);
  EXPECT_EQ(&Key::NO_KEY, detected->key);
  EXPECT_EQ(0.0, detected->confidence);
}

}  // namespace
