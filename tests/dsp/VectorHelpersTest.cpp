/*
 * Runs the float scaling, multiplying and normalizing helpers with the shared `usePlatform` flag
 * off and on, expecting the same results from both paths. Tests that need a given path go through
 * `withVectorPath`, while the detection test writes the flag directly and leaves it non-zero. The
 * aligned allocation check at the end does not depend on the flag.
 */
#include "dsp/VectorHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/RandomSignal.h"

namespace {

// Runs fn with the vector path switched on or off, restoring the flag afterwards.
template <typename Fn>
void withVectorPath(bool on, Fn fn) {
  int const saved = vectorPath().usePlatform.exchange(on ? 1 : 0);
  fn();
  vectorPath().usePlatform.store(saved);
}

// Stricter than comparing floats with ==: 0.0 and -0.0 count as different. The size check comes
// first so that memcmp stays within both buffers.
bool sameBits(std::vector<float> const& a, std::vector<float> const& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(VectorHelpersTest, VectorPathAndPlainLoopsGiveIdenticalResults) {
  // Odd sizes leave tails after the unrolled part of the vector path.
  for (int n : {1, 3, 4, 7, 16, 1023}) {
    auto const v = randomSignal(n, n, -2.0f, 2.0f);
    auto const w = randomSignal(n, n + 1000, -2.0f, 2.0f);
    // First index is the path (0 plain, 1 vector), second the operation.
    std::vector<float> results[2][4];
    for (int path = 0; path < 2; ++path) {
      withVectorPath(path == 1, [&] {
        auto& r = results[path];
        r[0] = v;
        multiply_float_vector(r[0].data(), 0.3f, n);
        r[1] = v;
        multiply_float_vector(r[1].data(), w.data(), n);
        r[2] = v;
        multiply_float_vector(r[2].data(), r[2].data(), n);  // squaring in place
        r[3] = v;
        normalize_float_vector(r[3].data(), n, 0.9f);
      });
    }
    for (int op = 0; op < 4; ++op) EXPECT_TRUE(sameBits(results[0][op], results[1][op])) << "n " << n << " op " << op;
    // Two matching paths could still share a mistake, so single elements are also checked against
    // the product itself.
    EXPECT_FLOAT_EQ(results[0][1][n - 1], v[n - 1] * w[n - 1]);
    EXPECT_FLOAT_EQ(results[0][2][0], v[0] * v[0]);
  }
}

TEST(VectorHelpersTest, NormalizeScalesTheLargestValueToThePeak) {
  for (bool vectorPath : {false, true}) {
    withVectorPath(vectorPath, [] {
      std::vector<float> v = {0.25f, -0.75f, 0.5f, 0.1f, 0.0f};
      normalize_float_vector(v.data(), 5, 1.0f);
      // The largest signed value counts, not the largest magnitude: 1.0 / 0.5 gives a factor of 2,
      // which takes -0.75 to -1.5.
      EXPECT_EQ(v, (std::vector<float>{0.5f, -1.5f, 1.0f, 0.2f, 0.0f}));

      // The largest value is zero here, so a plain division by it would give NaN.
      std::vector<float> silence(9, 0.0f);
      normalize_float_vector(silence.data(), 9, 0.9f);
      EXPECT_EQ(silence, std::vector<float>(9, 0.0f));

      std::vector<float> untouched = {0.3f};
      normalize_float_vector(untouched.data(), 0, 1.0f);
      EXPECT_EQ(untouched[0], 0.3f);
    });
  }
}

TEST(VectorHelpersTest, DetectCpuTurnsOnTheVectorPathOnce) {
  // Starts from a cleared flag, whatever ran before.
  vectorPath().usePlatform.store(0);
  EXPECT_FALSE(ACC_DetectCPU());
  EXPECT_NE(vectorPath().usePlatform.load(), 0);
  EXPECT_TRUE(ACC_DetectCPU());
  EXPECT_TRUE(ACC_DetectCPU());
}

TEST(VectorHelpersTest, AlignedBlocksAreAlignedAndZeroedOnRequest) {
  // Zero bytes must still give a non-null, aligned block.
  for (size_t bytes : {size_t{0}, size_t{1}, size_t{17}, size_t{4096}}) {
    auto* p = static_cast<unsigned char*>(malloc_a(bytes, true));
    ASSERT_NE(p, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << bytes;
    for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(p[i], 0) << bytes;
    free_a(p);
  }
  free_a(nullptr);
}

}  // namespace
