/*
 * Defers a frame's texture draws and replays them only inside the rectangles where they differ
 * from the previous frame's. beginFrame chooses the target and sets `active`, through which the
 * textures find the cache; record() fills current_, and endFrame turns the differences from
 * previous_ into pixel boxes, clears and replays each, then swaps the lists. The mode goes from
 * idle to recording, to direct if flushToDirect has to draw early, and back to idle in endFrame or
 * release(). previousValid_ says whether previous_ still describes the kept pixels; wherever that
 * is in doubt it is cleared and the whole frame is redrawn.
 */
#include "opengl_directx/QVSkinFrameCache.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "common/QVLogging.h"
#include "opengl_directx/QVTexture.h"
#include "opengl_directx/QVTextureOpenGL.h"

namespace {

// Set only while a frame is being recorded. It is cleared before any replay, so recording() gives
// null while the recorded draws are carried out.
thread_local QVSkinFrameCache* active = nullptr;

bool framebuffersOffered() { return GLEW_VERSION_3_0 || GLEW_ARB_framebuffer_object; }

}  // namespace

// Makes no GL calls; the framebuffer and texture are deleted only by release().
QVSkinFrameCache::~QVSkinFrameCache() {
  if (active == this) active = nullptr;
}

QVSkinFrameCache* QVSkinFrameCache::recording() { return active; }

// Forgets the target and the record, so the next frame is drawn whole. frame_ is left alone: if it
// started again, marks left on textures by earlier frames could match a new frame's number.
void QVSkinFrameCache::release() {
  if (active == this) active = nullptr;
  if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
  if (texture_ != 0) glDeleteTextures(1, &texture_);
  framebuffer_ = 0;
  texture_ = 0;
  width_ = height_ = 0;
  previous_.clear();
  previousValid_ = false;
  windowHoldsFrame_ = false;
  inWindow_ = false;
  changedAreas_.clear();
  mode_ = Mode::kIdle;
}

void QVSkinFrameCache::keepInWindow(int width, int height) {
  if (inWindow_ && width == width_ && height == height_) return;
  // What the back buffer holds is not known: the first frame kept there is drawn whole.
  release();
  // These are set after release(), which resets all three.
  inWindow_ = true;
  width_ = width;
  height_ = height;
}

bool QVSkinFrameCache::ensureTarget(int width, int height) {
  if (!inWindow_ && framebuffer_ != 0 && width == width_ && height == height_) return true;
  release();
  // The caller's texture binding is put back once the new texture is set up.
  GLint previousTexture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Null data allocates without filling. The undefined pixels are never shown, because release()
  // cleared previousValid_ and the first frame clears and draws the whole area.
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
    // Stops every later frame from trying again, until setEnabled(true) is called.
    enabled_ = false;
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

bool QVSkinFrameCache::beginFrame(int skinWidth, int skinHeight, bool backBufferKept) {
  if (!enabled_ || active != nullptr || QVTexture::renderEngine() != kRenderEngineOpenGL) return false;
  if (!framebuffersOffered()) return false;
  GLint binding = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
  if (binding != 0) return false;  // the window's frame buffer is what the copy goes to
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The boxes, the scissor and the copy all count from the window's corner, so a viewport that
  // starts elsewhere cannot be served.
  if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] < 1 || viewport[3] < 1) return false;
  if (backBufferKept) {
    keepInWindow(viewport[2], viewport[3]);
  } else if (!ensureTarget(viewport[2], viewport[3])) {
    return false;
  }
  // The projection of the skin pass (glEnable2D): the skin's size, or the viewport's.
  bool const skinSized = skinWidth >= 1 && skinHeight >= 1;
  float const projectionWidth = static_cast<float>(skinSized ? skinWidth : viewport[2]);
  float const projectionHeight = static_cast<float>(skinSized ? skinHeight : viewport[3]);
  // Under another projection the same arguments land on different pixels, so equal records would
  // no longer mean an equal picture.
  if (projectionWidth != projectionWidth_ || projectionHeight != projectionHeight_) previousValid_ = false;
  projectionWidth_ = projectionWidth;
  projectionHeight_ = projectionHeight;
  glBindFramebuffer(GL_FRAMEBUFFER, target());
  ++frame_;
  current_.clear();
  mode_ = Mode::kRecording;
  active = this;
  return true;
}

