/*
 * Turns a text, a still image or a GIF into pixel buffers in the item's memory, without touching
 * any texture. loadOverlayItemDataFromDisk() chooses the route by item type and file extension,
 * and each route fills the pictures, their common size, the alpha flag and the counts that the
 * drawing code later relies on. Colour order is settled here through blueFirst(), so the render
 * engine must be chosen before an item is loaded.
 */
#include "gui_nodes/video/QVOverlayItemPictures.h"

#include <wx/anidecod.h>
#include <wx/gifdecod.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/wfstream.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "common/QVLogging.h"
#include "gui/QVDrawContext.h"
#include "gui_nodes/video/QVOverlayItem.h"
#include "opengl_directx/QVTexture.h"

namespace {

// Size of the one canvas that all texts are drawn on; a text measuring more is cut at the right or
// bottom edge.
constexpr int kTextWidth = 4096;
constexpr int kTextHeight = 512;
constexpr int kMaxOpaqueWidth = 1024;
// Rows of 3-byte pixels are a multiple of 4 bytes long only when the width is: 1022 pixels take
// 3066 bytes, 1020 take 3060. This fits OpenGL's default row alignment. Animations use 4 bytes a
// pixel and need no such rounding.
constexpr int kSideMultiple = 4;

// Held for a whole text rendering, because the shared canvas is cleared, drawn on and read back in
// separate steps.
std::mutex textLock;

QVDrawContext& textDrawing() {
  static QVDrawContext drawing(kTextWidth, kTextHeight, 1.0f);
  return drawing;
}

// OpenGL textures take B,G,R; only the other engine takes R,G,B.
bool blueFirst() { return QVTexture::renderEngine() != kRenderEngineNone; }

void putPixel(uint8_t* out, int r, int g, int b, bool bgr) {
  out[0] = static_cast<uint8_t>(bgr ? b : r);
  out[1] = static_cast<uint8_t>(g);
  out[2] = static_cast<uint8_t>(bgr ? r : b);
}

void setCounts(TOverlayItem& item, int count) {
  item.pictureCount = count;
  item.textureCount = std::min(count, TOverlayItem::kMaxTextures);
}

// 1022 becomes 1020, while 3 would become 0 and is raised to 4.
int downToMultiple(int side) { return std::max(kSideMultiple, side / kSideMultiple * kSideMultiple); }

bool hasExtension(std::string const& path, char const* extension) {
  if (path.size() < 3) return false;
  std::string tail = path.substr(path.size() - 3);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == extension;
}

// One image as the item's only picture: 4 bytes with alpha (or when forced), else 3.
void takeImage(TOverlayItem& item, wxImage const& image, bool force4Bytes) {
  bool const alpha = image.HasAlpha();
  int const bytes = alpha || force4Bytes ? 4 : 3;
  int const w = image.GetWidth();
  int const h = image.GetHeight();
  std::vector<uint8_t> picture(static_cast<std::size_t>(w) * h * bytes, 0);
  unsigned char const* rgb = image.GetData();
  unsigned char const* alphaBytes = alpha ? image.GetAlpha() : nullptr;
  if (alpha && alphaBytes == nullptr) QVLOG("error - image has ALPHA channel but it can't be accessed!");
  bool const bgr = blueFirst();
  // wxImage keeps colour and alpha in separate arrays; they are interleaved here. Forced alpha
  // without a source is fully opaque.
  for (int i = 0; i < w * h; ++i) {
    uint8_t* out = &picture[static_cast<std::size_t>(i) * bytes];
    putPixel(out, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], bgr);
    if (bytes == 4) out[3] = alphaBytes != nullptr ? alphaBytes[i] : 255;
  }
  setCounts(item, 1);
  item.pictureWidth = w;
  item.pictureHeight = h;
  item.pictureHasAlpha = bytes == 4 ? 1 : 0;
  item.pictures.clear();
  item.pictures.push_back(std::move(picture));
}

