/*
 * Moves the video window's state between the window, the preferences and the skin's button.
 * Loading must come first: it applies the stored state and then lets a hidden window be recorded
 * as disabled. After that, each reported change updates the flag and passes through one method
 * that sets the button from the window's actual visibility.
 */
#include "gui_nodes/video/QVVideoWindowControl.h"

#include <utility>

#include "gui/QVPreferences.h"

namespace {
constexpr char const* kKeyEnabled = "VideoEnabled";
constexpr char const* kKeyFullScreen = "VideoFullScreen";
constexpr char const* kKeyX = "VideoX";
constexpr char const* kKeyY = "VideoY";
constexpr char const* kKeyW = "VideoW";
constexpr char const* kKeyH = "VideoH";
}  // namespace

QVVideoWindowControl::QVVideoWindowControl(QVVideoWindowPlacement* window, QVPreferences* store,
                                           std::function<void(bool show)> showEnableVideoButton)
    : window_(window), store_(store), showEnableVideoButton_(std::move(showEnableVideoButton)) {}

// The fallback also covers a failed read that changed the value.
int QVVideoWindowControl::readInt(char const* key, int fallback) const {
  int value = fallback;
  return store_->getValue(key, value) ? value : fallback;
}

void QVVideoWindowControl::store(char const* key, int value) {
  // A plain change, so the settings' change handler sees each key.
  store_->setValue(key, value, 0, false, false);
}

void QVVideoWindowControl::loadVideoWindowSettings() {
  if (window_ == nullptr || store_ == nullptr) return;
  int const x = readInt(kKeyX, kDefaultX);
  int const y = readInt(kKeyY, kDefaultY);
  // The size is kept: the window's canvas and button are laid out for it.
  window_->SetVideoWindowPos(x, y, -1, -1);
  // Without a stored value enabled_ keeps its initial true, so the window is shown.
  int enabled = 1;
  if (store_->getValue(kKeyEnabled, enabled)) enabled_ = enabled != 0;
  window_->showWindow(enabled_);
  // Set only after showWindow, so a report arriving during that call cannot store a 0.
  settingsApplied_ = true;
  testEnableVideoButtonAndDemoText();
}

void QVVideoWindowControl::saveVideoWindowSettings() {
  if (window_ == nullptr || store_ == nullptr) return;
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  int fullScreen = 0;
  window_->GetVideoWindowPos(x, y, w, h, fullScreen);
  store(kKeyEnabled, enabled_ ? 1 : 0);
  store(kKeyFullScreen, 0);
  store(kKeyX, x);
  store(kKeyY, y);
  store(kKeyW, w);
  store(kKeyH, h);
}

void QVVideoWindowControl::enableVideoWindow() {
  enabled_ = true;
  if (store_ != nullptr) store(kKeyEnabled, 1);
  if (window_ != nullptr) window_->showWindow(true);
  // Called directly as well, because a window already on screen reports no change.
  testEnableVideoButtonAndDemoText();
}

void QVVideoWindowControl::windowShownChanged(bool shown) {
  enabled_ = shown;
  testEnableVideoButtonAndDemoText();
}

void QVVideoWindowControl::testEnableVideoButtonAndDemoText() {
  // A null window counts as off screen, so the button is shown.
  bool const onScreen = window_ != nullptr && window_->isShown();
  if (showEnableVideoButton_) showEnableVideoButton_(!onScreen);
  // Until the settings are applied the window is hidden only because it is made so.
  if (window_ != nullptr && !onScreen && store_ != nullptr && settingsApplied_) store(kKeyEnabled, 0);
}
