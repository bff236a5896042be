// What a canvas pass draws, plugged in by the render layer. Called on the render thread with
// the canvas's context current, between making it current and swapping.
#pragma once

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
  // After the swap of a pass that presented: its picture has gone to the window.
  virtual void presented() {}
  // When the canvas releases its GL state, with its context current when it can be made so:
  // the passes delete what they made on the render thread.
  virtual void releaseGraphics() {}
};
