#include "common/NumberText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <clocale>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>

namespace {

// Switches the process to a locale with a decimal comma for one test, when one is installed.
class CommaLocale {
 public:
  CommaLocale() {
    char const* current = setlocale(LC_ALL, nullptr);
    saved_ = current ? current : "C";
    for (char const* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
      if (setlocale(LC_ALL, name) != nullptr) {
        active_ = true;
        break;
      }
  }
  ~CommaLocale() { setlocale(LC_ALL, saved_.c_str()); }
  bool active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

TEST(NumberTextTest, WritesAndReadsBack) {
  EXPECT_EQ(numtext::fromDouble(0.5), "0.5");
  EXPECT_EQ(numtext::fromDouble(-3.0), "-3");
  EXPECT_EQ(numtext::fromDouble(0.5, 3), "0.500");
  EXPECT_EQ(numtext::fromInt(-42), "-42");
  for (double v : {0.1, 1.0 / 3.0, 1e-7, 128.25, -44100.0}) {
    double back = 0;
    ASSERT_TRUE(numtext::toDouble(numtext::fromDouble(v), back));
    EXPECT_EQ(back, v);
  }
}

TEST(NumberTextTest, WholeTextParses) {
  struct Case {
    char const* text;
    bool ok;
    double value;
  };
  for (Case c : {Case{"1.5", true, 1.5}, Case{" 2 ", true, 2}, Case{"+3", true, 3}, Case{"1,5", false, 0},
                 Case{"", false, 0}, Case{"abc", false, 0}, Case{"1.5x", false, 0}}) {
    double v = 0;
    EXPECT_EQ(numtext::toDouble(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  int64_t i = 0;
  EXPECT_TRUE(numtext::toInt("-17", i));
  EXPECT_EQ(i, -17);
  EXPECT_FALSE(numtext::toInt("1.5", i));
}

TEST(NumberTextTest, LeadingNumbers) {
  EXPECT_EQ(numtext::leadingInt("  -12ab"), -12);
  EXPECT_EQ(numtext::leadingInt("x"), 0);
  EXPECT_EQ(numtext::leadingInt(nullptr), 0);
  EXPECT_EQ(numtext::leadingDouble("2.5e2 dB"), 250.0);
  EXPECT_EQ(numtext::leadingDouble("-.5"), -0.5);
  EXPECT_EQ(numtext::leadingDouble("e5"), 0.0);
  EXPECT_EQ(numtext::leadingDouble("1e"), 1.0);
}

// Whole numbers past 64 bits or past the signed range end at its limits, as strtoll's do.
TEST(NumberTextTest, LeadingIntsBeyondTheRangeStopAtItsEnds) {
  struct Case {
    char const* text;
    int64_t value;
  };
  Case const cases[] = {
      {"9223372036854775807", INT64_MAX},          {"9223372036854775808", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},         {"-9223372036854775809", INT64_MIN},
      {"18446744073709551615", INT64_MAX},         {"18446744073709551616", INT64_MAX},
      {"-99999999999999999999999", INT64_MIN},     {"000000000000000000000042x", 42},
      {"+7", 7},                                   {"-", 0},
  };
  for (Case const& c : cases) EXPECT_EQ(numtext::leadingInt(c.text), c.value) << c.text;
}

// Short decimals are read without the general conversion: every one must give the very double
// the general conversion gives, the last bit included.
TEST(NumberTextTest, LeadingDoublesAreTheCorrectlyRoundedOnes) {
  auto general = [](std::string const& text) {
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
  };
  for (char const* text : {"0.1", "0.3", "128.000000", "0.333333333333333", "1234567890.12345", "999999999999999",
                           "9999999999999999", "12345678901234567.5", "0.0000000000000001", "1.", "5e-324"}) {
    EXPECT_EQ(numtext::leadingDouble(text), general(text)) << text;
  }
  // Whatever follows the number: an exponent, a unit, a second point.
  char const* const endings[] = {"", "", "", "e3", "E-2", "e", " dB", "x", ".7"};
  std::mt19937_64 random(17);
  for (int i = 0; i < 200000; ++i) {
    int const digits = 1 + static_cast<int>(random() % 17);
    std::string text = std::to_string(random() % 10);
    for (int d = 1; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
    text.insert(random() % (text.size() + 1), ".");
    text += endings[random() % std::size(endings)];
    ASSERT_EQ(numtext::leadingDouble(text), general(text[0] == '.' ? "0" + text : text)) << text;
  }
}

// The forms programs write are read in one pass; everything else is left to the general reading,
// which must then read what it always did.
TEST(NumberTextTest, PlainFormsAreReadInOnePassAndOthersLeftToTheGeneralReading) {
  struct Case {
    char const* text;
    bool whole;    // plainWhole takes it
    bool decimal;  // plainDecimal takes it
  };
  Case const cases[] = {
      {"0", true, true},          {"-0", true, true},
      {"007", true, true},        {"-42", true, true},
      {"123456789012345678", true, false},   // 18 digits: a whole number, too many for a decimal
      {"1234567890123456789", false, false}, {"123456789012345", true, true},
      {"-12345678901234.5", false, true},    {"1234567890123456.", false, false},
      {"157.9000", false, true},  {"-3.3000", false, true},
      {"5.", false, true},        {".5", false, true},
      {"", false, false},         {"-", false, false},
      {".", false, false},        {"-.", false, false},
      {"+5", false, false},       {" 5", false, false},
      {"5 ", false, false},       {"1.2.3", false, false},
      {"1e3", false, false},      {"12a", false, false},
      {"--1", false, false},      {"1-", false, false},
  };
  for (Case const& c : cases) {
    std::string const text = c.text;
    int64_t whole = -1;
    EXPECT_EQ(numtext::plainWhole(text, whole), c.whole) << text;
    if (c.whole) {
      EXPECT_EQ(whole, std::strtoll(text.c_str(), nullptr, 10)) << text;
    }
    double decimal = -1;
    EXPECT_EQ(numtext::plainDecimal(text, decimal), c.decimal) << text;
    if (c.decimal) {
      EXPECT_EQ(decimal, std::strtod(text.c_str(), nullptr)) << text;
      EXPECT_EQ(std::signbit(decimal), text[0] == '-') << text;
    }
  }
  // Signed random numbers of every length, as whole numbers and with a point anywhere.
  std::mt19937_64 random(23);
  for (int i = 0; i < 100000; ++i) {
    int const digits = 1 + static_cast<int>(random() % 19);
    std::string text = random() % 2 ? "-" : "";
    for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
    ASSERT_EQ(numtext::leadingInt(text), std::strtoll(text.c_str(), nullptr, 10)) << text;
    text.insert(text.size() - random() % (digits + 1), ".");
    ASSERT_EQ(numtext::leadingDouble(text), std::strtod(text.c_str(), nullptr)) << text;
  }
}

TEST(NumberTextTest, IndependentOfTheProcessLocale) {
  CommaLocale comma;
  EXPECT_EQ(numtext::fromDouble(1.5), "1.5");
  EXPECT_EQ(numtext::fromDouble(1.5, 2), "1.50");
  double v = 0;
  EXPECT_TRUE(numtext::toDouble("1.5", v));
  EXPECT_EQ(v, 1.5);
  EXPECT_EQ(numtext::leadingDouble("1.5"), 1.5);
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma is installed";
}

}  // namespace
