// RetinaHelper: the backing scale factor of one toolkit window (1 normally, 2 on a doubled
// display) and the turning of a change of it into a size event of the window, so that the
// skin canvas picks up the new scale at its next pass. Main thread only.
//
// On this toolkit OpenGL drawables are always in device pixels, so the best-resolution wish is
// a stored flag only.
#pragma once

class wxWindow;
class wxDPIChangedEvent;

class RetinaHelper {
 public:
  explicit RetinaHelper(wxWindow* window);
  virtual ~RetinaHelper();
  RetinaHelper(RetinaHelper const&) = delete;
  RetinaHelper& operator=(RetinaHelper const&) = delete;

  void setViewWantsBestResolutionOpenGLSurface(bool wants) { wantsBestResolution_ = wants; }
  bool getViewWantsBestResolutionOpenGLSurface() const { return wantsBestResolution_; }
  virtual float getBackingScaleFactor() const;

  // A change of the window's factor from `oldFactor` to `newFactor`: equal factors do nothing;
  // otherwise the window gets one size event with its bounds and a line goes to stdout.
  void backingChanged(double oldFactor, double newFactor);

 private:
  void onDpiChanged(wxDPIChangedEvent& event);

  wxWindow* window_;
  bool wantsBestResolution_ = false;
  double lastFactor_;
};
