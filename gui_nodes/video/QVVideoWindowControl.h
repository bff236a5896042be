// QVVideoWindowControl: remembers the video output window's place and visibility across runs
// in the preferences, and keeps the skin's "enable_video" button shown exactly while the
// window is not on screen. Full screen is never restored: it is always stored as 0.
// The window reports each showing and hiding (windowShownChanged), whatever did it: the user's
// close box, the "VideoEnabled" setting, the video buttons, start-up; so the button and the
// stored setting follow the window from every path.
// Main thread.
#pragma once

#include <functional>

class QVPreferences;

// What the control needs of the video output window (the real one, or a test's stand-in).
class QVVideoWindowPlacement {
 public:
  virtual ~QVVideoWindowPlacement() = default;
  virtual void GetVideoWindowPos(int& x, int& y, int& w, int& h, int& fullScreen) const = 0;
  // Negative x or y keep the position; a width or height of 0 or less keeps the size.
  virtual void SetVideoWindowPos(int x, int y, int w, int h) = 0;
  virtual bool isShown() const = 0;
  virtual void showWindow(bool show) = 0;
};

class QVVideoWindowControl {
 public:
  static constexpr int kDefaultX = 16;
  static constexpr int kDefaultY = 100;
  static constexpr int kDefaultW = 400;
  static constexpr int kDefaultH = 295;

  // window and store may be null (no video window, no preferences): the calls then do
  // nothing but keep the button in step. showEnableVideoButton shows or hides the skin's
  // "enable_video" node.
  QVVideoWindowControl(QVVideoWindowPlacement* window, QVPreferences* store,
                       std::function<void(bool show)> showEnableVideoButton);

  // Places the window and shows or hides it as the settings say (shown when they say nothing).
  // The window is made hidden: until this has run, a hidden window stores nothing.
  void loadVideoWindowSettings();
  void saveVideoWindowSettings();
  // The video buttons' release: the window is wanted from now on.
  void enableVideoWindow();
  void testEnableVideoButtonAndDemoText();
  // The window was shown or hidden.
  void windowShownChanged(bool shown);

  // Whether the video window is in use; cleared when it is closed.
  bool videoMixingWindowEnabled() const { return enabled_; }

 private:
  int readInt(char const* key, int fallback) const;
  void store(char const* key, int value);

  QVVideoWindowPlacement* window_;
  QVPreferences* store_;
  std::function<void(bool show)> showEnableVideoButton_;
  bool enabled_ = true;
  bool settingsApplied_ = false;
};