bool loadStill(TOverlayItem& item, bool force4Bytes) {
  wxImage image;
  if (!image.LoadFile(wxString::FromUTF8(item.text))) return false;
  // Only opaque images are narrowed; those with alpha keep their width. An opaque 3000x2001 image
  // becomes 1024x683 here and 1024x680 after the rounding below. The minimum height of 1 covers
  // very flat images: 5000x2 would round to a height of 0.
  if (!image.HasAlpha() && image.GetWidth() > kMaxOpaqueWidth) {
    int const height = static_cast<int>(std::lround(static_cast<double>(image.GetHeight()) / image.GetWidth() *
                                                    kMaxOpaqueWidth));
    image.Rescale(kMaxOpaqueWidth, std::max(1, height), wxIMAGE_QUALITY_HIGH);
  }
  if (image.GetWidth() % kSideMultiple != 0 || image.GetHeight() % kSideMultiple != 0) {
    image.Rescale(downToMultiple(image.GetWidth()), downToMultiple(image.GetHeight()), wxIMAGE_QUALITY_HIGH);
  }
  takeImage(item, image, force4Bytes);
  return true;
}

// The animation's frames drawn one over the other as a viewer shows them: each frame at its
// offset (its transparent pixels leave what is below), then the frame's disposal prepares
// the canvas for the next. Always 4 bytes a pixel: uncovered and keyed pixels are clear.
class GifCompositor {
 public:
  GifCompositor(wxGIFDecoder& decoder, bool bgr)
      : decoder_(decoder), size_(decoder.GetAnimationSize()), bgr_(bgr),
        canvas_(static_cast<std::size_t>(size_.x) * size_.y * 4, 0) {}

  // Must be called for 0, 1, 2 and so on without gaps, because each frame is drawn onto the canvas
  // the previous one left. The result is copied before the disposal, which affects only what the
  // next frame starts from.
  std::vector<uint8_t> frame(unsigned index) {
    std::vector<uint8_t> const before = canvas_;
    wxImage image;
    decoder_.ConvertToImage(index, &image);
    wxPoint const at = decoder_.GetFramePosition(index);
    draw(image, at);
    std::vector<uint8_t> shown = canvas_;
    switch (decoder_.GetDisposalMethod(index)) {
      case wxANIM_TOBACKGROUND:
        clear(at, image.GetSize());
        break;
      case wxANIM_TOPREVIOUS:
        canvas_ = before;
        break;
      default:
        break;
    }
    return shown;
  }

 private:
  void draw(wxImage const& image, wxPoint const& at) {
    unsigned char const* rgb = image.GetData();
    unsigned char const* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    bool const masked = image.HasMask();
    for (int y = 0; y < image.GetHeight(); ++y) {
      for (int x = 0; x < image.GetWidth(); ++x) {
        int const cx = at.x + x;
        int const cy = at.y + y;
        // A frame may reach past the canvas; its outside pixels are dropped rather than written
        // beyond the buffer.
        if (cx < 0 || cy < 0 || cx >= size_.x || cy >= size_.y) continue;
        int const i = y * image.GetWidth() + x;
        int const r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        if (masked && r == image.GetMaskRed() && g == image.GetMaskGreen() && b == image.GetMaskBlue()) continue;
        uint8_t* out = &canvas_[(static_cast<std::size_t>(cy) * size_.x + cx) * 4];
        // Unlike a masked pixel, which leaves the canvas as it is, a keyed one wipes what lies
        // below. The test uses the decoder's r, g and b, so it holds for either byte order.
        if (alpha == nullptr && r == 255 && g == 0 && b == 255) {
          std::fill(out, out + 4, 0);  // the magenta key of animations without transparency
          continue;
        }
        putPixel(out, r, g, b, bgr_);
        out[3] = alpha != nullptr ? alpha[i] : 255;
      }
    }
  }
  // Clears to transparent, not to a background colour, so the video shows through. The area is
  // clipped to the canvas as in draw().
  void clear(wxPoint const& at, wxSize const& size) {
    for (int y = std::max(0, at.y); y < std::min(size_.y, at.y + size.y); ++y) {
      for (int x = std::max(0, at.x); x < std::min(size_.x, at.x + size.x); ++x) {
        std::fill_n(&canvas_[(static_cast<std::size_t>(y) * size_.x + x) * 4], 4, 0);
      }
    }
  }

