// QVRecordedDraw: one texture draw of a skin frame, kept by value so that the frame cache can
// tell whether a frame draws what the previous one drew, where two frames differ, and draw it
// later exactly as the call would have. It holds the call's arguments and every texture field
// the drawing reads; textures are named by pointer and by content serial, so a texture
// deleted since (and an address reused) never compares equal. Two records are equal when
// their bytes are: make them with make(), which zeroes the padding.
#pragma once

#include <cstdint>
#include <cstring>

class QVTexture;
class QVTextureOpenGL;

struct QVRecordedDraw {
  enum Kind : int { kFull = 1, kRect, kRectInRect, kMasked };
  static constexpr int kMaxArgs = 14;

  // A skin-space rectangle; `everything` when the draw can reach any pixel.
  struct Bounds {
    float left, top, right, bottom;
    bool everything;
  };

  static QVRecordedDraw make(Kind kind, QVTextureOpenGL const* texture);
  bool operator==(QVRecordedDraw const& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
  // Where the draw can change pixels, in the units of the 2-D projection it is drawn under.
  Bounds bounds() const;

  int kind;
  int blendMode;
  int flip;
  int usePixelShader;
  QVTextureOpenGL* texture;
  QVTextureOpenGL* masks[2];
  QVTexture* other;
  uint64_t serial;
  uint64_t maskSerials[2];
  uint64_t otherSerial;
  float args[kMaxArgs];
  // The texture's own fields the drawing reads.
  float scale;
  float mixConstant;
  float deltaTime;
  float totalTime;
  int width;
  int height;
  int allocWidth;
  int allocHeight;
  int scallingNone;
  int pixelShaderPending;
  unsigned program;
};
