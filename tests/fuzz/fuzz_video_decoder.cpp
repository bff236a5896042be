// A damaged video file (or CD+G graphics) opened by the video codec as a deck's player does:
// its sound read from the start and from the middle, and its pictures taken in order and at a
// seek, as the renderer takes them. Sizes and rates stay sane and every sample is 16-bit.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "codecs/FFmpegCalls.h"
#include "codecs/QVDecoderVideo.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/MediaKind.h"

namespace {

constexpr int kReadFrames = 1024;
constexpr int kPictures = 4;
// Larger pictures than this are not decoded here: only the allocation would grow.
constexpr int64_t kMaxPicturePixels = 4096 * 4096;

struct AlignedFree {
  void operator()(void* p) const { std::free(p); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ffmpeg().av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const path = fuzz::writeInput(std::string("clip.") + fuzz::videoExtension(data, size), data, size);
  // An overlay's decoder (-1): not in the registry, so no render side is waited for.
  QVDecoderVideo decoder(-1);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  request.format = {44100, 2, 16, 16, 0, 0};
  if (!decoder.open(&request)) {
    FUZZ_CHECK(!decoder.isOpened());
    return 0;
  }
  TDSPAudioFormat const format = request.format;
  FUZZ_CHECK(format.sampleRate > 0 && format.channels > 0 && format.channels <= 2 && format.frames >= 0,
             std::to_string(format.sampleRate) + " Hz, " + std::to_string(format.channels) + " channels");

  std::vector<char> sound(size_t(kReadFrames) * size_t(format.channels) * 2);
  FUZZ_CHECK(decoder.getSamples(sound.data(), kReadFrames, 0) <= kReadFrames);
  decoder.getSamples(sound.data(), kReadFrames, -1);
  decoder.getSamples(sound.data(), kReadFrames, format.frames / 2);

  int const width = decoder.GetFrameWidth();
  int const height = decoder.GetFrameHeight();
  if (width > 0 && height > 0 && int64_t(width) * height <= kMaxPicturePixels) {
    size_t const bytes = (size_t(width) * size_t(height) * 4 + 15) / 16 * 16;
    std::unique_ptr<void, AlignedFree> picture(std::aligned_alloc(16, bytes));
    double pts = 0;
    for (int i = 0; i < kPictures; ++i) {
      if (!decoder.GetNextFrame(picture.get(), &pts, i == kPictures - 1 ? format.frames / 3 : -1)) break;
    }
    FUZZ_CHECK(decoder.GetFrameWidth() == width && decoder.GetFrameHeight() == height, "the picture size changed");
  }
  decoder.announceSeekToSample(0, false);
  decoder.close();
  FUZZ_CHECK(!decoder.isOpened());
  return 0;
}
