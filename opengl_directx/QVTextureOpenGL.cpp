/*
 * Keeps a picture in an OpenGL texture: reserves and refills its storage, sends drawing into it
 * through a framebuffer, and holds pixel shader source until a draw compiles it. Code that changes
 * the picture goes through contentChanging first, so the skin frame cache hears of the change
 * while the old pixels are still there. initDrawToTexture refills the texture and attaches it to a
 * framebuffer; drawToTexture needs that framebuffer and is called in pairs, the off call restoring
 * what the on call saved. The width and height pair is the picture, the allocWidth and allocHeight
 * pair the storage behind it, and texture coordinates come from their ratio.
 */
#include "opengl_directx/QVTextureOpenGL.h"

#include <GL/glew.h>

#include <cstring>
#include <new>
#include <vector>

#include "common/QVLogging.h"
#include "opengl_directx/QVGLDeferredDeletes.h"
#include "opengl_directx/QVGL2D.h"
#include "opengl_directx/QVGLExtensions.h"
#include "opengl_directx/QVShaders.h"
#include "opengl_directx/QVSkinFrameCache.h"
#include "platform/gl/GlxContext.h"

namespace {

// One counter serves all textures, so a texture created at the address of a deleted one still gets
// a different serial.
uint64_t nextContentSerial = 1;  // render thread

// The pipeline state both ends of render-target drawing leave behind.
void setDrawingDefaults(double zNear) { glSetDrawingDefaults(16.0 / 9.0, zNear); }

}  // namespace

// The pixel buffer choice is made once per texture. Allocation, upload and release all branch on
// it, so it must not change while the texture has storage.
QVTextureOpenGL::QVTextureOpenGL(int dynamicUsage, float textureScale)
    : QVTexture(dynamicUsage, textureScale), usePixelBuffer(glCanUsePixelBuffers()), contentSerial_(nextContentSerial++) {}

QVTextureOpenGL::~QVTextureOpenGL() {
  // Recorded draws refer to their texture by plain pointer, so the cache has to hear of the end
  // before anything is freed.
  QVSkinFrameCache::beforeTextureChange(this);
  if (!GlxContext::isAnyCurrent()) {
    queueObjectsForRenderThread();
    return;
  }
  if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
  if (depthRenderbuffer != 0) glDeleteRenderbuffers(1, &depthRenderbuffer);
  releaseTextureObjects();
  if (program != 0) glDeleteProgram(program);
}

void QVTextureOpenGL::queueObjectsForRenderThread() {
  using Kind = QVGLDeferredDeletes::Kind;
  QVGLDeferredDeletes::queue(Kind::Framebuffer, framebuffer);
  QVGLDeferredDeletes::queue(Kind::Renderbuffer, depthRenderbuffer);
  if (usePixelBuffer) QVGLDeferredDeletes::queue(Kind::Buffer, pixelBuffer);
  QVGLDeferredDeletes::queue(Kind::Texture, textureId);
  QVGLDeferredDeletes::queue(Kind::Program, program);
}

// The order matters: the cache is told while the old picture and serial still stand, and only then
// does the serial move. A second call for the same change just uses up another serial, as happens
// when initDrawToTexture goes on to initWithOrRefreshData.
void QVTextureOpenGL::contentChanging() {
  QVSkinFrameCache::beforeTextureChange(this);
  contentSerial_ = nextContentSerial++;
}

// The texture name stands for both objects, because allocate creates them together. Zeroed names
// make a second call harmless, and the sizes of -1 match no real picture.
void QVTextureOpenGL::releaseTextureObjects() {
  if (textureId == 0) return;
  if (usePixelBuffer && pixelBuffer != 0) glDeleteBuffers(1, &pixelBuffer);
  glDeleteTextures(1, &textureId);
  pixelBuffer = 0;
  textureId = 0;
  allocWidth = -1;
  allocHeight = -1;
}

