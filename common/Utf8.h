// Byte-level UTF-8 helpers for fixed-size buffers: every cut of text made to fit a buffer
// falls on a code-point boundary, so no reader ever sees half a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace utf8 {

// The largest length <= maxBytes at which `text` can be cut without splitting a sequence.
size_t boundaryAtOrBefore(std::string_view text, size_t maxBytes);

// Length of the valid UTF-8 sequence that starts `text`, 0 when it does not start with one
// (a stray continuation byte, an overlong form, an encoded surrogate, a cut sequence).
size_t validSequenceLength(std::string_view text);

// Whether all of `text` is valid UTF-8.
bool isValid(std::string_view text);

// Appends the UTF-8 bytes of one code point (up to U+10FFFF).
void appendCodePoint(std::string& out, uint32_t codePoint);

// Copies as much of `text` as fits into `out` (size bytes, terminator included), cut on a
// code-point boundary. Returns the bytes written without the terminator. size 0 writes nothing.
size_t copyBounded(char* out, size_t size, std::string_view text);

}  // namespace utf8
