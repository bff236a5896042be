#include "opengl_directx/QVSkinFrameCache.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "common/QVLogging.h"
#include "opengl_directx/QVTexture.h"
#include "opengl_directx/QVTextureOpenGL.h"

namespace {

thread_local QVSkinFrameCache* active = nullptr;

bool framebuffersOffered() { return GLEW_VERSION_3_0 || GLEW_ARB_framebuffer_object; }

}  // namespace

QVSkinFrameCache::~QVSkinFrameCache() {
  if (active == this) active = nullptr;
}

QVSkinFrameCache* QVSkinFrameCache::recording() { return active; }

void QVSkinFrameCache::release() {
  if (active == this) active = nullptr;
  if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
  if (texture_ != 0) glDeleteTextures(1, &texture_);
  framebuffer_ = 0;
  texture_ = 0;
  width_ = height_ = 0;
  previous_.clear();
  previousValid_ = false;
  mode_ = Mode::kIdle;
}

bool QVSkinFrameCache::ensureTarget(int width, int height) {
  if (framebuffer_ != 0 && width == width_ && height == height_) return true;
  release();
  GLint previousTexture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  bool const complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    QVLOG("skin frame cache: no frame buffer of %d x %d; the skin is drawn straight", width, height);
    release();
    enabled_ = false;
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

bool QVSkinFrameCache::beginFrame(int skinWidth, int skinHeight) {
  if (!enabled_ || active != nullptr || QVTexture::renderEngine() != kRenderEngineOpenGL) return false;
  if (!framebuffersOffered()) return false;
  GLint binding = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
  if (binding != 0) return false;  // the window's frame buffer is what the copy goes to
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] < 1 || viewport[3] < 1) return false;
  if (!ensureTarget(viewport[2], viewport[3])) return false;
  // The projection of the skin pass (glEnable2D): the skin's size, or the viewport's.
  bool const skinSized = skinWidth >= 1 && skinHeight >= 1;
  float const projectionWidth = static_cast<float>(skinSized ? skinWidth : viewport[2]);
  float const projectionHeight = static_cast<float>(skinSized ? skinHeight : viewport[3]);
  if (projectionWidth != projectionWidth_ || projectionHeight != projectionHeight_) previousValid_ = false;
  projectionWidth_ = projectionWidth;
  projectionHeight_ = projectionHeight;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  ++frame_;
  current_.clear();
  mode_ = Mode::kRecording;
  active = this;
  return true;
}

void QVSkinFrameCache::record(QVRecordedDraw const& draw) {
  current_.push_back(draw);
  draw.texture->markRecorded(frame_);
  for (QVTextureOpenGL* mask : draw.masks) {
    if (mask != nullptr) mask->markRecorded(frame_);
  }
  if (auto* other = dynamic_cast<QVTextureOpenGL*>(draw.other)) other->markRecorded(frame_);
}

void QVSkinFrameCache::beforeTextureChange(QVTextureOpenGL const* texture) {
  QVSkinFrameCache* const cache = active;
  if (cache != nullptr && texture->recordedInFrame() == cache->frame_) cache->flushToDirect();
}

void QVSkinFrameCache::drawDirectlyFromHere() {
  if (QVSkinFrameCache* const cache = active) cache->flushToDirect();
}

void QVSkinFrameCache::replayAll() {
  for (QVRecordedDraw const& draw : current_) QVTextureOpenGL::replay(draw);
}

void QVSkinFrameCache::flushToDirect() {
  if (mode_ != Mode::kRecording) return;
  active = nullptr;
  GLint binding = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glDisable(GL_SCISSOR_TEST);
  glClear(GL_COLOR_BUFFER_BIT);
  replayAll();
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(binding));
  mode_ = Mode::kDirect;
}

QVSkinFrameCache::PixelBox QVSkinFrameCache::damage() const {
  PixelBox const whole{0, 0, width_, height_};
  if (!previousValid_ || previous_.size() != current_.size()) return whole;
  float left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  for (size_t i = 0; i < current_.size(); ++i) {
    if (current_[i] == previous_[i]) continue;
    for (QVRecordedDraw const* draw : {&previous_[i], &current_[i]}) {
      QVRecordedDraw::Bounds const b = draw->bounds();
      if (b.everything) return whole;
      left = any ? std::min(left, b.left) : b.left;
      top = any ? std::min(top, b.top) : b.top;
      right = any ? std::max(right, b.right) : b.right;
      bottom = any ? std::max(bottom, b.bottom) : b.bottom;
      any = true;
    }
  }
  if (!any) return {0, 0, 0, 0};
  // Skin units to window pixels; the projection's top is the window's top row.
  float const sx = static_cast<float>(width_) / projectionWidth_;
  float const sy = static_cast<float>(height_) / projectionHeight_;
  PixelBox box{static_cast<int>(std::floor(left * sx)) - 1, height_ - static_cast<int>(std::ceil(bottom * sy)) - 1,
               static_cast<int>(std::ceil(right * sx)) + 1, height_ - static_cast<int>(std::floor(top * sy)) + 1};
  box.x0 = std::clamp(box.x0, 0, width_);
  box.y0 = std::clamp(box.y0, 0, height_);
  box.x1 = std::clamp(box.x1, 0, width_);
  box.y1 = std::clamp(box.y1, 0, height_);
  return box;
}

void QVSkinFrameCache::endFrame() {
  if (mode_ == Mode::kIdle) return;
  active = nullptr;
  if (mode_ == Mode::kDirect) {
    previousValid_ = false;
    ++framesRedrawn_;
  } else {
    PixelBox const box = damage();
    if (box.x1 > box.x0 && box.y1 > box.y0) {
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
      glEnable(GL_SCISSOR_TEST);
      glScissor(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
      glClear(GL_COLOR_BUFFER_BIT);
      replayAll();
      glDisable(GL_SCISSOR_TEST);
      ++framesRedrawn_;
    } else {
      ++framesReused_;
    }
    previous_.swap(current_);
    previousValid_ = true;
  }
  current_.clear();
  mode_ = Mode::kIdle;
  copyToWindow();
}

void QVSkinFrameCache::copyToWindow() {
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
