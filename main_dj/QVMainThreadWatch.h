// The main thread's periodic checks outside the skin's frames, four times a second from the
// end of start-up to the start of shutdown: an audio device that went away is noticed and
// closed, the output is brought back on it once it is listed again (a stand-in plays
// meanwhile), and the next waiting user notice is shown.
//
// Main thread: a toolkit timer, so it also runs while a modal dialog waits; the audio thread
// and the render thread never wait for it.
#pragma once

#include <wx/timer.h>

#include <functional>

#include "gui/QVUserNoticeDisplay.h"

class QVAudioMultiOutput;

class QVMainThreadWatch : public wxTimer {
 public:
  static constexpr int kPeriodMs = 250;

  // `output` may be null (no engine): only the notices are watched. It must outlive the watch.
  explicit QVMainThreadWatch(QVAudioMultiOutput* output);
  void Notify() override;
  QVUserNoticeDisplay& notices() { return notices_; }

 private:
  QVAudioMultiOutput* output_;
  QVUserNoticeDisplay notices_;
};

// The application's one watch: started as start-up's last step, stopped as shutdown's first.
void startMainThreadWatch();
void stopMainThreadWatch();
// Runs `work` once the user has closed every notice (QVUserNoticeDisplay::afterNotices); at
// once, from the event loop, when the watch is not running. Main thread.
void runAfterUserNotices(std::function<void()> work);
