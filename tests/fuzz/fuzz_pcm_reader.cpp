// The WAV and AIFF readers. An opened file reports a format it can deliver, reads never
// write past the frames asked for, and reading from the start to the end gives exactly the
// length the header promised.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "codecs/QVDecoderAiff.h"
#include "codecs/QVDecoderWav.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr int kChunkFrames = 512;

void readAll(QVPcmCodec& codec, std::string const& path) {
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  if (!codec.open(&request)) return;
  TDSPAudioFormat const f = request.format;
  FUZZ_CHECK(f.sampleRate > 0 && f.channels > 0 && f.frames >= 0);
  FUZZ_CHECK(f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 || f.bitsPerSample == 32,
             std::to_string(f.bitsPerSample));
  float seconds = codec.getSeconds();
  FUZZ_CHECK(std::isfinite(seconds) && seconds >= 0.0f);

  size_t const frameBytes = size_t(f.bitsPerSample / 8) * size_t(f.channels);
  // Exactly the bytes asked for, so that a read past them is caught by the address checker.
  auto buffer = std::make_unique<char[]>(frameBytes * kChunkFrames);
  int64_t total = 0;
  for (int got = codec.getSamples(buffer.get(), kChunkFrames, 0); got > 0;
       got = codec.getSamples(buffer.get(), kChunkFrames, -1)) {
    FUZZ_CHECK(got <= kChunkFrames);
    total += got;
  }
  FUZZ_CHECK(total == f.frames, std::to_string(total) + " frames read, " + std::to_string(f.frames) + " promised");
  // Reads past the end and from the middle.
  FUZZ_CHECK(codec.getSamples(buffer.get(), kChunkFrames, f.frames) == 0);
  FUZZ_CHECK(codec.getSamples(buffer.get(), 1, -2) == 0);
  int middle = codec.getSamples(buffer.get(), kChunkFrames, f.frames / 2);
  FUZZ_CHECK(middle == std::min(kChunkFrames, f.frames - f.frames / 2));
  codec.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  QVDecoderWav wav(100);
  readAll(wav, fuzz::writeInput("in.wav", data, size));
  QVDecoderAiff aiff(100);
  readAll(aiff, fuzz::writeInput("in.aif", data, size));
  return 0;
}
