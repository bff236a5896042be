#include "tags/OggAudioCheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "common/QVLogging.h"
#include "tags/StreamBytes.h"

namespace {

using TagLib::ByteVector;

constexpr unsigned kPageHeaderBytes = 27;
constexpr unsigned kChecksumOffset = 22;
constexpr uint8_t kContinuedPacket = 0x01;
constexpr uint8_t kFirstPage = 0x02;
// A Speex stream may announce extra header packets; more than this is a damaged count.
constexpr uint32_t kMaxExtraHeaders = 64;

// The Ogg page checksum: CRC-32 with polynomial 0x04C11DB7, not reflected, starting at zero.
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

struct OggPage {
  uint8_t flags = 0;
  uint64_t granule = 0;
  uint32_t serial = 0;
  uint32_t sequence = 0;
  ByteVector segments;
  ByteVector payload;
  bool checksumValid = false;

  long sizeBytes() const { return long(kPageHeaderBytes + segments.size() + payload.size()); }
  bool sameContent(OggPage const& other) const {
    return flags == other.flags && granule == other.granule && serial == other.serial &&
           segments == other.segments && payload == other.payload;
  }
};

// The page at `offset`; false where none parses (the end of the file, or damage).
bool readPage(TagLib::IOStream& stream, long offset, OggPage& page) {
  stream.seek(offset);
  ByteVector const header = stream.readBlock(kPageHeaderBytes);
  if (header.size() < kPageHeaderBytes || !header.startsWith("OggS") || header[4] != 0) return false;
  unsigned const segmentCount = static_cast<unsigned char>(header[26]);
  page.segments = stream.readBlock(segmentCount);
  if (page.segments.size() != segmentCount) return false;
  unsigned payloadBytes = 0;
  for (char const lace : page.segments) payloadBytes += static_cast<unsigned char>(lace);
  page.payload = stream.readBlock(payloadBytes);
  if (page.payload.size() != payloadBytes) return false;
  page.flags = static_cast<uint8_t>(header[5]);
  page.granule = static_cast<uint64_t>(header.toLongLong(6U, false));
  page.serial = header.toUInt(14U, false);
  page.sequence = header.toUInt(18U, false);
  page.checksumValid = oggPageChecksum(header + page.segments + page.payload) == header.toUInt(kChecksumOffset, false);
  return true;
}

bool isFlac(ByteVector const& first) { return first.startsWith(ByteVector("\x7F" "FLAC", 5)); }

// How many header packets a stream whose first packet is `first` has; 0 for a codec (or a
// count) we do not know.
size_t headerPacketCount(ByteVector const& first) {
  if (first.startsWith(ByteVector("\x01vorbis", 7))) return 3;
  if (first.startsWith("OpusHead")) return 2;
  if (first.startsWith("Speex   ") && first.size() >= 72) {
    uint32_t const extra = first.toUInt(68U, false);
    return extra <= kMaxExtraHeaders ? 2 + extra : 0;
  }
  if (isFlac(first) && first.size() >= 9) {
    unsigned const more = first.toUShort(7U, true);
    return more == 0 ? 0 : 1 + more;
  }
  return 0;
}

struct OggHeaders {
  std::vector<ByteVector> packets;
  long end = 0;  // where the first page after the headers begins
  uint32_t serial = 0;
  uint32_t lastSequence = 0;
  uint64_t lastGranule = 0;
  bool checksumsValid = true;
};

// Splits the pages from the start into packets until the codec's header packets are all
// there. False for more than one stream, an unknown codec, or headers that share their last
// page with audio (the writer would rewrite that audio with them).
bool readHeaders(TagLib::IOStream& stream, OggHeaders& headers) {
  OggPage page;
  ByteVector partial;
  size_t wanted = 0;
  for (long offset = 0; wanted == 0 || headers.packets.size() < wanted; offset += page.sizeBytes()) {
    if (!readPage(stream, offset, page)) return false;
    bool const first = offset == 0;
    if (first != ((page.flags & kFirstPage) != 0) || (!first && page.serial != headers.serial)) return false;
    if ((page.flags & kContinuedPacket) != 0 && partial.isEmpty()) return false;
    headers.serial = page.serial;
    headers.lastSequence = page.sequence;
    headers.lastGranule = page.granule;
    headers.checksumsValid = headers.checksumsValid && page.checksumValid;
    headers.end = offset + page.sizeBytes();
    unsigned at = 0;
    for (char const c : page.segments) {
      unsigned const lace = static_cast<unsigned char>(c);
      partial.append(page.payload.mid(at, lace));
      at += lace;
      if (lace == 255) continue;
      headers.packets.push_back(partial);
      partial.clear();
      if (headers.packets.size() == 1 && (wanted = headerPacketCount(headers.packets[0])) == 0) return false;
    }
  }
  return headers.packets.size() == wanted && partial.isEmpty();
}

// The packet the tag writer replaces: a FLAC stream's VORBIS_COMMENT block, else the second.
size_t commentIndex(std::vector<ByteVector> const& packets) {
  if (!isFlac(packets[0])) return 1;
  for (size_t i = 1; i < packets.size(); ++i) {
    if (!packets[i].isEmpty() && (static_cast<unsigned char>(packets[i][0]) & 0x7F) == 4) return i;
  }
  return packets.size();
}

bool sameHeaders(OggHeaders const& written, OggHeaders const& before, char const* name) {
  if (written.packets.size() != before.packets.size() || written.serial != before.serial ||
      written.lastGranule != before.lastGranule || !written.checksumsValid) {
    return false;
  }
  size_t const comment = commentIndex(before.packets);
  for (size_t i = 0; i < before.packets.size(); ++i) {
    if (i != comment && written.packets[i] != before.packets[i]) return false;
  }
  if (isFlac(before.packets[0]) && comment < before.packets.size()) {
    ByteVector const& now = written.packets[comment];
    ByteVector const& was = before.packets[comment];
    if (now.isEmpty() || ((now[0] ^ was[0]) & 0x80) != 0) {
      QVLOG("tag: the retagged %s lost the mark of its last FLAC metadata block", name);
      return false;
    }
  }
  return true;
}

bool sameTail(TagLib::IOStream& written, long writtenAt, TagLib::IOStream& before, long beforeAt) {
  long const bytes = before.length() - beforeAt;
  return written.length() - writtenAt == bytes && sameStreamBytes(written, writtenAt, before, beforeAt, bytes);
}

// The pages after the headers, side by side, then whatever follows them.
bool sameAudioPages(TagLib::IOStream& written, OggHeaders const& writtenHeaders, TagLib::IOStream& before,
                    OggHeaders const& beforeHeaders) {
  uint32_t const renumbered = writtenHeaders.lastSequence - beforeHeaders.lastSequence;
  long w = writtenHeaders.end;
  long b = beforeHeaders.end;
  OggPage was;
  OggPage now;
  while (readPage(before, b, was)) {
    if (!readPage(written, w, now) || !now.sameContent(was) || now.sequence != was.sequence + renumbered ||
        (was.checksumValid && !now.checksumValid)) {
      return false;
    }
    b += was.sizeBytes();
    w += now.sizeBytes();
  }
  return sameTail(written, w, before, b);
}

}  // namespace

uint32_t oggPageChecksum(ByteVector const& page) {
  ByteVector sealed = page;
  for (unsigned i = 0; i < 4 && kChecksumOffset + i < sealed.size(); ++i) sealed[kChecksumOffset + i] = 0;
  return crcUpdate(0, sealed);
}

OggAudio compareOggAudio(TagLib::IOStream& written, TagLib::IOStream& before) {
  OggHeaders beforeHeaders;
  if (!readHeaders(before, beforeHeaders)) return OggAudio::unknown;
  OggHeaders writtenHeaders;
  bool const same = readHeaders(written, writtenHeaders) &&
                    sameHeaders(writtenHeaders, beforeHeaders, written.name()) &&
                    sameAudioPages(written, writtenHeaders, before, beforeHeaders);
  return same ? OggAudio::same : OggAudio::changed;
}
