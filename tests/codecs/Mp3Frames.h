// Reads an MPEG-1 Layer III file frame by frame, as a player would before decoding: each
// frame header, the frames' lengths end to end, and the VBR/Info tag frame LAME puts first
// (with its frame count, byte count and the encoder delay and padding that give the exact
// length). Enough to check the encoder's output without a decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Mp3Frame {
  int bitrateKbps = 0;
  int sampleRate = 0;
  int channelMode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  size_t offset = 0;
  size_t bytes = 0;
};

struct Mp3Stream {
  std::vector<Mp3Frame> frames;  // every frame, the tag frame included
  bool wholeFile = false;        // the frames run end to end over the whole file
  std::string tagId;             // "Xing" (VBR) or "Info" (CBR) in the first frame, else empty
  uint32_t tagFrames = 0;
  uint32_t tagBytes = 0;
  int encoderDelay = 0;
  int encoderPadding = 0;

  // Frames of audio after the tag frame, and the samples a gapless decoder plays.
  size_t audioFrames() const { return frames.empty() ? 0 : frames.size() - (tagId.empty() ? 0 : 1); }
  int64_t playedSamples() const { return int64_t(audioFrames()) * 1152 - encoderDelay - encoderPadding; }
};

inline bool parseMp3Frame(std::vector<unsigned char> const& b, size_t at, Mp3Frame& out) {
  static int const kBitrates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static int const kRates[4] = {44100, 48000, 32000, 0};
  if (at + 4 > b.size()) return false;
  unsigned char const* h = b.data() + at;
  // Sync, MPEG-1, Layer III.
  if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFA) return false;
  int bitrate = kBitrates[h[2] >> 4];
  int rate = kRates[(h[2] >> 2) & 3];
  if (bitrate == 0 || rate == 0) return false;
  out.bitrateKbps = bitrate;
  out.sampleRate = rate;
  out.channelMode = h[3] >> 6;
  out.offset = at;
  out.bytes = size_t(144 * bitrate * 1000 / rate + ((h[2] >> 1) & 1));
  return true;
}

inline uint32_t mp3BE32(unsigned char const* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline Mp3Stream readMp3Stream(std::vector<unsigned char> const& b) {
  Mp3Stream s;
  size_t at = 0;
  Mp3Frame f;
  while (parseMp3Frame(b, at, f) && at + f.bytes <= b.size()) {
    s.frames.push_back(f);
    at += f.bytes;
  }
  s.wholeFile = !s.frames.empty() && at == b.size();
  if (s.frames.empty()) return s;

  Mp3Frame const& first = s.frames.front();
  size_t tag = first.offset + 4 + (first.channelMode == 3 ? 17 : 32);  // after the side information
  if (tag + 8 > b.size()) return s;
  std::string id(b.begin() + long(tag), b.begin() + long(tag + 4));
  if (id != "Xing" && id != "Info") return s;
  s.tagId = id;
  uint32_t flags = mp3BE32(&b[tag + 4]);
  size_t field = tag + 8;
  if (flags & 1) {
    s.tagFrames = mp3BE32(&b[field]);
    field += 4;
  }
  if (flags & 2) {
    s.tagBytes = mp3BE32(&b[field]);
    field += 4;
  }
  if (flags & 4) field += 100;  // seek table
  if (flags & 8) field += 4;    // quality
  // The encoder's extension: a 9-byte version, then 12 bytes, then 12-bit delay and padding.
  size_t delay = field + 21;
  if (delay + 3 <= first.offset + first.bytes) {
    s.encoderDelay = b[delay] << 4 | b[delay + 1] >> 4;
    s.encoderPadding = (b[delay + 1] & 0x0F) << 8 | b[delay + 2];
  }
  return s;
}
