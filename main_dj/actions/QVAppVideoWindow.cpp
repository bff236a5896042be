#include "main_dj/frame/QVAppState.h"
#include "main_dj/actions/QVAppVideoWindow.h"

#include <iterator>
#include <memory>

#include "actions_dj/ActionVocabulary.h"
#include "actions_dj/Translations.h"
#include "common/QVStringWx.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/video/QVVideoRenderPasses.h"
#include "gui_nodes/video/QVVideoWindow.h"
#include "gui_nodes/video/QVVideoWindowControl.h"
#include "gui_nodes/video/QVOverlayEditor.h"
#include "main_dj/actions/QVActionHandlerRegistry.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/actions/QVVideoRenderSetup.h"

namespace {

QVVideoWindow* window = nullptr;
std::unique_ptr<QVVideoWindowControl> control;  // made on first use, over the window and the store

// The VIDEO switch is shown exactly while the window is not on the screen, and then unlit: the
// press that opened the window lit it.
void showEnableVideoButton(bool show) {
  QVDrawNode* button = skinControl(GetActionIndex("enable_video"), -1);
  if (button == nullptr) return;
  button->show(show ? 1 : 0, true);
  if (auto* videoSwitch = dynamic_cast<QVNodeButton*>(button)) videoSwitch->setSwitched(!show, false);
}

// The window was shown or hidden, by whatever path: the button and the stored setting follow,
// once the settings exist (start-up places and shows the window after that). The close of the
// main window hides it too, which is no wish of the user's.
void windowShownChanged(QVMainFrame& frame, bool shown) {
  if (frame.isClosing() || appState().objects.preferences == nullptr) return;
  videoWindowControl().windowShownChanged(shown);
}

}  // namespace

QVVideoWindow* createApplicationVideoWindow(QVMainFrame& frame) {
  if (window != nullptr) return window;
  window = new QVVideoWindow(&frame, toWx(getTextName(GetTextIndex("txt_video"))),
                             [&frame](bool shown) { windowShownChanged(frame, shown); });
  // A skin loaded shows its VIDEO button as its layout has it, whether the window is on the
  // screen or not.
  frame.setSkinLoadedCallback([] {
    if (appState().objects.preferences != nullptr) videoWindowControl().testEnableVideoButtonAndDemoText();
  });
  frame.setVideoPasses(makeApplicationVideoPasses(frame));
  return window;
}

QVVideoWindowPlacement* getVideoOutputWindow() { return window; }
QVVideoWindow* applicationVideoWindow() { return window; }

QVVideoWindowControl& videoWindowControl() {
  if (!control) control = std::make_unique<QVVideoWindowControl>(window, appState().objects.preferences, &showEnableVideoButton);
  return *control;
}

void forgetApplicationVideoWindow() {
  window = nullptr;
  control.reset();
}

// --- The video window's action (the skin's "enable_video" button) ---
namespace {

void enableVideoWindow(int, int, int, QVDrawNode*) { videoWindowControl().enableVideoWindow(); }

TQVActionHandlerEntry const kVideoWindowHandlers[] = {
    {"enableVideoWindow", QVHandlerForm::Action, {&enableVideoWindow}},
    {"showVideoOverlaysDialog", QVHandlerForm::Action, {&showVideoOverlaysDialog}},
};

}  // namespace

TQVHandlerTable videoWindowHandlerTable() { return {kVideoWindowHandlers, static_cast<int>(std::size(kVideoWindowHandlers))}; }