// Expects width and height to be set and the old objects released: the names are simply
// overwritten here.
void QVTextureOpenGL::allocate(int bytesPerPixel) {
  if (usePixelBuffer) {
    allocWidth = width;
    allocHeight = height;
    glGenBuffers(1, &pixelBuffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBuffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(bytesPerPixel) * width * height, nullptr,
                 dynamic != 0 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    // Must be unbound before glTexImage2D below, which would otherwise take its null pointer as
    // offset 0 in this buffer.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  } else {
    // The storage is a square sized from the longer edge. A 640 x 360 picture in a 1024 square
    // fills 0.625 of its width and about 0.35 of its height, and the draws scale their coordinates
    // to match.
    allocWidth = allocHeight = nextPow2(static_cast<unsigned>(width > height ? width : height));
  }
  glGenTextures(1, &textureId);
  glBindTexture(GL_TEXTURE_2D, textureId);
  // The default minifying filter expects mipmaps; with level 0 alone the texture would be
  // incomplete and could not be sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  GLint const internalFormat = bytesPerPixel == 3 ? GL_RGB8 : GL_RGBA8;
  GLenum const externalFormat = bytesPerPixel == 3 ? GL_BGR : GL_BGRA;
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, allocWidth, allocHeight, 0, externalFormat, GL_UNSIGNED_BYTE,
               nullptr);
}

// Returns 1 on success and 0 on refusal. With null data it only makes sure that storage exists,
// and freshly made storage has undefined contents until something is uploaded or drawn.
int QVTextureOpenGL::initWithOrRefreshData(void* data, int w, int h, QVPixelFormat format, int) {
  int const bpp = getBytesPerPixel(format);
  if (bpp == 0 || w <= 0 || h <= 0) {
    // Reading w x h pixels of an unknown size would run past the caller's buffer.
    QVLOG("error: texture upload refused: format %d, size %d x %d", format, w, h);
    return 0;
  }
  contentChanging();
  // The same size and format reuse the storage; a difference in either gives the texture a new GL
  // name.
  if (w != width || h != height || format != pixelFormat || textureId == 0) {
    width = w;
    height = h;
    pixelFormat = format;
    releaseTextureObjects();
    allocate(bpp);
  }
  if (textureId == 0) return 0;
  if (data == nullptr) return 1;

  GLenum const externalFormat = bpp == 3 ? GL_BGR : GL_BGRA;
  // Rows of 3-byte pixels are packed without padding.
  GLint savedAlignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &savedAlignment);
  // With the default alignment of 4, a row of five 3-byte pixels (15 bytes) would be read as 16
  // and each following row would slip by one byte.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, textureId);
  if (usePixelBuffer) {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBuffer);
    // Respecifying the whole store lets the driver hand out fresh memory instead of waiting for an
    // earlier upload that still reads the old one.
    glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(bpp) * w * h, data,
                 dynamic != 0 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    // With an unpack buffer bound, the null pointer means offset 0 in that buffer.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, externalFormat, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, externalFormat, GL_UNSIGNED_BYTE, data);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, savedAlignment);
  return 1;
}

// Replaces a rectangle of the existing picture from tightly packed rows. The rectangle must lie
// wholly inside: in a picture 100 wide, x 90 with w 10 is accepted and w 11 is refused, leaving
// picture and serial untouched.
int QVTextureOpenGL::refreshSubData(void const* data, int x, int y, int w, int h, QVPixelFormat format) {
  int const bpp = getBytesPerPixel(format);
  if (textureId == 0 || data == nullptr || format != pixelFormat || bpp == 0 || w <= 0 || h <= 0 || x < 0 ||
      y < 0 || x + w > width || y + h > height) {
    return 0;
  }
  contentChanging();
  GLint savedAlignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &savedAlignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // A buffer left bound would turn the caller's pointer into an offset.
  if (usePixelBuffer) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, textureId);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, bpp == 3 ? GL_BGR : GL_BGRA, GL_UNSIGNED_BYTE, data);
  glPixelStorei(GL_UNPACK_ALIGNMENT, savedAlignment);
  return 1;
}

