// OggPages: an Ogg stream's pages and header packets as read through a tag library stream, for
// the check that a retagged Ogg file kept its audio and for the mend of what the tag writer
// drops from a FLAC stream. Reads only; a caller that writes goes through the same stream.
//
// Free functions over a stream the caller owns, on the caller's thread.
#pragma once

#include <cstdint>
#include <vector>

#include <taglib/tbytevector.h>
#include <taglib/tiostream.h>

constexpr unsigned kOggPageHeaderBytes = 27;
constexpr unsigned kOggChecksumOffset = 22;

struct OggPage {
  uint8_t flags = 0;
  uint64_t granule = 0;
  uint32_t serial = 0;
  uint32_t sequence = 0;
  TagLib::ByteVector segments;
  TagLib::ByteVector payload;
  bool checksumValid = false;

  long sizeBytes() const { return long(kOggPageHeaderBytes + segments.size() + payload.size()); }
  bool sameContent(OggPage const& other) const {
    return flags == other.flags && granule == other.granule && serial == other.serial &&
           segments == other.segments && payload == other.payload;
  }
};

// The page at `offset`; false where none parses (the end of the file, or damage).
bool readOggPage(TagLib::IOStream& stream, long offset, OggPage& page);

struct OggHeaders {
  std::vector<TagLib::ByteVector> packets;
  // Where each packet's first byte lies: the offset of its page, and of the byte in the file
  // (-1 for an empty packet).
  std::vector<long> firstPages;
  std::vector<long> firstBytes;
  long end = 0;  // where the first page after the headers begins
  uint32_t serial = 0;
  uint32_t lastSequence = 0;
  uint64_t lastGranule = 0;
  bool checksumsValid = true;
};

// Splits the pages from the start into packets until the codec's header packets are all
// there. False for more than one stream, an unknown codec, or headers that share their last
// page with audio.
bool readOggHeaders(TagLib::IOStream& stream, OggHeaders& headers);

// Whether the first packet opens a FLAC stream.
bool isOggFlac(TagLib::ByteVector const& first);

// The checksum a whole page (header, segment table, payload) should carry in bytes 22 to 25,
// whatever it carries now: CRC-32, polynomial 0x04C11DB7, over the page with those bytes zero.
uint32_t oggPageChecksum(TagLib::ByteVector const& page);