// Every texture the draw refers to is stamped with the frame's number, which beforeTextureChange
// compares. The cast gives null when there is no other texture or it is not an OpenGL one.
void QVSkinFrameCache::record(QVRecordedDraw const& draw) {
  current_.push_back(draw);
  draw.texture->markRecorded(frame_);
  for (QVTextureOpenGL* mask : draw.masks) {
    if (mask != nullptr) mask->markRecorded(frame_);
  }
  if (auto* other = dynamic_cast<QVTextureOpenGL*>(draw.other)) other->markRecorded(frame_);
}

// A texture drawn, refilled and drawn again in one frame would show its second content in both
// places if the replay waited, so the draws so far are carried out first. One not yet drawn in
// this frame can change without that.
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

// The caller may have another framebuffer bound, so the binding is saved and put back around the
// replay. Once the mode is kDirect, further calls return at once.
void QVSkinFrameCache::flushToDirect() {
  if (mode_ != Mode::kRecording) return;
  active = nullptr;
  GLint binding = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
  glBindFramebuffer(GL_FRAMEBUFFER, target());
  glDisable(GL_SCISSOR_TEST);
  glClear(GL_COLOR_BUFFER_BIT);
  replayAll();
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(binding));
  mode_ = Mode::kDirect;
}

// GL counts window rows from the bottom, so top and bottom swap. With an 800 x 600 window over a
// 400 x 300 projection, left 10, top 20, right 30, bottom 40 becomes x 19 to 61 and y 519 to 561,
// including one pixel of margin on each side.
QVSkinFrameCache::PixelBox QVSkinFrameCache::toPixels(QVRecordedDraw::Bounds const& b) const {
  // Skin units to window pixels; the projection's top is the window's top row.
  float const sx = static_cast<float>(width_) / projectionWidth_;
  float const sy = static_cast<float>(height_) / projectionHeight_;
  PixelBox box{static_cast<int>(std::floor(b.left * sx)) - 1, height_ - static_cast<int>(std::ceil(b.bottom * sy)) - 1,
               static_cast<int>(std::ceil(b.right * sx)) + 1, height_ - static_cast<int>(std::floor(b.top * sy)) + 1};
  // A draw wholly outside the window collapses to an empty box here, which damage() then drops.
  box.x0 = std::clamp(box.x0, 0, width_);
  box.y0 = std::clamp(box.y0, 0, height_);
  box.x1 = std::clamp(box.x1, 0, width_);
  box.y1 = std::clamp(box.y1, 0, height_);
  return box;
}

namespace {

// Boxes in window pixels, x0 and y0 inside, x1 and y1 just past.
template <typename Box>
bool empty(Box const& b) {
  return b.x1 <= b.x0 || b.y1 <= b.y0;
}
// Boxes that only share an edge, such as x 0 to 10 and 10 to 20, do not overlap, as the end is not
// part of the box.
template <typename Box>
bool overlap(Box const& a, Box const& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}
template <typename Box>
Box join(Box const& a, Box const& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
template <typename Box>
long area(Box const& b) {
  return static_cast<long>(b.x1 - b.x0) * (b.y1 - b.y0);
}

// Joins overlapping boxes until none overlap (their shared pixels would be drawn twice), then
// the pairs whose join adds the least area until at most `most` are left.
template <typename Box>
void joinBoxes(std::vector<Box>& boxes, size_t most) {
  // One pair is joined per round and the search starts over, because the grown box may now overlap
  // one already checked. Each join removes a box, so the loop ends.
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < boxes.size() && !joined; ++i) {
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        if (!overlap(boxes[i], boxes[j])) continue;
        boxes[i] = join(boxes[i], boxes[j]);
        boxes.erase(boxes.begin() + static_cast<long>(j));
        joined = true;
        break;
      }
    }
    if (joined || boxes.size() <= most) continue;
    size_t bestI = 0, bestJ = 1;
    long bestAdded = -1;
    for (size_t i = 0; i < boxes.size(); ++i) {
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        // The boxes no longer overlap here, so this is never negative and -1 can stand for "none
        // yet". Two 10 x 10 boxes with a gap of 10 between them join to 30 x 10, adding 300 - 100
        // - 100 = 100.
        long const added = area(join(boxes[i], boxes[j])) - area(boxes[i]) - area(boxes[j]);
        if (bestAdded < 0 || added < bestAdded) {
          bestAdded = added;
          bestI = i;
          bestJ = j;
        }
      }
    }
    boxes[bestI] = join(boxes[bestI], boxes[bestJ]);
    boxes.erase(boxes.begin() + static_cast<long>(bestJ));
    joined = true;
  }
}

}  // namespace

