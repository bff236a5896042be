#include "common/NumberText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>

namespace numtext {

namespace {

// White space as the C locale has it, whatever the process's locale: numbers are read alike
// everywhere, and a call per byte of a large library's numbers was most of what skipping cost.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number the digits at the start of `t` write, their count put in `count`; `overflow` set
// when it does not fit 64 bits. One pass: most of a library's numbers are such digits. Past
// the leading zeros, nineteen digits always fit, and only those after them are checked.
uint64_t leadingDigits(std::string_view t, size_t& count, bool& overflow) {
  constexpr size_t kDigitsThatFit = 19;
  size_t i = 0;
  while (i < t.size() && t[i] == '0') ++i;
  uint64_t value = 0;
  size_t const unchecked = std::min(t.size(), i + kDigitsThatFit);
  for (; i < unchecked && isDigit(t[i]); ++i) value = value * 10 + static_cast<uint64_t>(t[i] - '0');
  for (; i < t.size() && isDigit(t[i]); ++i) {
    uint64_t const digit = static_cast<uint64_t>(t[i] - '0');
    overflow = overflow || __builtin_mul_overflow(value, 10u, &value) || __builtin_add_overflow(value, digit, &value);
  }
  count = i;
  return value;
}

// The decimal at the start of `t` (digits with a fraction or none, no exponent) read without
// the general conversion where the short pass reads it (at most 15 digits). False for any other
// number, and for none.
bool shortDecimal(std::string_view t, double& value) {
  size_t end = 0;
  bool point = false;
  for (; end < t.size() && (isDigit(t[end]) || (t[end] == '.' && !point)); ++end) point = point || t[end] == '.';
  if (end < t.size() && (t[end] == 'e' || t[end] == 'E')) return false;
  return plainDecimal(t.substr(0, end), value);
}

std::string_view trimBlanks(std::string_view t) {
  while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && isBlank(t.back())) t.remove_suffix(1);
  return t;
}

}  // namespace

std::string fromDouble(double value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string fromDouble(double value, int decimals) {
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return fromDouble(value);
  return std::string(buf, res.ptr);
}

std::string fromInt(int64_t value) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

bool toDouble(std::string_view text, double& out) {
  text = trimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

bool toInt(std::string_view text, int64_t& out) {
  text = trimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

// Length of the decimal number at the start of `t` (after white space and sign), 0 when none.
static size_t decimalPrefix(std::string_view t) {
  size_t i = 0;
  size_t digits = 0;
  while (i < t.size() && isDigit(t[i])) { ++i; ++digits; }
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) { ++i; ++digits; }
  }
  if (digits == 0) return 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    size_t expStart = j;
    while (j < t.size() && isDigit(t[j])) ++j;
    if (j > expStart) i = j;
  }
  return i;
}

static std::string_view skipLeadingSpace(std::string_view t) {
  while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
  return t;
}

double leadingDouble(char const* text) { return text == nullptr ? 0.0 : leadingDouble(std::string_view(text)); }

double generalLeadingDouble(std::string_view text) {
  std::string_view t = skipLeadingSpace(text);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  double v = 0.0;
  if (!shortDecimal(t, v)) {
    size_t const n = decimalPrefix(t);
    if (n == 0) return 0.0;
    std::from_chars(t.data(), t.data() + n, v);
  }
  return negative ? -v : v;
}

int64_t leadingInt(char const* text) { return text == nullptr ? 0 : leadingInt(std::string_view(text)); }

int64_t generalLeadingInt(std::string_view text) {
  std::string_view t = skipLeadingSpace(text);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  size_t n = 0;
  bool overflow = false;
  uint64_t magnitude = leadingDigits(t, n, overflow);
  if (n == 0) return 0;
  uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  if (overflow || magnitude > limit) magnitude = limit;  // clamp, like strtoll
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

}  // namespace numtext
