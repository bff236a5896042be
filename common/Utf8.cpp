/*
 * Finds code-point boundaries, checks sequences and writes code points byte by byte. The rules for
 * a valid sequence sit in validSequenceLength, which isValid applies along a whole text.
 * copyBounded relies on boundaryAtOrBefore instead, which looks at continuation bits alone and
 * does not check validity.
 */
#include "common/Utf8.h"

#include <cstring>

namespace utf8 {

static bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

size_t boundaryAtOrBefore(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  // For the bytes 61 C3 A9 and maxBytes 2, text[2] is the continuation A9, so the cut steps back
  // to 1 and the two-byte character is dropped whole.
  size_t cut = maxBytes;
  // A continuation byte at the cut means the cut lands inside a sequence: step back to its lead.
  while (cut > 0 && isContinuation(static_cast<unsigned char>(text[cut]))) --cut;
  return cut;
}

bool isValid(std::string_view text) {
  while (!text.empty()) {
    size_t n = static_cast<unsigned char>(text.front()) < 0x80 ? 1 : validSequenceLength(text);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

void appendCodePoint(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 becomes C3 A9: the bits above the low six go into the lead, the low six into the
    // continuation.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

size_t validSequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  size_t length;
  // These bounds apply to the second byte only. E0 80 80 would be a long form of U+0000, and ED A0
  // 80 the surrogate U+D800.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) lo = 0xA0;  // overlong
    if (lead == 0xED) hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) lo = 0x90;  // overlong
    if (lead == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < lo || byte(1) > hi) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!isContinuation(byte(i))) return 0;
  }
  return length;
}

size_t copyBounded(char* out, size_t size, std::string_view text) {
  if (out == nullptr || size == 0) return 0;
  // One byte is held back for the terminator, so size 1 yields an empty string and returns 0.
  size_t n = boundaryAtOrBefore(text, size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return n;
}

}  // namespace utf8
