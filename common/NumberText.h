// Numbers written to and read from files, independent of the process locale. The GUI toolkit
// switches the process to the user's locale at start-up; a decimal comma must never reach
// preferences, the database or any other file, so every number that crosses a file boundary
// goes through these helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace numtext {

// Shortest text that reads back to the same double ("0.5", "1e-07", "-3").
std::string fromDouble(double value);
// Fixed notation with the given number of decimals ("0.500").
std::string fromDouble(double value, int decimals);
std::string fromInt(int64_t value);

// Whole-text parses: true only when all of `text` (surrounding blanks allowed) is the number.
bool toDouble(std::string_view text, double& out);
bool toInt(std::string_view text, int64_t& out);

// Leading-number parses in the C manner (leading white space, optional sign, digits up to the
// first character that does not belong). 0 when the text does not start with a number.
double leadingDouble(char const* text);
int64_t leadingInt(char const* text);

// Ten to the powers a decimal of at most 15 digits divides by; each exactly a double.
inline constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The numbers programs write, read in one short pass with no call: a whole number is an
// optional '-' and 1 to 18 digits; a decimal the same with at most 15 digits and one '.' among
// or after them (no exponent). Nothing else may be in the text, not even blanks. The number is
// the one leadingInt or leadingDouble reads; false for any other text, which they read.
inline bool plainWhole(std::string_view text, int64_t& out) {
  bool const negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 18) return false;
  uint64_t value = 0;
  for (char c : text) {
    unsigned const digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit > 9) return false;
    value = value * 10 + digit;
  }
  out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return true;
}

inline bool plainDecimal(std::string_view text, double& out) {
  // Fifteen digits make a whole number a double holds exactly, as it does ten to the power of
  // the fraction's digits: their quotient is then rounded once, as the general conversion does.
  bool const negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 16) return false;
  size_t const none = text.size();
  size_t point = none;
  uint64_t whole = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned const digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
    if (digit <= 9) {
      whole = whole * 10 + digit;
    } else if (text[i] != '.' || point != none) {
      return false;
    } else {
      point = i;
    }
  }
  size_t const digits = point == none ? text.size() : text.size() - 1;
  if (digits == 0 || digits > 15) return false;
  double const value = static_cast<double>(whole) / kPowersOfTen[point == none ? 0 : none - point - 1];
  out = negative ? -value : value;
  return true;
}

// The leading-number parses of any text; leadingDouble and leadingInt below take the short pass
// first, inline, and call these for the texts it leaves.
double generalLeadingDouble(std::string_view text);
int64_t generalLeadingInt(std::string_view text);

// The same as the parses above for a text of known length (a value read from a file): no
// length to work out first, and the numbers programs write read without a call.
inline double leadingDouble(std::string_view text) {
  double plain = 0;
  return plainDecimal(text, plain) ? plain : generalLeadingDouble(text);
}
inline int64_t leadingInt(std::string_view text) {
  int64_t plain = 0;
  return plainWhole(text, plain) ? plain : generalLeadingInt(text);
}

}  // namespace numtext
