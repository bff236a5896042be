#include "common/Utf8.h"

#include <cstring>

namespace utf8 {

static bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

size_t boundaryAtOrBefore(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  size_t cut = maxBytes;
  // A continuation byte at the cut means the cut lands inside a sequence: step back to its lead.
  while (cut > 0 && isContinuation(static_cast<unsigned char>(text[cut]))) --cut;
  return cut;
}

size_t copyBounded(char* out, size_t size, std::string_view text) {
  if (out == nullptr || size == 0) return 0;
  size_t n = boundaryAtOrBefore(text, size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return n;
}

}  // namespace utf8
