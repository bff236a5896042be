// Notices for the user raised anywhere after start-up as well as during it (a failed save, a
// lost audio device, an unreadable file: postUserNotice in common/UserNotices.h) reach the
// screen here: one at a time in the message window's notice form, the next once the user has
// closed the one shown. Posting only queues the text, so no thread that raises a notice waits
// for the user; the audio callback raises none.
//
// Main thread: poll() runs a few times a second from the main-thread watch.
#pragma once

// The window before the weak reference: the toolkit's weak reference needs its type traits.
#include <wx/window.h>
#include <wx/weakref.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

class QVUserNoticeDisplay {
 public:
  // Puts one notice on screen and returns its window (destroyed when the user closes it).
  using Show = std::function<wxWindow*(std::string const& text)>;

  // The message window's notice form, above the window `parent` names as each notice comes up
  // (none: a window of its own).
  static Show noticeWindowsAbove(std::function<wxWindow*()> parent);

  QVUserNoticeDisplay();  // the notice form without a parent
  explicit QVUserNoticeDisplay(Show show);

  // Takes the notices posted since the last call; shows the oldest waiting one when none is
  // on screen, and once none is left, posts the work held back by afterNotices.
  void poll();
  // Runs `work` on the main thread, from the event loop, once no notice is on screen or
  // waiting. A window of its own shown meanwhile would cover the notice and, if modal, keep
  // its OK from the user; running it from the event loop rather than from poll keeps a modal
  // dialog out of the timer that polls (the toolkit does not run a timer inside itself).
  void afterNotices(std::function<void()> work);
  bool isShowing() const { return shown_ != nullptr; }
  size_t waitingCount() const { return waiting_.size(); }

 private:
  Show show_;
  std::deque<std::string> waiting_;
  std::vector<std::function<void()>> after_;
  wxWeakRef<wxWindow> shown_;
};
