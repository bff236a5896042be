#include "codecs/QVDecoderAiff.h"

#include <algorithm>
#include <cstring>

#include "dsp/base/SampleFormats.h"

namespace {

constexpr int kMaxChunks = 100;
constexpr uint32_t kCommBytes = 18;

}  // namespace

bool QVDecoderAiff::acceptsName(QVString const& path) const {
  return path.endsWithAsciiNoCase("aif") || path.endsWithAsciiNoCase("aiff");
}

void QVDecoderAiff::buildHeader(unsigned char* h, TDSPAudioFormat const& f) const {
  std::memcpy(h, "FORM", 4);
  // The form size starts as these bytes, whatever they read as; close sets the true size.
  h[4] = 0x36;
  h[5] = h[6] = h[7] = 0;
  std::memcpy(h + 8, "AIFFCOMM", 8);
  putBE32(h + 16, kCommBytes);
  putBE16(h + 20, uint32_t(f.channels));
  putBE32(h + 22, uint32_t(f.channels) * uint32_t(std::max(f.frames, 0)));
  putBE16(h + 26, uint32_t(f.bitsPerSample));
  double_to_ieee_80(double(f.sampleRate), h + 28);
  std::memcpy(h + 38, "SSND", 4);
  putBE32(h + 42, 0);
  putBE32(h + 46, 0);
  putBE32(h + 50, 0);
}

bool QVDecoderAiff::completeHeader(bool padded) {
  unsigned char formSize[4], frames[4], ssndSize[4];
  putBE32(formSize, uint32_t(dataBytes + 46 + (padded ? 1 : 0)));
  putBE32(frames, uint32_t(framesDone));
  putBE32(ssndSize, uint32_t(dataBytes + 8));
  return file.writeAt(4, formSize, 4) && file.writeAt(22, frames, 4) && file.writeAt(42, ssndSize, 4);
}

bool QVDecoderAiff::readHeader() {
  unsigned char h[12];
  if (!file.readExact(h, sizeof h) || std::memcmp(h, "FORM", 4) != 0 || std::memcmp(h + 8, "AIFF", 4) != 0) {
    return false;
  }
  bool haveComm = false, haveSound = false;
  int64_t soundBytes = 0;
  int64_t offset = 12;
  // The common chunk may come before or after the sound data: look until both are found.
  for (int chunk = 0; chunk < kMaxChunks && !(haveComm && haveSound); ++chunk) {
    unsigned char c[8];
    if (!file.seek(offset) || !file.readExact(c, sizeof c)) return false;
    int64_t size = getBE32(c + 4);
    if (std::memcmp(c, "COMM", 4) == 0) {
      unsigned char comm[kCommBytes];
      if (size != kCommBytes || !file.readExact(comm, sizeof comm)) return false;
      format.channels = int32_t(getBE16(comm));
      format.bitsPerSample = int32_t(getBE16(comm + 6));
      double rate = ieee_80_to_double(comm + 8);
      // Only plausible rates; the range check also keeps the conversion to int defined.
      if (!(rate > 11024.0 && rate <= 96000.0)) return false;
      format.sampleRate = int32_t(rate);
      haveComm = true;
    } else if (std::memcmp(c, "SSND", 4) == 0) {
      unsigned char ssnd[8];
      if (size < 8 || !file.readExact(ssnd, sizeof ssnd)) return false;
      int64_t skip = getBE32(ssnd);
      if (skip > size - 8) return false;
      dataOffset = offset + 16 + skip;
      soundBytes = std::min(size - 8 - skip, bytesFrom(dataOffset));
      haveSound = true;
    }
    offset += 8 + size + (size & 1);
  }
  // Integer samples of 16 or 24 bits: a 32-bit integer sample would be taken for a float.
  if (!haveComm || !haveSound || format.channels <= 0 ||
      (format.bitsPerSample != 16 && format.bitsPerSample != 24)) {
    return false;
  }
  dataFrames = soundBytes / ((format.bitsPerSample + 7) / 8 * format.channels);
  return true;
}
