// PixbufDecoder: decodes PNG, JPEG and GIF bytes with gdk-pixbuf, without a display or a GUI
// toolkit. The decoder is chosen from the content, never from a file name; every other
// format (SVG included) is refused, and so is a picture whose header states more than
// kMaxImageSide pixels a side, before anything is allocated for it. No shared state: any
// thread may decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DecodedImage {
  enum class Status { Ok, NotSupported, TooLarge, Damaged };
  Status status = Status::Damaged;
  std::string error;  // what went wrong, for the log
  int width = 0;
  int height = 0;
  // Whether the source has an alpha plane: PNG and JPEG as their decoder reports it; a GIF
  // when some pixel of some frame is transparent.
  bool hasAlpha = false;
  bool isGif = false;
  // Straight-alpha R, G, B, A, width x height x 4 bytes each, rows top to bottom. Frames of
  // an animation are composited at the animation's size, each frame's offset applied.
  std::vector<std::vector<uint8_t>> frames;
};

class PixbufDecoder {
 public:
  static constexpr int kMaxImageSide = 8192;
  static constexpr int kMaxFrames = 1024;

  // allFrames: every frame of an animated GIF (else only the first). newWidth and newHeight
  // both above 0: the first frame is rescaled to exactly that size with high quality.
  static DecodedImage decode(uint8_t const* data, size_t size, bool allFrames, int newWidth = -1,
                             int newHeight = -1);
};