int QVTextureOpenGL::initDrawToTexture(int w, int h, QVPixelFormat format) {
  if (!usePixelBuffer) return 0;
  contentChanging();
  GLint previousFramebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
  std::vector<unsigned char> zeros;
  try {
    // New storage has undefined contents, so the target starts out as zeros. An unknown format
    // gives an empty vector, and initWithOrRefreshData then refuses it.
    zeros.assign(static_cast<size_t>(getBytesPerPixel(format)) * static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  } catch (std::bad_alloc const&) {
    return 0;
  }
  if (initWithOrRefreshData(zeros.data(), w, h, format, 0) == 0) return 0;

  GLint previousRenderbuffer = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);
  // The refill may have replaced the texture, so a new framebuffer is attached to the current
  // name.
  if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textureId, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    QVLOG("Could not attach texture to framebuffer");
  }
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
  return 1;
}

// The saved framebuffer and viewport hold one level only, so on calls for the same texture must
// not nest, and an off call needs its on call before it.
int QVTextureOpenGL::drawToTexture(int on) {
  // What is drawn into a texture is drawn now, in the order the frame asks for it.
  QVSkinFrameCache::drawDirectlyFromHere();
  contentChanging();
  // The model-view stack is the one pushed and popped, whatever matrix mode the caller left.
  glMatrixMode(GL_MODELVIEW);
  if (on != 0) {
    glPushMatrix();
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer);
    glGetIntegerv(GL_VIEWPORT, savedViewport);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    setDrawingDefaults(0.1);
    glTranslatef(0.0f, 0.0f, -2.0f);
    glDepthMask(GL_TRUE);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer));
    glPopMatrix();
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    // The mix is made to fill the 16:9 view, so the projection goes back to 16:9 rather than
    // to the canvas's own aspect.
    setDrawingDefaults(1.0);
  }
  return 0;
}

// Reads from the framebuffer that is bound, so this texture's picture is obtained between the on
// and off calls of drawToTexture. The buffer needs w * h * 4 bytes and is filled in RGBA order,
// while uploads use BGR or BGRA.
bool QVTextureOpenGL::getContentToBuffer(void* buffer, int w, int h) {
  QVSkinFrameCache::drawDirectlyFromHere();
  if (w == allocWidth && h == allocHeight) {
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
    return true;
  }
  // On a size mismatch the caller gets a blank picture rather than whatever the buffer held.
  if (w > 0 && h > 0) std::memset(buffer, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  QVLOG("failed: glReadPixels size differs from requested size");
  return false;
}

// Only stores the source; drawFull compiles it later. A return of 1 therefore means that the text
// fitted, not that it is valid: 1023 characters fit with their terminator, 1024 are refused.
int QVTextureOpenGL::applyPixelShader(char const* source, char const*) {
  size_t const length = source != nullptr ? std::strlen(source) : 0;
  if (source == nullptr || length >= sizeof(pixelShaderSource)) {
    QVLOG("error: pixel shader source of %zu bytes refused (at most %zu)", length, sizeof(pixelShaderSource) - 1);
    return 0;
  }
  contentChanging();
  std::memcpy(pixelShaderSource, source, length + 1);
  pixelShaderPending = 1;
  return 1;
}

// If the build fails, the program stays 0 and the locations -1. The pending flag is cleared all
// the same, so a bad shader is not compiled again on each draw.
void QVTextureOpenGL::compilePendingPixelShader() {
  if (program != 0) glDeleteProgram(program);
  program = shadersCreateProgram(pixelShaderSource, nullptr);
  mixLocation = program != 0 ? glGetUniformLocation(program, "mix_") : -1;
  deltaTimeLocation = program != 0 ? glGetUniformLocation(program, "deltaTime") : -1;
  totalTimeLocation = program != 0 ? glGetUniformLocation(program, "totalTime") : -1;
  textureLocation = program != 0 ? glGetUniformLocation(program, "texture") : -1;
  pixelShaderPending = 0;
}
