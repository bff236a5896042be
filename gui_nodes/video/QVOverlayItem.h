// TOverlayItem: one thing drawn over the video mix: a text, a still or animated picture, a
// looping video clip, a ticker or the live input picture. A layer prepares the item's
// pictures in memory on the main thread (QVOverlayItemPictures.h) and hands the whole item
// to the render thread, which makes its textures at the first draw and frees them
// (QVOverlayItemDrawing.h). An item is used by one thread at a time; it owns its pictures,
// textures and players, and is moved, never copied.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/TextAttributes.h"

class QVTexture;
class QVTickerRenderer;
class QVVideoSimpleRenderer;

struct TOverlayItem {
  static constexpr int kTypeText = 0;
  static constexpr int kTypeImage = 1;
  static constexpr int kTypeVideo = 2;
  static constexpr int kTypeTicker = 3;
  static constexpr int kTypeLiveInput = 4;
  static constexpr int kShowWhenNotSuppressed = 0;
  static constexpr int kShowWhenSuppressed = 1;
  static constexpr int kShowAlways = 4;
  // At most this many frames of an animation get textures; later frames are dropped.
  static constexpr int kMaxTextures = 300;
  // The text (or path) and font name fit these many bytes with a terminator.
  static constexpr std::size_t kTextBytes = 1024;
  static constexpr std::size_t kFontNameBytes = 128;

  TOverlayItem();
  ~TOverlayItem();
  TOverlayItem(TOverlayItem&&) noexcept;
  TOverlayItem& operator=(TOverlayItem&&) noexcept;
  TOverlayItem(TOverlayItem const&) = delete;
  TOverlayItem& operator=(TOverlayItem const&) = delete;

  // Cut to the field's size on a UTF-8 character boundary.
  void setText(std::string_view utf8);
  void setFontName(std::string_view utf8);

  float durationMs = -1.0f;  // -1: no animation
  int type = kTypeText;
  int showMode = kShowWhenNotSuppressed;
  textAlign align = alignCenter;
  double x = 0.0, y = 0.0;  // centre, fractions of the output, y up
  double width = 0.0, height = 0.0;
  double opacity = 1.0;
  double rotation = 0.0;  // degrees
  // x, y, width, height, opacity, rotation
  std::array<uint8_t, 6> animate{};
  std::array<float, 6> animStart{};
  std::array<float, 6> animEnd{};
  int keepAspect = 0;
  int sizeFromHeight = 0;
  int currentFrame = 0;
  int textureCount = 0;
  int pictureCount = 0;
  std::vector<std::unique_ptr<QVTexture>> textures;  // render thread
  int pictureWidth = 0;
  int pictureHeight = 0;
  std::vector<std::vector<uint8_t>> pictures;  // frames, in the engine's byte order
  int pictureHasAlpha = 0;
  std::string text;      // a text item's text, or a picture or video item's path
  std::string fontName;
  textStyle fontStyle = styleNone;
  float red = 0.0f, green = 0.0f, blue = 0.0f;
  std::unique_ptr<QVVideoSimpleRenderer> videoRenderer;
  std::unique_ptr<QVTickerRenderer> ticker;
  int fontSize = 0;
  // Called with 1 before the item's graphics are freed, with 2 before its data are.
  void (*notify)(TOverlayItem* item, int what) = nullptr;
};

// A frame an item is drawn in; none means offset 0, 0, scale 1, 1 and opacity 1.
struct TOverlayPage {
  float offsetX = 0.0f, offsetY = 0.0f;
  float scaleX = 1.0f, scaleY = 1.0f;
  float opacity = 1.0f;
};

// The longest prefix of `utf8` of at most `maxBytes` bytes that ends on a character boundary.
std::string_view cutOnCharacterBoundary(std::string_view utf8, std::size_t maxBytes);
