// What a canvas pass draws, plugged in by the render layer. Called on the render thread with
// the canvas's context current, between making it current and swapping.
#pragma once

#include <vector>

// A rectangle of a canvas's window, in pixels from the bottom left.
struct QVWindowArea {
  int x, y, width, height;
};

// How a canvas brings a pass's picture to the window.
enum class QVPresentation {
  // A swap at every pass: the back buffer's pixels are not kept from one pass to the next.
  kSwap,
  // Areas of the back buffer copied to the window, never a swap: the back buffer keeps its
  // pixels, so a pass may bring up to date only what changed.
  kAreas,
  // A canvas that presents by areas swaps once after its window's size changed (the driver
  // takes a new size only at a swap); the passes after it present by areas again.
  kSwapOnce,
};

class QVCanvasPasses {
 public:
  virtual ~QVCanvasPasses() = default;
  // Before the size is taken: uploads of the newest frames (video canvas only).
  virtual void renderInitial(double dt, int pass, int outputWidth, int outputHeight) = 0;
  // The drawing itself; pass 0 is the skin, pass 1 the video mix.
  virtual void renderMain(double dt, int pass, int outputWidth, int outputHeight) = 0;
  // Before renderMain: the window lost its picture (shown again, uncovered, resized), so the
  // next pass must draw it whole even where nothing in it changed.
  virtual void redrawWhole() {}
  // After renderMain: false when the pass left the window's picture as it was (the back
  // buffer holds nothing new), so the canvas does not swap.
  virtual bool presents() const { return true; }
  // Before renderMain: how this pass's picture will reach the window.
  virtual void setPresentation(QVPresentation /*presentation*/) {}
  // After a pass that presents by areas: the areas it changed, which are all the canvas
  // copies to the window; none for the whole window.
  virtual std::vector<QVWindowArea> changedAreas() const { return {}; }
  // After the swap of a pass that presented: its picture has gone to the window.
  virtual void presented() {}
  // When the canvas releases its GL state, with its context current when it can be made so:
  // the passes delete what they made on the render thread.
  virtual void releaseGraphics() {}
};
