// The file name extension a media file of these bytes would have, so that readers choosing
// their parser by name get the one the content was made for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz {

inline char const* mediaExtension(uint8_t const* data, size_t size) {
  auto at = [&](size_t offset, char const* magic) {
    size_t n = std::strlen(magic);
    return size >= offset + n && std::memcmp(data + offset, magic, n) == 0;
  };
  if (at(0, "fLaC")) return "flac";
  if (at(0, "OggS")) return "ogg";
  if (at(0, "RIFF")) return "wav";
  if (at(0, "FORM")) return "aiff";
  if (at(4, "ftyp")) return "m4a";
  if (at(0, "\x30\x26\xB2\x75")) return "wma";
  return "mp3";
}

// The same for the video codec's names: the video containers, and CD+G graphics otherwise.
inline char const* videoExtension(uint8_t const* data, size_t size) {
  auto at = [&](size_t offset, char const* magic) {
    size_t n = std::strlen(magic);
    return size >= offset + n && std::memcmp(data + offset, magic, n) == 0;
  };
  if (at(4, "ftyp")) return "mp4";
  if (at(0, "\x1A\x45\xDF\xA3")) return "mkv";
  if (at(0, "RIFF") && at(8, "AVI ")) return "avi";
  if (at(0, "FLV")) return "flv";
  if (at(0, "\x30\x26\xB2\x75")) return "wmv";
  if (at(0, "\x00\x00\x01\xBA")) return "mpg";
  return "cdg";
}

}  // namespace fuzz
