#include "codecs/Mp3EncoderDelay.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// How far past the tag the first frame may start (a few stray bytes before the sync).
constexpr size_t kSearchBytes = 4096;
constexpr size_t kFrameHeaderBytes = 4;
// Flags of the info frame: which optional fields follow its flags word.
constexpr uint32_t kHasFrames = 1;
constexpr uint32_t kHasBytes = 2;
constexpr uint32_t kHasToc = 4;
constexpr uint32_t kHasQuality = 8;
constexpr size_t kTocBytes = 100;
// The encoder extension: a 9-byte version, then 12 bytes of settings, then the delay and
// padding as two 12-bit numbers.
constexpr size_t kVersionBytes = 9;
constexpr size_t kDelayOffset = 21;

uint32_t be32(uint8_t const* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The start of an ID3v2 tag's successor: 0 when there is no tag.
int64_t afterId3v2(Mp3ByteReader const& read) {
  uint8_t h[10];
  if (read(0, h, sizeof h) != sizeof h || std::memcmp(h, "ID3", 3) != 0) return 0;
  int64_t size = 0;
  for (int i = 6; i < 10; ++i) size = (size << 7) | (h[i] & 0x7F);
  bool const footer = (h[5] & 0x10) != 0;
  return 10 + size + (footer ? 10 : 0);
}

struct FrameHeader {
  bool mpeg1 = false;
  bool mono = false;
};

// A Layer III frame header with a usable bit rate and sample rate.
bool parseHeader(uint8_t const* p, FrameHeader* h) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  int const version = (p[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
  int const layer = (p[1] >> 1) & 3;    // 1: Layer III
  int const bitrate = p[2] >> 4;
  int const rate = (p[2] >> 2) & 3;
  if (version == 1 || layer != 1 || bitrate == 0 || bitrate == 15 || rate == 3) return false;
  h->mpeg1 = version == 3;
  h->mono = (p[3] >> 6) == 3;
  return true;
}

}  // namespace

int64_t Mp3EncoderDelay::musicFrames() const {
  if (frameCount <= 0 || samplesPerFrame <= 0) return -1;
  int64_t frames = frameCount * samplesPerFrame - delaySamples - paddingSamples;
  return frames > 0 ? frames : -1;
}

bool readMp3EncoderDelay(Mp3ByteReader const& read, Mp3EncoderDelay* out) {
  if (!read || out == nullptr) return false;
  *out = Mp3EncoderDelay();
  int64_t const start = afterId3v2(read);
  std::vector<uint8_t> bytes(kSearchBytes + 512);
  size_t const got = read(start, bytes.data(), bytes.size());
  for (size_t at = 0; at + kFrameHeaderBytes <= std::min(got, kSearchBytes); ++at) {
    FrameHeader header;
    if (!parseHeader(&bytes[at], &header)) continue;
    size_t sideInfo = header.mpeg1 ? (header.mono ? 17 : 32) : (header.mono ? 9 : 17);
    size_t p = at + kFrameHeaderBytes + sideInfo;
    if (p + 8 > got) return false;
    if (std::memcmp(&bytes[p], "Xing", 4) != 0 && std::memcmp(&bytes[p], "Info", 4) != 0) return false;
    uint32_t const flags = be32(&bytes[p + 4]);
    p += 8;
    Mp3EncoderDelay info;
    info.samplesPerFrame = header.mpeg1 ? 1152 : 576;
    if (flags & kHasFrames) {
      if (p + 4 > got) return false;
      info.frameCount = be32(&bytes[p]);
      p += 4;
    }
    if (flags & kHasBytes) p += 4;
    if (flags & kHasToc) p += kTocBytes;
    if (flags & kHasQuality) p += 4;
    if (p + kDelayOffset + 3 > got) return false;
    // The encoders whose fields the library's demuxer trusts: the same ones, or the decoded
    // length and the one given here would differ.
    char const* version = reinterpret_cast<char const*>(&bytes[p]);
    bool known = std::memcmp(version, "LAME", 4) == 0 || std::memcmp(version, "Lavf", 4) == 0 ||
                 std::memcmp(version, "Lavc", 4) == 0;
    if (!known) return false;
    static_assert(kVersionBytes < kDelayOffset);
    uint8_t const* d = &bytes[p + kDelayOffset];
    info.delaySamples = (d[0] << 4) | (d[1] >> 4);
    info.paddingSamples = ((d[1] & 0x0F) << 8) | d[2];
    *out = info;
    return true;
  }
  return false;
}
