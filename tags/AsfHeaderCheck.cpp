#include "tags/AsfHeaderCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// Object ids as they are stored (the first three fields little-endian).
constexpr char kHeader[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";

struct AttributeList {
  char const* id;
  unsigned minRecordBytes;  // an empty name and value
};
constexpr AttributeList kLists[] = {
    {"\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50", 6},   // extended content
    {"\xEA\xCB\xF8\xC5\xAF\x5B\x77\x48\x84\x67\xAA\x8C\x44\xFA\x4C\xCA", 12},  // metadata
    {"\x94\x1C\x23\x44\x98\x94\xD1\x49\xA1\x41\x1D\x13\x4E\x45\x70\x54", 12},  // metadata library
};
constexpr size_t kIdBytes = 16;
constexpr size_t kCountOffset = 24;  // id and 64-bit size
// The header holds the attribute lists; a damaged one is looked at this far at most.
constexpr size_t kMaxScanBytes = size_t(16) << 20;
constexpr size_t kMinScanBytes = size_t(64) << 10;

uint64_t littleEndian(std::string_view bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + size_t(i)]);
  return value;
}

}  // namespace

bool asfAttributeCountsFit(TagLib::IOStream& stream) {
  stream.seek(0);
  TagLib::ByteVector start = stream.readBlock(30);
  stream.seek(0);
  if (start.size() < 30 || std::memcmp(start.data(), kHeader, kIdBytes) != 0) return true;
  long const fileBytes = stream.length();
  if (fileBytes <= 0) return true;
  // The lists are read wherever the reader finds their id, so every place one appears counts,
  // and the bytes a list may use are all those after its count, whatever its size field says.
  uint64_t const headerBytes = littleEndian(std::string_view(start.data(), start.size()), 16, 8);
  size_t const scan = std::min<uint64_t>({uint64_t(fileBytes), std::max<uint64_t>(headerBytes, kMinScanBytes), kMaxScanBytes});
  TagLib::ByteVector block = stream.readBlock(static_cast<unsigned long>(scan));
  stream.seek(0);
  std::string_view const bytes(block.data(), block.size());
  for (AttributeList const& list : kLists) {
    std::string_view const id(list.id, kIdBytes);
    for (size_t at = bytes.find(id); at != std::string_view::npos; at = bytes.find(id, at + 1)) {
      if (at + kCountOffset + 2 > bytes.size()) break;
      uint64_t const count = littleEndian(bytes, at + kCountOffset, 2);
      uint64_t const after = uint64_t(fileBytes) - (at + kCountOffset + 2);
      if (count * list.minRecordBytes > after) return false;
    }
  }
  return true;
}
