// QVTextureOpenGL: the OpenGL texture (render engine 1). Render thread only, inside the GL
// context of the pass; the contexts of both canvases share objects, so a texture made in one
// pass can be drawn in the other. See QVTexture.h for the pixel order. A texture deleted on a
// thread with no context current hands its GL objects to QVGLDeferredDeletes instead.
#pragma once

#include <cstdint>

#include "opengl_directx/QVTexture.h"

struct QVRecordedDraw;

class QVTextureOpenGL : public QVTexture {
 public:
  static constexpr int kPixelShaderSourceBytes = 1024;

  QVTextureOpenGL(int dynamic, float scale);
  ~QVTextureOpenGL() override;

  int initDrawToTexture(int width, int height, QVPixelFormat format) override;
  int initWithOrRefreshData(void* data, int width, int height, QVPixelFormat format, int unused) override;
  int refreshSubData(void const* data, int x, int y, int w, int h, QVPixelFormat format) override;
  void drawFull(float offsetX, float offsetY, float scaleX, float scaleY, float angle, float alpha, int flipVertical,
                bool usePixelShader) override;
  void drawRect(float srcX, float srcY, float width, float height, float dstX, float dstY, int blendMode,
                float scaleX, float scaleY, float angle, float alpha, bool unused) override;
  void drawRectInRect(float srcX, float srcY, float srcW, float srcH, float dstX, float dstY, float dstW, float dstH,
                      int blendMode, bool unused, bool flipVertical) override;
  void drawRectInRectWithMask(float srcX, float srcY, float width, float height, float dstX, float dstY,
                              QVTexture* mask1, float mask1X, float mask1Y, QVTexture* mask2, float mask2X,
                              float mask2Y, float scaleX, float scaleY, float angle) override;
  int drawToTexture(int on) override;
  bool getContentToBuffer(void* buffer, int width, int height) override;
  int applyPixelShader(char const* source, char const* unused) override;
  void setPixelFloatConstant_Mix(float mix) override { mixConstant = mix; }
  void setPixelFloatConstant_Time(float delta, float total) override {
    deltaTime = delta;
    totalTime = total;
  }

  // The masking programs are shared by every texture of one GL share group; when the group's
  // last context goes they go with it, and the next group builds its own.
  static void forgetMaskingPrograms();
  // Builds the masking programs ahead of their first draw (on the thread whose context is
  // current), leaving the program in use as it was.
  static void prepareMaskingPrograms();

  // The skin frame cache's view: a serial that changes with every change of the picture
  // (new in every texture), the frame the texture was last drawn in, and the drawing of a
  // recorded draw.
  uint64_t contentSerial() const { return contentSerial_; }
  uint64_t recordedInFrame() const { return recordedFrame_; }
  void markRecorded(uint64_t frame) { recordedFrame_ = frame; }
  static void replay(QVRecordedDraw const& draw);
  // What a recorded draw leaves behind for the draws after it (its blending), without
  // drawing: for a draw a replay leaves out because it cannot reach the pixels redrawn.
  static void replayStateOnly(QVRecordedDraw const& draw);

  bool usePixelBuffer;
  unsigned pixelBuffer = 0;
  unsigned textureId = 0;
  int savedViewport[4] = {0, 0, 0, 0};
  int savedFramebuffer = 0;
  unsigned framebuffer = 0;
  unsigned depthRenderbuffer = 0;
  float mixConstant = 0.0f;
  float deltaTime = 0.0f;
  float totalTime = 0.0f;
  int pixelShaderPending = 0;
  char pixelShaderSource[kPixelShaderSourceBytes] = {0};
  unsigned program = 0;
  int mixLocation = -1;
  int deltaTimeLocation = -1;
  int totalTimeLocation = -1;
  int textureLocation = -1;

 private:
  struct Mask {
    QVTextureOpenGL* texture;
    float x, y;
  };
  struct RectDraw {
    float srcX, srcY, width, height, dstX, dstY;
    float dstW = -1.0f, dstH = -1.0f;
    Mask masks[2] = {{nullptr, 0, 0}, {nullptr, 0, 0}};
    float scaleX = 1.0f, scaleY = 1.0f, angle = 0.0f, alpha = 1.0f;
    int blendMode = 0;
    bool flip = false;
  };

  // Before the picture changes: a frame being recorded that drew this texture draws now.
  void contentChanging();
  // True when a frame is being recorded: the draw was kept instead of drawn.
  bool recorded(QVRecordedDraw const& draw);
  void releaseTextureObjects();
  void queueObjectsForRenderThread();
  void allocate(int bytesPerPixel);
  void compilePendingPixelShader();
  void usePixelShaderProgram();
  void drawRectRoutine(RectDraw const& draw);
  void drawMaskedQuad(RectDraw const& draw, float w, float h);
  void drawPlainQuad(RectDraw const& draw, float w, float h);
  static unsigned maskingProgram(int maskCount);

  uint64_t contentSerial_;
  uint64_t recordedFrame_ = 0;
};
