// QVSkinFrameCache: the skin's last frame kept, so that a skin pass in which little changed
// redraws little. Between beginFrame and endFrame the textures record their draws instead of
// drawing (uploads still happen at once). endFrame compares the record with the previous
// frame's: where they differ it redraws the kept frame under a scissor around the differing
// draws, replaying in order every draw of the frame that reaches the scissor (of the others
// only the blending they leave to the draws after them), so that the pixels come out as a
// whole redraw would leave them.
//
// The frame is kept in the window's back buffer where that keeps its pixels between presents
// (the canvas copies areas of it to the window instead of swapping): a change is redrawn
// there, and its areas are all the canvas presents. Elsewhere it is kept in a texture, and
// copied whole to the window when it changed; a frame that draws what the last one drew is
// not copied at all where the window already has it.
//
// What cannot be put off (a texture changed or deleted after it was drawn in the frame,
// drawing into another texture, line batches, reading pixels back) draws the frame so far at
// once and the rest of it directly into the kept frame; the next frame is then redrawn whole.
//
// The damage is kept as a few rectangles rather than one box around everything: two playing
// decks' waveforms at the two ends of the skin redraw those two areas, not all between them.
//
// Render thread only, with the skin canvas's context current; at most one cache records on
// a thread at a time. The owner calls release() while the context is still current.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "opengl_directx/QVCanvasPasses.h"
#include "opengl_directx/QVRecordedDraw.h"

class QVTextureOpenGL;

class QVSkinFrameCache {
 public:
  QVSkinFrameCache() = default;
  ~QVSkinFrameCache();
  QVSkinFrameCache(QVSkinFrameCache const&) = delete;
  QVSkinFrameCache& operator=(QVSkinFrameCache const&) = delete;

  // Off, frames draw straight into the window as they always did; any thread.
  void setEnabled(bool on) { enabled_ = on; }
  // After the skin pass set its 2-D projection over skinWidth x skinHeight: binds the kept
  // frame and starts recording. `backBufferKept`: the window's back buffer keeps its pixels
  // from this frame to the next (nothing swaps it), so the frame is kept there. False when the
  // frame is to be drawn straight (cache off, no framebuffer support); endFrame is then not
  // called.
  bool beginFrame(int skinWidth, int skinHeight, bool backBufferKept = false);
  // Brings the kept frame up to date and, kept in a texture, copies it to the window's frame
  // buffer, which it leaves bound. A frame that changed nothing is not presented unless
  // `mustCopy` (the window lost its picture, or someone reads the frame back) or the window
  // never got the kept frame; true when it is to be presented.
  bool endFrame(bool mustCopy = true);
  // After endFrame returned true: the window areas that changed, which are all that is to be
  // presented; none for the whole window.
  std::vector<QVWindowArea> const& changedAreas() const { return changedAreas_; }
  void release();

  // Any thread: frames that redrew something / that only copied the kept frame.
  long framesRedrawn() const { return framesRedrawn_.load(); }
  long framesReused() const { return framesReused_.load(); }
  // Any thread: the rectangles the last frame redrew (0 when it only copied).
  int lastDamageRectangles() const { return lastDamageRectangles_.load(); }

  // Called by the textures. The cache recording on this thread, or null.
  static QVSkinFrameCache* recording();
  void record(QVRecordedDraw const& draw);
  // Before a texture's content or GL objects change.
  static void beforeTextureChange(QVTextureOpenGL const* texture);
  // Before drawing that cannot be recorded.
  static void drawDirectlyFromHere();
  uint64_t frame() const { return frame_; }

 private:
  enum class Mode { kIdle, kRecording, kDirect };
  struct PixelBox {
    int x0, y0, x1, y1;
  };

  bool ensureTarget(int width, int height);
  // Kept in the window's back buffer: no texture, only the size.
  void keepInWindow(int width, int height);
  void replayAll();
  // The draws that reach `box`, given where each can change pixels (`reach`, by draw).
  void replayWithin(PixelBox const& box, std::vector<PixelBox> const& reach);
  void flushToDirect();
  // At most this many rectangles; more are joined, the pair that adds the least area first.
  static constexpr size_t kMaxDamageRectangles = 8;
  // The damaged areas in window pixels, apart from one another; none when both frames draw
  // alike.
  std::vector<PixelBox> damage() const;
  PixelBox toPixels(QVRecordedDraw::Bounds const& bounds) const;
  // Where each draw of the frame can change pixels, in window pixels.
  std::vector<PixelBox> reachOfDraws() const;
  void copyToWindow();
  // Where the kept frame is drawn: the window's frame buffer (0) or the texture's.
  unsigned target() const { return inWindow_ ? 0 : framebuffer_; }

  std::atomic<bool> enabled_{true};
  Mode mode_ = Mode::kIdle;
  uint64_t frame_ = 0;
  std::vector<QVRecordedDraw> current_;
  std::vector<QVRecordedDraw> previous_;
  bool previousValid_ = false;
  // The window's frame buffer holds the kept frame as it stands (copied since it last changed).
  bool windowHoldsFrame_ = false;
  // The kept frame is the window's back buffer (else the texture).
  bool inWindow_ = false;
  std::vector<QVWindowArea> changedAreas_;
  unsigned framebuffer_ = 0;
  unsigned texture_ = 0;
  int width_ = 0;
  int height_ = 0;
  float projectionWidth_ = 1;
  float projectionHeight_ = 1;
  std::atomic<long> framesRedrawn_{0};
  std::atomic<long> framesReused_{0};
  std::atomic<int> lastDamageRectangles_{0};
};
