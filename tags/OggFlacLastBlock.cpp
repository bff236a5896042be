/*
 * Finds the first byte of the last FLAC header packet in an Ogg stream, reads its top bit, and can
 * set that bit in place. lastFlacBlock does the locating for both public functions; marking then
 * rewrites the one page holding that byte, with a new checksum, and reads it back. The page keeps
 * its length, so nothing after it moves.
 */
#include "tags/OggFlacLastBlock.h"

#include "tags/OggPages.h"

namespace {

using TagLib::ByteVector;

constexpr unsigned char kLastBlock = 0x80;

// The last header packet of a FLAC stream: the page its first byte lies on and that byte's
// offset; false for anything else, or an empty packet.
bool lastFlacBlock(TagLib::IOStream& stream, long& pageAt, long& byteAt, bool& marked) {
  OggHeaders headers;
  if (!readOggHeaders(stream, headers) || !isOggFlac(headers.packets.front()) || headers.packets.size() < 2) {
    return false;
  }
  pageAt = headers.firstPages.back();
  byteAt = headers.firstBytes.back();
  // An empty packet has -1 here; leaving now keeps the [0] below within the packet.
  if (byteAt < 0) return false;
  marked = (static_cast<unsigned char>(headers.packets.back()[0]) & kLastBlock) != 0;
  return true;
}

// Keeps a stream's position across reads and writes made on the side.
class KeptPosition {
 public:
  explicit KeptPosition(TagLib::IOStream& stream) : stream_(stream), at_(stream.tell()) {}
  // Runs on every return path, so the caller's position is restored after failures too.
  ~KeptPosition() { stream_.seek(at_); }
  KeptPosition(KeptPosition const&) = delete;
  KeptPosition& operator=(KeptPosition const&) = delete;

 private:
  TagLib::IOStream& stream_;
  long const at_;
};

}  // namespace

bool oggFlacLastBlockMarked(TagLib::IOStream& stream) {
  KeptPosition const kept(stream);
  long pageAt = 0;
  long byteAt = 0;
  bool marked = false;
  return lastFlacBlock(stream, pageAt, byteAt, marked) && marked;
}

bool markOggFlacLastBlock(TagLib::IOStream& stream) {
  KeptPosition const kept(stream);
  long pageAt = 0;
  long byteAt = 0;
  bool marked = false;
  if (!lastFlacBlock(stream, pageAt, byteAt, marked)) return false;
  if (marked) return true;
  OggPage page;
  if (!readOggPage(stream, pageAt, page)) return false;
  stream.seek(pageAt);
  ByteVector bytes = stream.readBlock(static_cast<unsigned long>(page.sizeBytes()));
  if (long(bytes.size()) != page.sizeBytes()) return false;
  bytes[static_cast<unsigned>(byteAt - pageAt)] |= static_cast<char>(kLastBlock);
  // Computed after the mark is set, because it covers that byte; false stores it low byte first,
  // as readOggPage reads it.
  ByteVector const checksum = ByteVector::fromUInt(oggPageChecksum(bytes), false);
  for (unsigned i = 0; i < checksum.size(); ++i) bytes[kOggChecksumOffset + i] = checksum[i];
  stream.seek(pageAt);
  stream.writeBlock(bytes);
  // The write's outcome is not known at this point, so success rests on reading the page and
  // headers again.
  return readOggPage(stream, pageAt, page) && page.checksumValid && lastFlacBlock(stream, pageAt, byteAt, marked) &&
         marked;
}
