/*
 * Parses Ogg pages and joins their segments into the header packets of a known codec.
 * readOggHeaders calls readOggPage from offset 0, each page's size giving the next offset, and the
 * first finished packet tells headerPacketCount how many to collect. Both readers move the
 * caller's stream position. A checksum mismatch does not fail a read; it is recorded for the
 * caller to judge.
 */
#include "tags/OggPages.h"

#include <array>

namespace {

using TagLib::ByteVector;

constexpr uint8_t kContinuedPacket = 0x01;
constexpr uint8_t kFirstPage = 0x02;
// A Speex stream may announce extra header packets; more than this is a damaged count.
constexpr uint32_t kMaxExtraHeaders = 64;

// Not reflected, starting at zero.
std::array<uint32_t, 256> const& crcTable() {
  static std::array<uint32_t, 256> const table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000U) != 0 ? (r << 1) ^ 0x04C11DB7U : r << 1;
      t[i] = r;
    }
    return t;
  }();
  return table;
}

uint32_t crcUpdate(uint32_t crc, ByteVector const& bytes) {
  auto const& table = crcTable();
  for (char const c : bytes) crc = (crc << 8) ^ table[((crc >> 24) ^ static_cast<unsigned char>(c)) & 0xFF];
  return crc;
}

// How many header packets a stream whose first packet is `first` has; 0 for a codec (or a
// count) we do not know.
size_t headerPacketCount(ByteVector const& first) {
  if (first.startsWith(ByteVector("\x01vorbis", 7))) return 3;
  if (first.startsWith("OpusHead")) return 2;
  if (first.startsWith("Speex   ") && first.size() >= 72) {
    uint32_t const extra = first.toUInt(68U, false);
    return extra <= kMaxExtraHeaders ? 2 + extra : 0;
  }
  if (isOggFlac(first) && first.size() >= 9) {
    // A count of zero gives no total to wait for, so the stream is refused; 3 means four packets
    // with the opening one.
    unsigned const more = first.toUShort(7U, true);
    return more == 0 ? 0 : 1 + more;
  }
  return 0;
}

}  // namespace

bool readOggPage(TagLib::IOStream& stream, long offset, OggPage& page) {
  stream.seek(offset);
  ByteVector const header = stream.readBlock(kOggPageHeaderBytes);
  if (header.size() < kOggPageHeaderBytes || !header.startsWith("OggS") || header[4] != 0) return false;
  unsigned const segmentCount = static_cast<unsigned char>(header[26]);
  page.segments = stream.readBlock(segmentCount);
  if (page.segments.size() != segmentCount) return false;
  unsigned payloadBytes = 0;
  // Each lace value is a segment's length: 255, 255, 10 make 520 payload bytes.
  for (char const lace : page.segments) payloadBytes += static_cast<unsigned char>(lace);
  page.payload = stream.readBlock(payloadBytes);
  if (page.payload.size() != payloadBytes) return false;
  page.flags = static_cast<uint8_t>(header[5]);
  page.granule = static_cast<uint64_t>(header.toLongLong(6U, false));
  page.serial = header.toUInt(14U, false);
  page.sequence = header.toUInt(18U, false);
  page.checksumValid =
      oggPageChecksum(header + page.segments + page.payload) == header.toUInt(kOggChecksumOffset, false);
  return true;
}

// Expects a fresh headers object, since packets are appended; after false it may be partly filled.
bool readOggHeaders(TagLib::IOStream& stream, OggHeaders& headers) {
  OggPage page;
  ByteVector partial;
  long partialStart = -1;
  long partialPage = -1;
  size_t wanted = 0;
  // wanted stays 0 until the first packet is complete, which may take more than one page.
  for (long offset = 0; wanted == 0 || headers.packets.size() < wanted; offset += page.sizeBytes()) {
    if (!readOggPage(stream, offset, page)) return false;
    bool const first = offset == 0;
    // The opening flag must be on the page at offset 0 and on no later header page, so streams
    // interleaved among the headers are refused.
    if (first != ((page.flags & kFirstPage) != 0) || (!first && page.serial != headers.serial)) return false;
    // A continuation with nothing pending has lost the start of its packet.
    if ((page.flags & kContinuedPacket) != 0 && partial.isEmpty()) return false;
    headers.serial = page.serial;
    headers.lastSequence = page.sequence;
    headers.lastGranule = page.granule;
    headers.checksumsValid = headers.checksumsValid && page.checksumValid;
    headers.end = offset + page.sizeBytes();
    long const payloadAt = offset + long(kOggPageHeaderBytes + page.segments.size());
    unsigned at = 0;
    for (char const c : page.segments) {
      unsigned const lace = static_cast<unsigned char>(c);
      if (partial.isEmpty() && lace > 0) {
        partialStart = payloadAt + long(at);
        partialPage = offset;
      }
      partial.append(page.payload.mid(at, lace));
      at += lace;
      // A lace of 255 means the packet goes on, even into the next page; a 510-byte packet is
      // stored as 255, 255, 0.
      if (lace == 255) continue;
      headers.packets.push_back(partial);
      headers.firstBytes.push_back(partial.isEmpty() ? -1 : partialStart);
      headers.firstPages.push_back(partial.isEmpty() ? -1 : partialPage);
      partial.clear();
      if (headers.packets.size() == 1 && (wanted = headerPacketCount(headers.packets[0])) == 0) return false;
    }
  }
  // The last page is split to its end, so audio sharing it shows up as a surplus packet or an
  // unfinished one.
  return headers.packets.size() == wanted && partial.isEmpty();
}

bool isOggFlac(ByteVector const& first) { return first.startsWith(ByteVector("\x7F" "FLAC", 5)); }

uint32_t oggPageChecksum(ByteVector const& page) {
  ByteVector sealed = page;
  // Works on a copy, so the caller's page keeps its stored checksum.
  for (unsigned i = 0; i < 4 && kOggChecksumOffset + i < sealed.size(); ++i) sealed[kOggChecksumOffset + i] = 0;
  return crcUpdate(0, sealed);
}
