/*
 * Builds the whole PNG in memory, then writes it at once: signature, header chunk, one data chunk
 * with the compressed rows, end chunk. appendChunk frames each chunk with its length and checksum.
 */
#include "tests/support/gl/PngFile.h"

#include <zlib.h>

#include <fstream>

namespace {

void putBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  // Highest byte first: 258 is stored as 0, 0, 1, 2.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void appendChunk(std::vector<uint8_t>& file, char const* type, std::vector<uint8_t> const& data) {
  putBigEndian32(file, static_cast<uint32_t>(data.size()));
  size_t const typeAt = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  // The checksum covers the type and the data but not the length, hence the start at typeAt.
  uLong const crc = crc32(0L, file.data() + typeAt, static_cast<uInt>(file.size() - typeAt));
  putBigEndian32(file, static_cast<uint32_t>(crc));
}

}  // namespace

bool writePngFile(std::string const& path, std::vector<uint8_t> const& rgba, int width, int height) {
  std::vector<uint8_t> header;
  putBigEndian32(header, static_cast<uint32_t>(width));
  putBigEndian32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace

  std::vector<uint8_t> rows;
  size_t const rowBytes = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);  // filter type none
    rows.insert(rows.end(), rgba.begin() + static_cast<long>(y * rowBytes),
                rgba.begin() + static_cast<long>((y + 1) * rowBytes));
  }
  // compressBound gives the worst-case size; compress then sets packedBytes to the size really
  // used, and the buffer is cut to it.
  uLongf packedBytes = compressBound(static_cast<uLong>(rows.size()));
  std::vector<uint8_t> packed(packedBytes);
  if (compress(packed.data(), &packedBytes, rows.data(), static_cast<uLong>(rows.size())) != Z_OK) return false;
  packed.resize(packedBytes);

  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  appendChunk(file, "IHDR", header);
  appendChunk(file, "IDAT", packed);
  appendChunk(file, "IEND", {});
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<char const*>(file.data()), static_cast<std::streamsize>(file.size()));
  // False when the file could not be opened, for example because its folder does not exist.
  return static_cast<bool>(out);
}
