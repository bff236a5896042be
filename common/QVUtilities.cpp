/*
 * Computes box positions, colour steps and line angles, tidies C strings, formats deck times and
 * translates between file URLs and paths. The functions keep nothing between calls. Both trimming
 * functions work on one view of the text without its outer white space. The URL functions mirror
 * each other on bytes: one writes a byte as two hex digits, the other joins the digits back
 * through hex2int.
 */
#include "common/QVUtilities.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/Utf8.h"

// Each offset is the free space times a fraction. An inner width of 40 in an outer 100 leaves 60,
// so alignment 3 gives x = 60 and alignment 0 gives 30. An inner box larger than the outer one
// makes the free space negative, and centring then lets it stick out equally on both sides.
void alignBoxInBox(int align, float outerWidth, float outerHeight, float innerWidth, float innerHeight, float& x,
                   float& y, float originX, float originY) {
  float w = outerWidth - innerWidth;
  float h = outerHeight - innerHeight;
  // x and y as fractions of the free width and height, by alignment 0..8.
  static constexpr float kFx[] = {0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f};
  static constexpr float kFy[] = {0.5f, 0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f};
  bool known = align >= 0 && align <= 8;
  x = (known ? w * kFx[align] : 0.0f) + originX;
  y = (known ? h * kFy[align] : 0.0f) + originY;
}

// Index 0 gives the first colour and index == steps the second; an index outside that range is not
// clamped and extrapolates.
QVColorFloat getGradientColor(QVColorFloat from, QVColorFloat to, int steps, int index) {
  if (steps <= 0) return from;
  double t = static_cast<double>(index) / steps;
  auto mix = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
  return QVColorFloat{mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b), mix(from.a, to.a)};
}

// The subtraction turns the downward y axis round, so angles grow counterclockwise on screen: a
// line straight up has atan2 = -90°, becomes 270° and ends as 90°. A line pointing right gives
// 360°, not 0.
double getAngleOfLineWithHorizontalLine(double x1, double y1, double x2, double y2, bool inDegrees) {
  double a = std::atan2(y2 - y1, x2 - x1);
  if (a < 0) a += 2 * M_PI;
  double result = 2 * M_PI - a;
  return inDegrees ? result * 180.0 / M_PI : result;
}

// From 1 to 8 in 3 steps the factor is 2. Values of opposite sign have no real root over two or
// more steps; pow then gives NaN, which the last line turns into 1.
double calculate_mul_coefficient(double from, double to, int steps) {
  if (from == 0 || steps == 0) return 1.0;
  double k = std::pow(to / from, 1.0 / steps);
  return std::isfinite(k) ? k : 1.0;
}

bool apartineFloat(float x, float y, float left, float top, float right, float bottom) {
  return left <= x && x <= right && top <= y && y <= bottom;
}

namespace {

// The C library's white-space class in the "C" locale, whatever the process locale is.
bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The result points into the caller's text and is valid only as long as that text is; null reads
// as empty.
std::string_view trimmed(char const* in) {
  std::string_view t(in ? in : "");
  while (!t.empty() && isCSpace(t.front())) t.remove_prefix(1);
  while (!t.empty() && isCSpace(t.back())) t.remove_suffix(1);
  return t;
}

}  // namespace

void trim_copy(char const* in, char* out, size_t outBytes) {
  if (out == nullptr) return;
  utf8::copyBounded(out, outBytes, trimmed(in));
}

void trim_inplace(char* text) {
  if (text == nullptr) return;
  std::string_view t = trimmed(text);
  // Source and target overlap, hence memmove. The trimmed text is never longer than the old one,
  // so the terminator fits.
  std::memmove(text, t.data(), t.size());
  text[t.size()] = 0;
}

void str_uppercase(char* text) {
  if (text == nullptr) return;
  for (; *text; ++text) {
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
  }
}

// The old string is freed before the copy is made, so the new text must not point into it.
void modifyCString(char** owned, char const* text) {
  if (owned == nullptr) return;
  std::free(*owned);
  *owned = text ? strdup(text) : nullptr;
}

// A character that is no hex digit counts as 0, just like '0' itself; in a URL "%zz" therefore
// becomes a zero byte and the whole URL is refused.
int hex2int(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

std::string convert_2digits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, n < 10 ? "0%d" : "%d", n);
  return buf;
}

std::string convert_sample_time_to_digits(int position, int sampleRate, char const* fallback, int minimum) {
  if (sampleRate <= 0 || position < minimum) return fallback ? fallback : "";
  // Hundredths of a second. Below 100 Hz the frames-per-hundredth divisor would be 0.
  long long c = sampleRate >= 100 ? position / (sampleRate / 100) : static_cast<long long>(position) * 100 / sampleRate;
  // At 44100 Hz, position 2888550 is 6550 hundredths: 1 minute, 65 - 60 = 5 seconds and 50 / 10 =
  // 5 tenths, giving "01:05.5". Tenths are cut, not rounded.
  long long minutes = c / 6000;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld.%lld", minutes, c / 100 - minutes * 60, (c % 100) / 10);
  return buf;
}

void convertURLToLocalFile(QVString const& url, QVString& path) {
  path = QVString();
  if (url.len() < 7) return;
  std::string bytes = url.toStdString();
  if (bytes.size() > 4095) return;
  std::string_view rest(bytes);
  for (std::string_view prefix : {std::string_view("file://localhost/"), std::string_view("file:///")}) {
    if (rest.substr(0, prefix.size()) == prefix) {
      rest.remove_prefix(prefix.size() - 1);  // keep the slash that starts the path
      break;
    }
  }
  // Bytes are collected first and read as UTF-8 only at the end, because one character can span
  // several escapes, as in "%C3%A9".
  std::string decoded;
  decoded.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      decoded += rest[i];
    } else if (i + 2 < rest.size()) {
      decoded += static_cast<char>(hex2int(rest[i + 1]) * 16 + hex2int(rest[i + 2]));
      i += 2;
    } else {
      break;  // a '%' without two bytes after it is dropped with what little follows
    }
  }
  // A "%00" would cut the path short without anyone noticing: refuse it instead.
  if (decoded.find('\0') != std::string::npos) return;
  path = QVString::fromUtf8(decoded);
}

QVString convertLocalFileToURL(QVString const& path) {
  static char const kHex[] = "0123456789ABCDEF";
  std::string const bytes = path.toStdString();
  std::string_view rest(bytes);
  std::string url = "file://";
  while (!rest.empty()) {
    auto byte = static_cast<unsigned char>(rest.front());
    size_t length = utf8::validSequenceLength(rest);
    // A multi-byte character passes whole. The '%' itself must be escaped, or decoding would take
    // it for the start of an escape.
    bool const plain = length > 1 || (length == 1 && byte > 0x20 && byte != 0x7F && std::strchr("%\"#?", byte) == nullptr);
    if (plain) {
      url.append(rest.substr(0, length));
      rest.remove_prefix(length);
      continue;
    }
    url += '%';
    url += kHex[byte >> 4];
    url += kHex[byte & 0xF];
    rest.remove_prefix(1);
  }
  return QVString::fromUtf8(url);
}
