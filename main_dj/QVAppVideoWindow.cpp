/*
 * Keeps the application's single video window and the control that switches it. The file-wide
 * window pointer is null until createApplicationVideoWindow runs and again after
 * forgetApplicationVideoWindow, so callers of the two getters must expect null.
 */
#include "main_dj/QVAppVideoWindow.h"

#include <iterator>
#include <memory>

#include "actions_dj/ActionVocabulary.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/video/QVVideoRenderPasses.h"
#include "gui_nodes/video/QVVideoWindow.h"
#include "gui_nodes/video/QVVideoWindowControl.h"
#include "gui_nodes/video/QVOverlayEditor.h"
#include "main_dj/QVActionHandlerRegistry.h"
#include "main_dj/QVAppGlobals.h"
#include "main_dj/QVAppState.h"
#include "main_dj/QVMainFrame.h"
#include "main_dj/QVSkinControls.h"
#include "main_dj/QVVideoRenderSetup.h"

namespace {

QVVideoWindow* window = nullptr;

// Does nothing when skinControl finds no such button.
void showEnableVideoButton(bool show) {
  if (QVDrawNode* button = skinControl(GetActionIndex("enable_video"), -1)) button->show(show ? 1 : 0, true);
}

}  // namespace

QVVideoWindow* createApplicationVideoWindow(QVMainFrame& frame) {
  // A repeated call ignores its frame argument and leaves the render passes as they were set.
  if (window != nullptr) return window;
  // The user's close box only hides the window: the video mix is not wanted until asked for.
  window = new QVVideoWindow(&frame, frame.GetTitle(),
                             [] { videoWindowControl().setVideoMixingWindowEnabled(false); });
  frame.setVideoPasses(makeApplicationVideoPasses(frame));
  return window;
}

QVVideoWindowPlacement* getVideoOutputWindow() { return window; }
QVVideoWindow* applicationVideoWindow() { return window; }

QVVideoWindowControl& videoWindowControl() {
  // Built once, on the first call, so the preferences pointer is read from the application state
  // at that moment and not again.
  static QVVideoWindowControl control(window, appState().objects.preferences, &showEnableVideoButton);
  return control;
}

// Clears the pointer without deleting the window; a later create call would build a new one.
void forgetApplicationVideoWindow() { window = nullptr; }

// --- The video window's action (the skin's "enable_video" button) ---
namespace {

void enableVideoWindow(int, int, int, QVDrawNode*) { videoWindowControl().enableVideoWindow(); }

TQVActionHandlerEntry const kVideoWindowHandlers[] = {
    {"enableVideoWindow", QVHandlerForm::Action, {&enableVideoWindow}},
    {"showVideoOverlaysDialog", QVHandlerForm::Action, {&showVideoOverlaysDialog}},
};

}  // namespace

TQVHandlerTable videoWindowHandlerTable() { return {kVideoWindowHandlers, static_cast<int>(std::size(kVideoWindowHandlers))}; }
