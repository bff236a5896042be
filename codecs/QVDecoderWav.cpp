/*
 * Lays out, completes and parses a 44-byte WAV header. A new header carries provisional sizes,
 * which completeHeader patches from dataBytes; readHeader goes the other way, filling format,
 * dataOffset and dataFrames from the file.
 */
#include "codecs/QVDecoderWav.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kFormatPcm = 1;
constexpr int kFormatFloat = 3;
// A reader looks at this many chunks before giving up on finding the sample data.
constexpr int kMaxWavChunks = 100;

}  // namespace

bool QVDecoderWav::acceptsName(QVString const& path) const { return path.endsWithAsciiNoCase("wav"); }

void QVDecoderWav::buildHeader(unsigned char* h, TDSPAudioFormat const& f) const {
  // Rounds up to whole bytes. 16-bit stereo at 44100 Hz gives 2 bytes a sample, 4 a frame and
  // 176400 a second.
  uint32_t bytesPerSample = uint32_t(f.bitsPerSample + 7) / 8;
  std::memcpy(h, "RIFF", 4);
  putLE32(h + 4, kHeaderBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  putLE32(h + 16, 16);
  putLE16(h + 20, f.bitsPerSample == 32 ? kFormatFloat : kFormatPcm);
  putLE16(h + 22, uint32_t(f.channels));
  putLE32(h + 24, uint32_t(f.sampleRate));
  putLE32(h + 28, uint32_t(f.sampleRate) * uint32_t(f.channels) * bytesPerSample);
  putLE16(h + 32, uint32_t(f.channels) * bytesPerSample);
  putLE16(h + 34, uint32_t(f.bitsPerSample));
  std::memcpy(h + 36, "data", 4);
  putLE32(h + 40, 0);
}

bool QVDecoderWav::completeHeader(bool padded) {
  unsigned char riffSize[4], dataSize[4];
  // The RIFF size leaves out its own 8-byte tag and size, hence 44 - 8 = 36. The pad byte counts
  // here but not in the data size: 1001 padded bytes give 1038 and 1001.
  putLE32(riffSize, uint32_t(dataBytes + 36 + (padded ? 1 : 0)));
  putLE32(dataSize, uint32_t(dataBytes));
  return file.writeAt(4, riffSize, 4) && file.writeAt(40, dataSize, 4);
}

bool QVDecoderWav::readHeader() {
  unsigned char h[36];
  if (!file.readExact(h, sizeof h)) return false;
  if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0 || getLE32(h + 16) != 16) {
    return false;
  }
  int tag = int(getLE16(h + 20));
  format.channels = int32_t(getLE16(h + 22));
  // Clamped so that a huge stored rate cannot turn negative in the signed field.
  format.sampleRate = int32_t(std::min<uint32_t>(getLE32(h + 24), INT32_MAX));
  format.bitsPerSample = int32_t(getLE16(h + 34));
  // Integer samples of 8, 16 or 24 bits, or 32-bit float: the widths the master codec converts.
  bool pcm = tag == kFormatPcm && (format.bitsPerSample == 8 || format.bitsPerSample == 16 ||
                                   format.bitsPerSample == 24);
  bool floats = tag == kFormatFloat && format.bitsPerSample == 32;
  if (!pcm && !floats) return false;
  int frameBytes = (format.bitsPerSample + 7) / 8 * format.channels;
  // Zero channels would otherwise divide by zero when the frames are counted.
  if (frameBytes <= 0) return false;

  // The first chunk after "fmt " starts at 12 + 8 + 16, which holds because any other format size
  // was refused above.
  int64_t offset = 36;
  for (int chunk = 0; chunk < kMaxWavChunks; ++chunk) {
    unsigned char c[8];
    if (!file.seek(offset) || !file.readExact(c, sizeof c)) return false;
    int64_t size = getLE32(c + 4);
    if (std::memcmp(c, "data", 4) == 0) {
      dataOffset = offset + 8;
      // A header that was never completed claims 0 or too much: the file's end bounds it.
      dataFrames = std::min(size, bytesFrom(dataOffset)) / frameBytes;
      return true;
    }
    // A chunk's size excludes its 8-byte header and the pad after an odd length: 5 bytes advance
    // by 14.
    offset += 8 + size + (size & 1);
  }
  return false;
}
