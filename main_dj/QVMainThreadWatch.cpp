/*
 * Owns the single timer whose tick polls the audio devices, then the notices. Starting it also
 * runs one tick at once; stopping destroys the timer object, which ends the ticks. Work that has
 * to follow the notices is queued with the watch's notice display while the watch exists, and
 * otherwise posted to the event loop.
 */
#include "main_dj/QVMainThreadWatch.h"

#include <memory>
#include <utility>

#include "gui/QVMainThread.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/frame/QVAppState.h"
#include "soundio/QVAudioMultiOutput.h"

namespace {
std::unique_ptr<QVMainThreadWatch> watch;
}

// The lambda looks the main frame up when it is called, so no frame pointer is kept here.
QVMainThreadWatch::QVMainThreadWatch(QVAudioMultiOutput* output)
    : output_(output), notices_(QVUserNoticeDisplay::noticeWindowsAbove([]() -> wxWindow* { return appState().objects.mainFrame; })) {}

void QVMainThreadWatch::Notify() {
  if (output_ != nullptr) output_->pollDevices();
  notices_.poll();
}

void startMainThreadWatch() {
  watch = std::make_unique<QVMainThreadWatch>(appState().objects.audioEngine != nullptr ? &appState().objects.audioEngine->output() : nullptr);
  watch->Start(QVMainThreadWatch::kPeriodMs);
  // The notices start-up itself raised (a damaged file kept aside) appear with the window.
  watch->Notify();
}

void stopMainThreadWatch() { watch.reset(); }

void runAfterUserNotices(std::function<void()> work) {
  if (watch != nullptr) {
    watch->notices().afterNotices(std::move(work));
  } else {
    postToMainThread(std::move(work));
  }
}
