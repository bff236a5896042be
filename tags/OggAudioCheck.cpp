/*
 * Decides whether two Ogg files carry the same audio by comparing their header packets, then the
 * later pages in step, then the raw bytes after the last page that parses. readOggHeaders supplies
 * the packets and the offset where the page walk starts, so the headers are compared first. Once
 * the original has parsed, the first mismatch settles the verdict as changed.
 */
#include "tags/OggAudioCheck.h"

#include "common/QVLogging.h"
#include "tags/OggPages.h"
#include "tags/StreamBytes.h"

namespace {

using TagLib::ByteVector;

// The packet the tag writer replaces: a FLAC stream's VORBIS_COMMENT block, else the second.
size_t commentIndex(std::vector<ByteVector> const& packets) {
  if (!isOggFlac(packets[0])) return 1;
  for (size_t i = 1; i < packets.size(); ++i) {
    // The low seven bits hold the block type and the top bit the last-block mark, so 0x04 and 0x84
    // both match.
    if (!packets[i].isEmpty() && (static_cast<unsigned char>(packets[i][0]) & 0x7F) == 4) return i;
  }
  // Past the end: with no comment block, sameHeaders exempts no packet.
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
  if (isOggFlac(before.packets[0]) && comment < before.packets.size()) {
    ByteVector const& now = written.packets[comment];
    ByteVector const& was = before.packets[comment];
    // The XOR leaves the top bit set only where the marks differ: 0x04 against 0x84 gives 0x80.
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
  // Unsigned wrap covers headers that shrank: from last page 2 to 1 the shift is 0xFFFFFFFF, and
  // page 3 plus that is 2.
  uint32_t const renumbered = writtenHeaders.lastSequence - beforeHeaders.lastSequence;
  long w = writtenHeaders.end;
  long b = beforeHeaders.end;
  OggPage was;
  OggPage now;
  while (readOggPage(before, b, was)) {
    // A page whose checksum was already bad before may stay bad.
    if (!readOggPage(written, w, now) || !now.sameContent(was) || now.sequence != was.sequence + renumbered ||
        (was.checksumValid && !now.checksumValid)) {
      return false;
    }
    b += was.sizeBytes();
    w += now.sizeBytes();
  }
  return sameTail(written, w, before, b);
}

}  // namespace

OggAudio compareOggAudio(TagLib::IOStream& written, TagLib::IOStream& before) {
  OggHeaders beforeHeaders;
  if (!readOggHeaders(before, beforeHeaders)) return OggAudio::unknown;
  OggHeaders writtenHeaders;
  // A written file whose headers do not parse counts as changed, not unknown.
  bool const same = readOggHeaders(written, writtenHeaders) &&
                    sameHeaders(writtenHeaders, beforeHeaders, written.name()) &&
                    sameAudioPages(written, writtenHeaders, before, beforeHeaders);
  return same ? OggAudio::same : OggAudio::changed;
}
