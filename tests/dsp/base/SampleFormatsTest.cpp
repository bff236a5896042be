/*
 * Checks sample conversions against fixed byte patterns: packed 24-bit integers to float,
 * byte-order reversal of values and buffers, and the ten-byte extended float in both directions.
 * The extended format is compared with hand-written bytes, then swept over many doubles that must
 * survive encoding and decoding exactly, with a native 80-bit long double as second reference
 * where there is one.
 */
#include "dsp/base/SampleFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

TEST(SampleFormatsTest, Int24ConvertsTwosComplementToFullScale) {
  struct Case {
    unsigned char b0, b1, b2;
    float expected;
  };
  // Bytes run from least to most significant and the divisor is 2^23: 00 00 40 is 0x400000 =
  // 4194304, so 0.5. Negative full scale reaches -1.0, positive stops one step short of 1.0.
  for (Case c : {Case{0xFF, 0xFF, 0x7F, 8388607.0f / 8388608.0f}, Case{0x00, 0x00, 0x80, -1.0f},
                 Case{0, 0, 0, 0.0f}, Case{0x01, 0, 0, 1.0f / 8388608.0f},
                 Case{0xFF, 0xFF, 0xFF, -1.0f / 8388608.0f}, Case{0x00, 0x00, 0x40, 0.5f}}) {
    myInt24 v{{c.b0, c.b1, c.b2}};
    EXPECT_EQ(Int24ToFloat(v), c.expected) << int(c.b0) << " " << int(c.b1) << " " << int(c.b2);
  }
}

TEST(SampleFormatsTest, ReverseEndianSwapsEachWidth) {
  myInt24 s24{{1, 2, 3}};
  ReverseEndian(s24);
  EXPECT_EQ(s24.bytes[0], 3);
  EXPECT_EQ(s24.bytes[1], 2);
  EXPECT_EQ(s24.bytes[2], 1);
  short s16 = static_cast<short>(0x80FF);
  ReverseEndian(s16);
  EXPECT_EQ(static_cast<unsigned short>(s16), 0xFF80);
  unsigned int u32 = 0x11223344u;
  ReverseEndian(u32);
  EXPECT_EQ(u32, 0x44332211u);
  int i32 = static_cast<int>(0x80000001u);
  ReverseEndian(i32);
  EXPECT_EQ(static_cast<unsigned int>(i32), 0x01000080u);

  char const original[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  struct Case {
    int bits;
    std::vector<char> expected;
  };
  for (Case const& c : {Case{16, {2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11}},
                        Case{24, {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
                        Case{32, {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9}},
                        Case{8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}}) {
    std::vector<char> data(original, original + 12);
    // The second argument counts samples, not bytes: 12 bytes are 96 bits, so 4 samples at 24
    // bits.
    ReverseEndianInplace(data.data(), 96 / c.bits, c.bits);
    EXPECT_EQ(data, c.expected) << c.bits << " bits";
  }
}

TEST(SampleFormatsTest, Extended80KnownBytes) {
  unsigned char bytes[10];
  double_to_ieee_80(44100.0, bytes);
  // 0x400E is the bias 16383 plus 15, since 2^15 is the largest power of two within 44100. The
  // leading one of the mantissa is stored, so 0xAC44 (44100) sits at its top.
  unsigned char const expected44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, expected44100, 10), 0);
  EXPECT_EQ(ieee_80_to_double(expected44100), 44100.0);

  unsigned char const zeros[10] = {};
  for (double zero : {0.0, -0.0}) {
    // Stale bytes reveal any of the ten the encoder leaves unwritten; negative zero is expected to
    // lose its sign.
    std::fill(bytes, bytes + 10, 0x55);
    double_to_ieee_80(zero, bytes);
    EXPECT_EQ(std::memcmp(bytes, zeros, 10), 0);
  }
  EXPECT_EQ(ieee_80_to_double(zeros), 0.0);

  double_to_ieee_80(-1.0, bytes);
  unsigned char const minusOne[10] = {0xBF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, minusOne, 10), 0);
}

// The bytes this machine's own extended long double holds for x, big-endian, when it has one.
bool nativeExtendedBytes(double x, unsigned char* out) {
#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
  long double const wide = x;
  unsigned char raw[sizeof(long double)];
  std::memcpy(raw, &wide, sizeof wide);
  // The value fills the low ten bytes, least significant first; the rest of raw is padding and
  // must not be compared.
  for (int i = 0; i < 10; ++i) out[i] = raw[9 - i];
  return true;
#else
  (void)x;
  (void)out;
  return false;
#endif
}

TEST(SampleFormatsTest, Extended80RoundTripsRatesAndPowersOfTwo) {
  std::vector<double> values;
  for (int rate = 8000; rate <= 192000; ++rate) values.push_back(rate);
  for (int e = -1000; e <= 1000; e += 7) {
    values.push_back(std::ldexp(1.0, e));
    values.push_back(std::nextafter(std::ldexp(1.0, e), 0.0));  // just below a power of two
  }
  values.push_back(-22050.5);
  values.push_back(0.1);
  unsigned char bytes[10], native[10];
  int mismatches = 0;
  for (double x : values) {
    double_to_ieee_80(x, bytes);
    // Counted rather than reported one by one, as the sweep holds over 184000 values.
    if (ieee_80_to_double(bytes) != x) ++mismatches;
    if (nativeExtendedBytes(x, native) && std::memcmp(bytes, native, 10) != 0) {
      ADD_FAILURE() << "bytes differ from the native extended format for " << x;
      break;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
