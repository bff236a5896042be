/*
 * Checks the trellis codes by sending words through the encoder, adding noise where asked, and
 * decoding them again. The noiseless and the small-noise test share one helper and one table of
 * configurations, so a new row joins both. A round trip alone would also pass if encoder and
 * decoder agreed on a wrong trellis, so the last tests pin constellation points, outputs and next
 * states to fixed values.
 */
#include "dsp/timecode/CTrellisCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "dsp/timecode/C16QAMTCM.h"
#include "dsp/timecode/C8PSKTCM.h"
#include "dsp/timecode/CTable_TCM.h"

namespace {

struct Configuration {
  const char* name;
  std::unique_ptr<CTrellisCode> (*make)();
  // `symbols` includes the tails, and the three numbers must fit each other. A 16-QAM symbol takes
  // three bits, so 8 symbols with 2 tails carry 6 * 3 = 18 bits, and the tails the other 2 of the
  // 20.
  int symbols, tails, bits;
};

const Configuration kConfigurations[] = {
    {"8-PSK 8 states", [] { return std::unique_ptr<CTrellisCode>(new C8PSKTCM(3)); }, 10, 3, 17},
    {"8-PSK 16 states", [] { return std::unique_ptr<CTrellisCode>(new C8PSKTCM(4)); }, 11, 2, 18},
    {"16-QAM 16 states", [] { return std::unique_ptr<CTrellisCode>(new C16QAMTCM(4)); }, 8, 2, 20},
    {"16-QAM 16 states short", [] { return std::unique_ptr<CTrellisCode>(new C16QAMTCM(4)); }, 5, 2, 11},
    {"16-QAM 8 states", [] { return std::unique_ptr<CTrellisCode>(new C16QAMTCM(3)); }, 8, 2, 20},
    {"table 8-PSK 16 states",
     [] { return std::unique_ptr<CTrellisCode>(new CTable_TCM(CTable_TCM::eightPskSixteenStates())); }, 11, 2, 18},
};

// Round trips words through the encoder, adds noise of the given deviation, and counts the
// words that come back wrong; `worstMetric` gets the largest state-0 metric seen.
int wrongWords(const Configuration& c, double noise, double& worstMetric) {
  auto code = c.make();
  EXPECT_TRUE(code->GetStatus()) << c.name;
  std::mt19937_64 random(7);
  std::normal_distribution<double> gauss(0.0, noise);
  int wrong = 0;
  worstMetric = 0.0;
  for (int trial = 0; trial < 2000; ++trial) {
    uint64_t word = random() & ((uint64_t(1) << c.bits) - 1);
    // The first trials take the edges of the range, which random words would hardly hit: 0, then
    // the seven highest words. With 17 bits trial 1 gives 131071 and trial 7 gives 131065.
    if (trial < 8) word = trial == 0 ? 0 : (uint64_t(1) << c.bits) - 1 - uint64_t(trial - 1);
    double I[16], Q[16];
    int state = 0;
    int n = code->EncodeSequence(word, I, Q, state, c.bits, c.tails);
    EXPECT_EQ(n, c.symbols) << c.name;
    EXPECT_EQ(state, 0) << c.name << ": the tails end in state 0";
    for (int k = 0; k < n; ++k) {
      I[k] += noise > 0.0 ? gauss(random) : 0.0;
      Q[k] += noise > 0.0 ? gauss(random) : 0.0;
    }
    double metrics[64];
    uint64_t decoded = code->DecodeSequence(I, Q, n, c.tails, metrics, nullptr);
    if (decoded != word) ++wrong;
    // The encoder ended in state 0, so entry 0 belongs to the path that was really sent.
    worstMetric = std::max(worstMetric, metrics[0]);
  }
  return wrong;
}

}  // namespace

TEST(CTrellisCodeTest, NoiselessRoundTripsReturnEveryWordWithMetricZero) {
  for (const auto& c : kConfigurations) {
    double worst = 0.0;
    EXPECT_EQ(wrongWords(c, 0.0, worst), 0) << c.name;
    EXPECT_LT(worst, 1e-9) << c.name;
  }
}

