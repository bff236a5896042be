// QVTexture: the render layer's GPU image. Every drawing of the skin and the video mix goes
// through it. Textures are made by createTexture() once a render engine is chosen, and are
// created, filled, drawn and deleted on the render thread only, with the pass's GL context
// current; the caller owns what createTexture() returns.
//
// Pixel order: format 1 holds B,G,R,A bytes and format 2 B,G,R bytes in memory (Cairo
// ARGB32's own order on little-endian machines); callers holding R,G,B data swap first.
#pragma once

using QVPixelFormat = int;
constexpr QVPixelFormat kPixelFormatBGRA = 1;
constexpr QVPixelFormat kPixelFormatBGR = 2;

using QVRenderEngineType = int;
constexpr QVRenderEngineType kRenderEngineOpenGL = 1;
constexpr QVRenderEngineType kRenderEngineNone = 3;

class QVTexture {
 public:
  QVTexture(int dynamic, float scale);
  virtual ~QVTexture();
  QVTexture(QVTexture const&) = delete;
  QVTexture& operator=(QVTexture const&) = delete;

  // Render target of width x height; 0 when the engine cannot render into textures.
  virtual int initDrawToTexture(int width, int height, QVPixelFormat format) = 0;
  // Uploads width x height pixels (row 0 first); null data only allocates. 1 on success.
  virtual int initWithOrRefreshData(void* data, int width, int height, QVPixelFormat format, int unused) = 0;
  // Replaces the w x h pixels at x, y (row 0 first) of a texture already allocated in that
  // format by initWithOrRefreshData. 1 on success; 0 where the engine cannot (the caller
  // uploads the whole picture instead).
  virtual int refreshSubData(void const* /*data*/, int /*x*/, int /*y*/, int /*w*/, int /*h*/,
                             QVPixelFormat /*format*/) {
    return 0;
  }
  virtual void setScallingNone(int on) { scallingNone = on; }
  virtual void setOtherTexture(QVTexture* other, bool flag) {
    otherTexture = other;
    otherTextureFlag = flag;
  }
  virtual void drawFull(float offsetX, float offsetY, float scaleX, float scaleY, float angle, float alpha,
                        int flipVertical, bool usePixelShader) = 0;
  virtual void drawRect(float srcX, float srcY, float width, float height, float dstX, float dstY, int blendMode,
                        float scaleX, float scaleY, float angle, float alpha, bool unused) = 0;
  virtual void drawRectInRect(float srcX, float srcY, float srcW, float srcH, float dstX, float dstY, float dstW,
                              float dstH, int blendMode, bool unused, bool flipVertical) = 0;
  virtual void drawRectInRectWithMask(float srcX, float srcY, float width, float height, float dstX, float dstY,
                                      QVTexture* mask1, float mask1X, float mask1Y, QVTexture* mask2, float mask2X,
                                      float mask2Y, float scaleX, float scaleY, float angle) = 0;
  virtual int drawToTexture(int on) = 0;
  // Reads the bound framebuffer into `buffer` (width x height x 4 bytes, R,G,B,A); false
  // with a zeroed buffer when the size differs from the allocation.
  virtual bool getContentToBuffer(void* buffer, int width, int height) = 0;
  // Refuses (0, logged) a source longer than kPixelShaderSourceBytes - 1.
  virtual int applyPixelShader(char const* source, char const* unused) = 0;
  virtual void setPixelFloatConstant_Mix(float mix) = 0;
  virtual void setPixelFloatConstant_Time(float deltaTime, float totalTime) = 0;
  virtual int getWidth() { return width; }
  virtual int getHeight() { return height; }

  // Class-wide engine choice, set by the render thread at the start of every pass.
  static void setRenderEngine(QVRenderEngineType engine, void* device, void* deviceContext);
  static QVRenderEngineType renderEngine();
  // A texture of the chosen engine, or null with a logged error when none is chosen.
  static QVTexture* createTexture(int dynamic, float scale);
  static bool isReverseRBNeeded();
  static int nextPow2(unsigned value);
  static int getBytesPerPixel(QVPixelFormat format);

  // Test seam: an extra engine type and the factory that makes its textures (null removes it).
  using EngineFactory = QVTexture* (*)(int dynamic, float scale);
  static void registerEngine(QVRenderEngineType engine, EngineFactory factory);

  int tag = -1;
  int dynamic;
  int scallingNone = 0;
  int width = -1;
  int height = -1;
  int allocWidth = -1;
  int allocHeight = -1;
  float scale;
  int pixelFormat = kPixelFormatBGRA;
  QVTexture* otherTexture = nullptr;
  bool otherTextureFlag = false;
};
