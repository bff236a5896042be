// Picture files and in-memory pictures (skin images, cover art). Either nothing comes back
// (sizes 0, no data) or every frame is a whole width x height x 4 buffer of a picture no
// larger than 8192 x 8192; every byte of it is read, so a short buffer fails under ASan.
#include <algorithm>
#include <string>

#include "gui/QVImageRawData.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr int kMaxSide = 8192;

unsigned touchAll(unsigned char const* bytes, size_t count) {
  unsigned sum = 0;
  for (size_t i = 0; i < count; ++i) sum += bytes[i];
  return sum;
}

void fileForm(std::string const& path) {
  unsigned char** frames = nullptr;
  int frameCount = -1, width = -1, height = -1;
  bool hasAlpha = true;
  getImageRawData(path.c_str(), false, false, frames, frameCount, hasAlpha, width, height, true);
  if (frames == nullptr) {
    FUZZ_CHECK(frameCount == 0 && width == 0 && height == 0 && !hasAlpha, "failure left outputs set");
    return;
  }
  FUZZ_CHECK(frameCount >= 1 && width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide,
             std::to_string(frameCount) + " frames of " + std::to_string(width) + " x " + std::to_string(height));
  for (int i = 0; i < std::max(frameCount, 2); ++i) {
    if (i < frameCount) touchAll(frames[i], static_cast<size_t>(width) * height * 4);
    delete[] frames[i];
  }
  delete[] frames;
}

void memoryForm(uint8_t const* data, size_t size, int newWidth, int newHeight) {
  unsigned char* pixels = nullptr;
  bool hasAlpha = true;
  int width = -1, height = -1, byteCount = -1;
  getImageRawData(reinterpret_cast<char const*>(data), static_cast<int>(size), false, false, pixels, hasAlpha, width,
                  height, byteCount, newWidth, newHeight, false);
  if (pixels == nullptr) {
    FUZZ_CHECK(width == 0 && height == 0 && byteCount == 0 && !hasAlpha, "failure left outputs set");
    return;
  }
  FUZZ_CHECK(width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide && byteCount == width * height * 4,
             std::to_string(width) + " x " + std::to_string(height));
  if (newWidth > 0 && newHeight > 0) FUZZ_CHECK(width == newWidth && height == newHeight, "not rescaled");
  touchAll(pixels, static_cast<size_t>(byteCount));
  delete[] pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  fileForm(fuzz::writeInput("picture.gif", data, size));
  memoryForm(data, size, -1, -1);
  memoryForm(data, size, 5, 3);
  return 0;
}
