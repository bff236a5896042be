// A damaged media file opened and decoded through the master codec and the media library, as
// a deck does: reads from the start, a seek into the middle and back, both sample types.
// Every sample delivered is a finite value in the 16-bit range.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "codecs/FFmpegCalls.h"
#include "codecs/QVMasterCodec.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/MediaKind.h"

namespace {

constexpr int kReadFrames = 1024;
// Players from 50 on are not decks: the audio codec alone, no video decoding thread.
constexpr int kSamplerPlayer = 60;

// Resampling may overshoot full scale a little; anything far beyond it is not audio but
// memory that was never written.
constexpr float kLoudest = 2.0f;

void checkFloats(std::vector<float> const& samples, int frames) {
  FUZZ_CHECK(frames >= 0 && frames <= kReadFrames, std::to_string(frames));
  for (float s : samples) FUZZ_CHECK(std::isfinite(s) && std::fabs(s) <= kLoudest, std::to_string(s));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The media library reports every damaged packet on standard error.
  ffmpeg().av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const path = fuzz::writeInput(std::string("media.") + fuzz::mediaExtension(data, size), data, size);
  QVMasterCodec master(kSamplerPlayer);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  request.format = {44100, 2, 16, 16, 0, 0};
  if (!master.openFileOrStream(&request, kReadFrames)) {
    FUZZ_CHECK(!master.isOpen());
    return 0;
  }
  int const length = request.format.frames;
  FUZZ_CHECK(length >= 0);

  std::vector<float> floats(size_t(kReadFrames) * 2);
  std::vector<short> shorts(size_t(kReadFrames) * 2);
  // A few blocks from the start, then the middle, then back to the start.
  for (int block = 0; block < 4; ++block) {
    checkFloats(floats, master.getSamples(floats.data(), kReadFrames, block == 0 ? 0 : -1));
  }
  checkFloats(floats, master.getSamples(floats.data(), kReadFrames, length / 2));
  master.getSamplesShort(shorts.data(), kReadFrames, 0);
  master.getSamplesShort(shorts.data(), kReadFrames, -1);
  master.announceSeekToSample(length, false);
  checkFloats(floats, master.getSamples(floats.data(), kReadFrames, length));
  master.close();
  FUZZ_CHECK(!master.isOpen());
  return 0;
}