std::vector<QVSkinFrameCache::PixelBox> QVSkinFrameCache::damage() const {
  PixelBox const whole{0, 0, width_, height_};
  // Draws are compared by position in the list, which says nothing once the counts differ.
  if (!previousValid_ || previous_.size() != current_.size()) return {whole};
  std::vector<PixelBox> boxes;
  for (size_t i = 0; i < current_.size(); ++i) {
    if (current_[i] == previous_[i]) continue;
    // Both versions count: the old one's pixels must be cleared and the new one's painted. A draw
    // that moved gives two boxes, joined later if they overlap.
    for (QVRecordedDraw const* draw : {&previous_[i], &current_[i]}) {
      QVRecordedDraw::Bounds const b = draw->bounds();
      if (b.everything) return {whole};
      PixelBox const box = toPixels(b);
      if (!empty(box)) boxes.push_back(box);
    }
  }
  joinBoxes(boxes, kMaxDamageRectangles);
  return boxes;
}

std::vector<QVSkinFrameCache::PixelBox> QVSkinFrameCache::reachOfDraws() const {
  std::vector<PixelBox> reach;
  reach.reserve(current_.size());
  for (QVRecordedDraw const& draw : current_) {
    QVRecordedDraw::Bounds const b = draw.bounds();
    reach.push_back(b.everything ? PixelBox{0, 0, width_, height_} : toPixels(b));
  }
  return reach;
}

void QVSkinFrameCache::replayWithin(PixelBox const& box, std::vector<PixelBox> const& reach) {
  for (size_t i = 0; i < current_.size(); ++i) {
    if (overlap(reach[i], box)) {
      QVTextureOpenGL::replay(current_[i]);
    } else {
      QVTextureOpenGL::replayStateOnly(current_[i]);
    }
  }
}

bool QVSkinFrameCache::endFrame(bool mustCopy) {
  if (mode_ == Mode::kIdle) return false;
  bool changed = true;
  active = nullptr;
  std::vector<PixelBox> boxes;
  if (mode_ == Mode::kDirect) {
    // current_ holds only the draws made before the flush, so it cannot serve as the next frame's
    // comparison.
    previousValid_ = false;
    lastDamageRectangles_ = 1;
    ++framesRedrawn_;
  } else {
    boxes = damage();
    if (!boxes.empty()) {
      glBindFramebuffer(GL_FRAMEBUFFER, target());
      glEnable(GL_SCISSOR_TEST);
      std::vector<PixelBox> const reach = reachOfDraws();
      for (PixelBox const& box : boxes) {
        // glScissor wants a size, not an end: x 19 to 61 is a width of 42.
        glScissor(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
        // The clear obeys the scissor. Without it, translucent draws would blend over the previous
        // frame's pixels.
        glClear(GL_COLOR_BUFFER_BIT);
        replayWithin(box, reach);
      }
      glDisable(GL_SCISSOR_TEST);
      ++framesRedrawn_;
    } else {
      ++framesReused_;
      changed = false;
    }
    lastDamageRectangles_ = static_cast<int>(boxes.size());
    // The swap hands the old list's storage to current_, which is emptied below and filled again
    // next frame.
    previous_.swap(current_);
    previousValid_ = true;
  }
  current_.clear();
  mode_ = Mode::kIdle;
  changedAreas_.clear();
  if (!changed && !mustCopy && windowHoldsFrame_) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return false;
  }
  if (inWindow_) {
    // The back buffer is the frame: what changed is all there is to present, unless the whole
    // is asked for (a direct frame has no damage of its own).
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // `boxes` is empty here after a direct frame, or when nothing changed but the window must be
    // presented. In each whole case changedAreas_ stays empty, which the caller reads as the
    // entire window.
    bool const whole = mustCopy || !windowHoldsFrame_ || boxes.empty() ||
                       (boxes.size() == 1 && area(boxes[0]) == static_cast<long>(width_) * height_);
    if (!whole) {
      for (PixelBox const& box : boxes) changedAreas_.push_back({box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0});
    }
  } else {
    copyToWindow();
  }
  windowHoldsFrame_ = true;
  return true;
}

void QVSkinFrameCache::copyToWindow() {
  // A blit is clipped by the scissor as well, so it must be off for the whole frame to reach the
  // window.
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