TEST(CTrellisCodeTest, SmallNoiseStillDecodesEveryWord) {
  for (const auto& c : kConfigurations) {
    double worst = 0.0;
    EXPECT_EQ(wrongWords(c, 0.08, worst), 0) << c.name;
    // A metric above zero shows that the noise did reach the decoder.
    EXPECT_GT(worst, 0.0) << c.name;
  }
}

TEST(CTrellisCodeTest, SixteenQamWordsWhoseFirstInputIsHighDecode) {
  C16QAMTCM code(4);
  // The values 4 to 7 are those of the lowest three bits that have bit 2 set.
  for (uint64_t first = 4; first < 8; ++first) {
    uint64_t word = first | (uint64_t(0x2a5) << 3);
    double I[8], Q[8];
    int state = 0;
    code.EncodeSequence(word, I, Q, state, 20, 2);
    EXPECT_EQ(code.DecodeSequence(I, Q, 8, 2, nullptr, nullptr), word) << first;
  }
}

TEST(CTrellisCodeTest, ConstellationsAndStatus) {
  C8PSKTCM psk(4);
  // Exact comparison on purpose: this class holds the constant rounded to seven digits, the table
  // below the full square root.
  EXPECT_EQ(psk.pointI(1), 0.7071068);
  EXPECT_EQ(psk.pointQ(7), -0.7071068);
  CTable_TCM table = CTable_TCM::eightPskSixteenStates();
  EXPECT_EQ(table.pointI(1), std::sqrt(0.5));
  EXPECT_EQ(table.pointQ(3), std::sqrt(0.5));
  C16QAMTCM qam(3);
  EXPECT_EQ(qam.pointI(1), -1.0);
  EXPECT_EQ(qam.pointQ(6), -1.0);
  EXPECT_EQ(qam.pointQ(5), 1.0 / 3.0);
  EXPECT_EQ(qam.GetNumStates(), 8);
  // Kinds 3 and 4 are built with a good status above; 2 and 5 are their direct neighbours.
  for (int kind : {0, 2, 5, 6}) {
    EXPECT_FALSE(C8PSKTCM(kind).GetStatus()) << kind;
    EXPECT_FALSE(C16QAMTCM(kind).GetStatus()) << kind;
  }
  // A table whose next state leaves the trellis is refused.
  double I[2] = {1, -1}, Q[2] = {0, 0};
  // With two states only 0 and 1 exist, so the 2 in `next` is the one bad entry.
  int outputs[4] = {0, 1, 1, 0}, next[4] = {0, 1, 2, 0};
  EXPECT_FALSE(CTable_TCM(2, 2, 2, I, Q, outputs, next).GetStatus());
}

TEST(CTrellisCodeTest, OutputAndNextStateFollowTheBitFormulas) {
  C8PSKTCM eight(3);
  // index 0b10110: i0 0, i1 1, i2 1, i3 0, i4 1 -> bit0 0, bit1 1^1^0^1 = 1, bit2 1^1^1 = 1.
  EXPECT_EQ(eight.outputAt(0b10110), 0b110);
  EXPECT_EQ(eight.nextStateAt(0b10110), 0b011);
  C8PSKTCM sixteen(4);
  // index 0b101001: i0 1, i3 1, i5 1 -> bit0 1, bit1 1^1 = 0, bit2 0.
  EXPECT_EQ(sixteen.outputAt(0b101001), 0b001);
  EXPECT_EQ(sixteen.nextStateAt(0b101001), 0b1001);
  C16QAMTCM qam8(3);
  // index 0b110110: i1, i2, i4, i5 -> bit0 0, bit1 1, bit2 1^1 = 0, bit3 1; next 0b11 | 0b100.
  EXPECT_EQ(qam8.outputAt(0b110110), 0b1010);
  EXPECT_EQ(qam8.nextStateAt(0b110110), 0b111);
}
