/*
 * Builds the video render passes with hooks that read the frame and engine when called, not at
 * set-up. The frame is captured by reference and must outlive the passes. The deck video hook
 * returns null.
 */
#include "main_dj/QVVideoRenderSetup.h"

#include "gui_nodes/QVNodeManager.h"
#include "main_dj/QVAppGlobals.h"
#include "main_dj/QVMainFrame.h"
#include "main_dj/QVVideoRenderPasses.h"

std::unique_ptr<QVVideoRenderPasses> makeApplicationVideoPasses(QVMainFrame& frame) {
  QVVideoRenderPasses::Hooks hooks;
  hooks.renderingMustStop = [&frame] { return frame.testIfRenderingSystemNeedsToExit(); };
  hooks.skinScale = [&frame] { return frame.nodeManager().getScale(); };
  hooks.decksExist = [] { return theAudioEngine != nullptr; };
  hooks.makeDeckVideo = [](int, int) -> std::unique_ptr<QVDeckVideo> { return nullptr; };
  return std::make_unique<QVVideoRenderPasses>(std::move(hooks));
}
