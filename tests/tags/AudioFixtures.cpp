/*
 * Assembles small audio files in memory, byte by byte, and moves them to and from disk for the tag
 * tests. The private helpers encode integers in the byte order a container wants and wrap a body
 * in its size and type. Each builder works from the inside out, because a size field can be
 * written only once the body it counts is complete. The builders share one payload pattern in
 * place of encoded audio, so a test can search a saved file for that same run of bytes.
 */
#include "tests/tags/AudioFixtures.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace fixtures {

namespace {

TagLib::ByteVector be32(unsigned int v) { return TagLib::ByteVector::fromUInt(v, true); }
TagLib::ByteVector le32(unsigned int v) { return TagLib::ByteVector::fromUInt(v, false); }
// The cast to short keeps the bit pattern, so values above 32767 still come out as the intended
// two bytes.
TagLib::ByteVector le16(unsigned short v) { return TagLib::ByteVector::fromShort(static_cast<short>(v), false); }
TagLib::ByteVector be16(unsigned short v) { return TagLib::ByteVector::fromShort(static_cast<short>(v), true); }
TagLib::ByteVector le64(unsigned long long v) { return TagLib::ByteVector::fromLongLong(static_cast<long long>(v), false); }

// The size counts its own 4 bytes and the 4 of the type: a 100-byte body gives 108. `type` must
// have at least four characters.
TagLib::ByteVector atom(char const* type, TagLib::ByteVector const& body) {
  TagLib::ByteVector a = be32(8 + body.size());
  a.append(TagLib::ByteVector(type, 4));
  a.append(body);
  return a;
}

// Turns any list of raw bytes into a vector, not just identifiers: mp3() passes a frame header
// through it and aiff() a sample rate.
TagLib::ByteVector guid(std::vector<unsigned char> const& bytes) {
  return TagLib::ByteVector(reinterpret_cast<char const*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
}

TagLib::ByteVector asfObject(TagLib::ByteVector const& id, TagLib::ByteVector const& body) {
  TagLib::ByteVector o = id;
  // The size includes the 16-byte identifier and these 8 bytes, so an 80-byte body is stored as
  // 104.
  o.append(le64(24 + body.size()));
  o.append(body);
  return o;
}

}  // namespace

TagLib::ByteVector payload(unsigned int bytes) {
  TagLib::ByteVector v(bytes, '\0');
  for (unsigned int i = 0; i < bytes; ++i) v[i] = static_cast<char>(0x10 + i % 0x60);
  return v;
}

TagLib::ByteVector mp3(int frames) {
  TagLib::ByteVector v;
  for (int i = 0; i < frames; ++i) {
    v.append(guid({0xFF, 0xFB, 0x90, 0xC4}));
    // 17 bytes of side information; zeros decode as silence.
    v.append(TagLib::ByteVector(17, '\0'));
    // Each frame is filled up to 417 bytes, which is 144 * 128000 / 44100 rounded down. That
    // leaves 396 payload bytes, and the pattern starts again in every frame, so 396 is the longest
    // unbroken run.
    v.append(payload(417 - 4 - 17));
  }
  return v;
}

TagLib::ByteVector flac() {
  TagLib::ByteVector info;
  info.append(be16(4096));                 // min block size
  info.append(be16(4096));                 // max block size
  info.append(TagLib::ByteVector(6, '\0'));  // frame sizes unknown
  // 20 bits rate, 3 bits channels - 1, 5 bits bits - 1, 36 bits total samples (88200).
  unsigned long long packed = (44100ULL << 44) | (1ULL << 41) | (15ULL << 36) | 88200ULL;
  info.append(TagLib::ByteVector::fromLongLong(static_cast<long long>(packed), true));
  info.append(TagLib::ByteVector(16, '\0'));  // MD5 unknown
  TagLib::ByteVector v("fLaC", 4);
  v.append(static_cast<char>(0x80));  // last metadata block, STREAMINFO
  // The block length has 24 bits, so the first of four big-endian bytes is dropped: 34 bytes of
  // info become 00 00 22.
  v.append(TagLib::ByteVector::fromUInt(info.size(), true).mid(1, 3));
  v.append(info);
  v.append(payload(2000));
  return v;
}

TagLib::ByteVector wav(int rate, int channels, int bits, int frames) {
  // The bytes of one sample across all channels: 2 * 16 / 8 = 4, so the default 1000 frames take
  // 4000 bytes.
  unsigned int const blockAlign = static_cast<unsigned int>(channels * bits / 8);
  unsigned int const dataBytes = blockAlign * static_cast<unsigned int>(frames);
  TagLib::ByteVector fmt;
  fmt.append(le16(1));
  fmt.append(le16(static_cast<unsigned short>(channels)));
  fmt.append(le32(static_cast<unsigned int>(rate)));
  fmt.append(le32(static_cast<unsigned int>(rate) * blockAlign));
  fmt.append(le16(static_cast<unsigned short>(blockAlign)));
  fmt.append(le16(static_cast<unsigned short>(bits)));
  TagLib::ByteVector body("WAVE", 4);
  body.append(TagLib::ByteVector("fmt ", 4));
  body.append(le32(fmt.size()));
  body.append(fmt);
  body.append(TagLib::ByteVector("data", 4));
  body.append(le32(dataBytes));
  body.append(payload(dataBytes));
  TagLib::ByteVector v("RIFF", 4);
  // The RIFF size leaves out the 8 bytes before the body; the defaults give 4 + 8 + 16 + 8 + 4000
  // = 4036.
  v.append(le32(body.size()));
  v.append(body);
  return v;
}

TagLib::ByteVector aiff() {
  unsigned int const frames = 1000;
  TagLib::ByteVector comm;
  comm.append(be16(2));
  comm.append(be32(frames));
  comm.append(be16(16));
  // The exponent 0x400E less the bias 16383 is 15, which makes the top 16 mantissa bits, 0xAC44,
  // the whole number 44100.
  comm.append(guid({0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}));  // 44100 as an 80-bit float
  // Two zero words, offset and block size, come before the samples and count in the chunk size,
  // here 4008.
  TagLib::ByteVector ssnd = be32(0);
  ssnd.append(be32(0));
  ssnd.append(payload(frames * 4));
  TagLib::ByteVector body("AIFF", 4);
  body.append(TagLib::ByteVector("COMM", 4));
  body.append(be32(comm.size()));
  body.append(comm);
  body.append(TagLib::ByteVector("SSND", 4));
  body.append(be32(ssnd.size()));
  body.append(ssnd);
  TagLib::ByteVector v("FORM", 4);
  v.append(be32(body.size()));
  v.append(body);
  return v;
}

TagLib::ByteVector m4a() {
  TagLib::ByteVector ftyp("M4A ", 4);
  ftyp.append(be32(0));
  ftyp.append(TagLib::ByteVector("M4A isom", 8));
  TagLib::ByteVector mvhd(100, '\0');
  mvhd[15] = static_cast<char>(0xE8);  // time scale 1000
  mvhd[14] = 0x03;
  TagLib::ByteVector v = atom("ftyp", ftyp);
  v.append(atom("moov", atom("mvhd", mvhd)));
  // The audio comes after the metadata, so a tag that makes moov grow has to move it.
  v.append(atom("mdat", payload(3000)));
  return v;
}

TagLib::ByteVector wma() {
  TagLib::ByteVector const header = guid({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA,
                                          0x00, 0x62, 0xCE, 0x6C});
  TagLib::ByteVector const fileProperties = guid({0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11, 0x8E, 0xE4,
                                                  0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65});
  TagLib::ByteVector const streamProperties = guid({0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11, 0x8E, 0xE6,
                                                    0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65});
  TagLib::ByteVector objects = asfObject(fileProperties, TagLib::ByteVector(80, '\0'));
  objects.append(asfObject(streamProperties, TagLib::ByteVector(78, '\0')));
  TagLib::ByteVector v = header;
  // The header size covers the two objects but not the payload after them: 30 + 104 + 102 = 236.
  v.append(le64(30 + objects.size()));
  // This count must match the number of objects appended above.
  v.append(le32(2));
  v.append(guid({0x01, 0x02}));
  v.append(objects);
  v.append(payload(1000));
  return v;
}

void writeFile(std::string const& path, TagLib::ByteVector const& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), bytes.size());
}

// Stream buffer iterators copy every byte, whitespace included. A file that cannot be opened gives
// an empty vector, just as an empty file does.
TagLib::ByteVector readFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

}  // namespace fixtures