  wxGIFDecoder& decoder_;
  wxSize size_;
  bool bgr_;
  std::vector<uint8_t> canvas_;
};

bool loadAnimation(TOverlayItem& item) {
  wxFileInputStream stream(wxString::FromUTF8(item.text));
  if (!stream.IsOk()) return false;
  wxGIFDecoder decoder;
  if (decoder.LoadGIF(stream) != wxGIF_OK || decoder.GetFrameCount() == 0) return false;
  // The limit also bounds memory, as every frame is stored at full canvas size: 500x400 takes
  // 800,000 bytes a frame, so 300 frames take 240 MB.
  int const count = std::min<int>(static_cast<int>(decoder.GetFrameCount()), TOverlayItem::kMaxTextures);
  GifCompositor compositor(decoder, blueFirst());
  item.pictures.clear();
  for (int i = 0; i < count; ++i) item.pictures.push_back(compositor.frame(static_cast<unsigned>(i)));
  setCounts(item, count);
  item.pictureWidth = decoder.GetAnimationSize().x;
  item.pictureHeight = decoder.GetAnimationSize().y;
  item.pictureHasAlpha = 1;
  return true;
}

}  // namespace

// Draws the text in white on black and uses the brightness as alpha, so smooth edges blend with
// the video while every pixel carries the plain text colour. A pixel read as 120, 150, 180 gets
// alpha 150; for red text in B,G,R order it is stored as 0, 0, 255, 150.
bool renderTextAndCreateMemoryObject(TOverlayItem& item) {
  std::lock_guard<std::mutex> lock(textLock);
  item.pictures.clear();
  // Reset before anything can fail, so that a text measuring to nothing leaves no stale counts.
  setCounts(item, 0);
  QVDrawContext& drawing = textDrawing();
  drawing.setFontColor(1, 1, 1, 1);
  drawing.clearToBlack();
  QVString const text = QVString::fromUtf8(item.text);
  QVString const font = QVString::fromUtf8(item.fontName);
  float w = 0, h = 0;
  QVDrawContext::measureText(text, font, static_cast<float>(item.fontSize), item.fontStyle, w, h);
  int const width = std::min(static_cast<int>(std::lround(w)), kTextWidth);
  int const height = std::min(static_cast<int>(std::lround(h)), kTextHeight);
  if (width <= 0 || height <= 0) return false;
  drawing.drawText(0, 0, text, font, static_cast<float>(item.fontSize), item.fontStyle, alignNone, 0, 0);
  std::vector<uint8_t> picture(static_cast<std::size_t>(width) * height * 4);
  drawing.copySubImageToBufferInRGBA(0, 0, width, height, picture.data());
  bool const bgr = blueFirst();
  // Out-of-range colours are clamped first: 0.5 gives 128, and 1.7 gives 255 instead of wrapping
  // round in a byte.
  auto const channel = [](float value) { return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255)); };
  int const r = channel(item.red), g = channel(item.green), b = channel(item.blue);
  for (std::size_t i = 0; i < picture.size(); i += 4) {
    int const coverage = (picture[i] + picture[i + 1] + picture[i + 2]) / 3;
    putPixel(&picture[i], r, g, b, bgr);
    picture[i + 3] = static_cast<uint8_t>(coverage);
  }
  item.pictures.push_back(std::move(picture));
  setCounts(item, 1);
  item.pictureWidth = width;
  item.pictureHeight = height;
  item.pictureHasAlpha = 1;
  return true;
}

bool loadOverlayItemDataFromDisk(TOverlayItem& item, bool force4Bytes) {
  item.pictures.clear();
  if (item.type == TOverlayItem::kTypeText) return renderTextAndCreateMemoryObject(item);
  if (item.type != TOverlayItem::kTypeImage) return false;
  // Silences wxWidgets' own messages while in scope; a failure is told by the return value and the
  // log line below.
  wxLogNull quiet;
  bool const loaded = hasExtension(item.text, "gif") ? loadAnimation(item) : loadStill(item, force4Bytes);
  if (!loaded) {
    setCounts(item, 0);
    QVLOG("- - - [ERROR offline] NOT loaded image '%s'", item.text.c_str());
  }
  return loaded;
}
