/*
 * Compares a retagged stream with the one it was made from, first by its text fields and then by
 * its audio. The constructor records the expected texts; the call operator parses both streams
 * anew and stops at the first difference. For the audio, Ogg files go to a comparison of their
 * own, and other formats are searched for the byte range that holds the sound, which may begin at
 * different offsets in the two streams. Stream properties decide only when no range is found in
 * either.
 */
#include "tags/TagWriteCheck.h"

#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/oggfile.h>

#include <algorithm>

#include "common/QVLogging.h"
#include "tags/OggAudioCheck.h"
#include "tags/QVTag.h"
#include "tags/StreamBytes.h"

namespace {

// Half open: `end` is the first byte after the range. The default, 0 to -1, means "not found",
// while 100 to 100 is a known range of zero bytes.
struct ByteRange {
  long begin = 0;
  long end = -1;
  bool known() const { return end >= begin; }
  long bytes() const { return end - begin; }
};

ByteRange mpegAudio(TagLib::MPEG::File* file) {
  long const first = file->firstFrameOffset();
  long const last = file->lastFrameOffset();
  if (first < 0 || last < first) return {};
  // The false turns off the check against a following frame, which the last frame need not have.
  TagLib::MPEG::Header const header(file, last, false);
  if (!header.isValid()) return {};
  // The last offset is where that frame starts, so its length is added: a frame of 417 bytes at
  // 5000 ends the audio at 5417, leaving any tag behind it out.
  return {first, last + header.frameLength()};
}

// The audio ends where an ID3v1 tag that a writer may add or drop begins.
long endBeforeId3v1(TagLib::IOStream& stream) {
  long const length = stream.length();
  // An ID3v1 tag is the final 128 bytes and starts with "TAG": in a stream of 10000 bytes it would
  // begin at 9872. A shorter stream cannot hold one.
  if (length < 128) return length;
  stream.seek(length - 128);
  return stream.readBlock(3) == TagLib::ByteVector("TAG", 3) ? length - 128 : length;
}

// Past the last metadata block, whatever the writer put before "fLaC" or in the blocks.
ByteRange flacAudio(TagLib::FLAC::File* file, TagLib::IOStream& stream) {
  long position = file->find("fLaC");
  if (position < 0) return {};
  position += 4;
  long const length = stream.length();
  for (bool last = false; !last;) {
    stream.seek(position);
    TagLib::ByteVector const header = stream.readBlock(4);
    if (header.size() < 4) return {};
    last = (static_cast<unsigned char>(header[0]) & 0x80) != 0;
    // After the flag byte come three bytes of block length, highest first. The header 84 00 01 00
    // at position 4 is a last block of 256 bytes, so the audio begins at 4 + 4 + 256 = 264.
    position += 4 + long(header.toUInt(1U, 3U, true));
    if (position > length) return {};
  }
  return {position, endBeforeId3v1(stream)};
}

// The sample data chunk of a WAVE ("data") or AIFF ("SSND") file, wherever the tag chunks
// around it moved it.
ByteRange riffAudio(TagLib::IOStream& stream) {
  stream.seek(0);
  TagLib::ByteVector const head = stream.readBlock(12);
  if (head.size() < 12) return {};
  bool const aiff = head.startsWith("FORM");
  bool const bigEndian = aiff || head.startsWith("RIFX");
  TagLib::ByteVector const wanted(aiff ? "SSND" : "data", 4);
  long const length = stream.length();
  for (long offset = 12; offset + 8 <= length;) {
    stream.seek(offset);
    TagLib::ByteVector const chunk = stream.readBlock(8);
    long const size = long(chunk.toUInt(4U, bigEndian));
    // A chunk that claims more bytes than the stream has is taken to end with the stream.
    if (chunk.mid(0, 4) == wanted) return {offset + 8, std::min(offset + 8 + size, length)};
    // Chunks start on even offsets, so an odd size is followed by a pad byte: a chunk of 5 bytes
    // at 12 puts the next at 12 + 8 + 5 + 1 = 26.
    offset += 8 + size + (size & 1);
  }
  return {};
}

ByteRange audioRange(TagLib::FileRef& ref, TagLib::IOStream& stream) {
  TagLib::File* file = ref.file();
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) return mpegAudio(mpeg);
  if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) return flacAudio(flac, stream);
  stream.seek(0);
  TagLib::ByteVector const magic = stream.readBlock(4);
  if (magic == "RIFF" || magic == "RIFX" || magic == "FORM") return riffAudio(stream);
  return {};
}

bool sameBytes(TagLib::IOStream& a, ByteRange ra, TagLib::IOStream& b, ByteRange rb) {
  // The lengths are compared first because sameStreamBytes gets a single length for both streams.
  return ra.bytes() == rb.bytes() && sameStreamBytes(a, ra.begin, b, rb.begin, ra.bytes());
}

bool sameStreamProperties(TagLib::FileRef& now, TagLib::FileRef& was) {
  TagLib::AudioProperties const* p = now.audioProperties();
  TagLib::AudioProperties const* q = was.audioProperties();
  // Two files without properties agree; a file that has them and one that has not do not.
  if (p == nullptr || q == nullptr) return p == q;
  return p->sampleRate() == q->sampleRate() && p->channels() == q->channels() &&
         p->lengthInMilliseconds() == q->lengthInMilliseconds() && p->bitrate() == q->bitrate();
}

bool sameAudio(TagLib::FileRef& now, TagLib::IOStream& written, TagLib::FileRef& was, TagLib::IOStream& before) {
  if (dynamic_cast<TagLib::Ogg::File*>(was.file()) != nullptr) {
    OggAudio const ogg = compareOggAudio(written, before);
    if (ogg != OggAudio::unknown) return ogg == OggAudio::same;
  }
  ByteRange const audioNow = audioRange(now, written);
  ByteRange const audioWas = audioRange(was, before);
  if (audioNow.known() || audioWas.known()) {
    // A range found in only one of the streams is a failure, not a reason to fall back on the
    // weaker comparison of properties.
    return audioNow.known() && audioWas.known() && sameBytes(written, audioNow, before, audioWas);
  }
  return sameStreamProperties(now, was);
}

}  // namespace

TagWriteCheck::TagWriteCheck(TagLib::FileRef* ref) {
  // `expected_` is indexed by place in kFields, not by field number: `expected_[2]` holds field 5.
  for (size_t i = 0; i < kFields.size(); ++i) QVTag::getTagAndCopyToBuffer(ref, kFields[i], &expected_[i]);
}

bool TagWriteCheck::operator()(TagLib::IOStream& written, TagLib::IOStream& before) const {
  TagLib::FileRef now(&written, true, TagLib::AudioProperties::Average);
  TagLib::FileRef was(&before, true, TagLib::AudioProperties::Average);
  if (now.isNull() || was.isNull()) {
    QVLOG("tag: the retagged %s cannot be read as audio", written.name());
    return false;
  }
  for (size_t i = 0; i < kFields.size(); ++i) {
    QVString text;
    QVTag::getTagAndCopyToBuffer(&now, kFields[i], &text);
    if (text != expected_[i]) {
      QVLOG("tag: the retagged %s reads back another %s", written.name(), QVTag::getTagID2(kFields[i]));
      return false;
    }
  }
  bool const same = sameAudio(now, written, was, before);
  if (!same) QVLOG("tag: the audio of the retagged %s is not what it was", written.name());
  return same;
}
