// Reading parts of the skin picture for nodes that paint them into their own canvases.
#include "gui_nodes/QVSkinImage.h"

#include <cstring>

bool QVSkinImage::copyFramePixels(int x, int y, int w, int h, std::vector<unsigned char>& out) const {
  if (frames_.empty() || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width_ || y + h > height_) return false;
  int const bpp = hasAlpha_ ? 4 : 3;
  unsigned char const* frame = frames_[0].get();
  out.assign(static_cast<size_t>(w) * h * 4, 255);
  for (int row = 0; row < h; ++row) {
    unsigned char const* src = frame + (static_cast<size_t>(y + row) * width_ + x) * bpp;
    unsigned char* dst = out.data() + static_cast<size_t>(row) * w * 4;
    for (int col = 0; col < w; ++col) std::memcpy(dst + col * 4, src + col * bpp, bpp);
  }
  return true;
}
