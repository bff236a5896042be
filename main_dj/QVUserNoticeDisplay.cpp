/*
 * Shows queued user notices one window at a time, in order of arrival. Each poll collects new
 * notices, then opens the next one if none is up; deferred work is posted only when nothing is
 * shown or waiting.
 */
#include "main_dj/QVUserNoticeDisplay.h"

#include <wx/frame.h>

#include <utility>

#include "common/QVLogging.h"
#include "common/UserNotices.h"
#include "gui/QVMainThread.h"
#include "main_dj/QVMessageWindow.h"

QVUserNoticeDisplay::QVUserNoticeDisplay()
    : QVUserNoticeDisplay([](std::string const& text) -> wxWindow* {
        return showNoticeWindow(wxString::FromUTF8(text.c_str()));
      }) {}

QVUserNoticeDisplay::QVUserNoticeDisplay(Show show) : show_(std::move(show)) {}

void QVUserNoticeDisplay::poll() {
  assertMainThread("QVUserNoticeDisplay::poll");
  for (std::string& notice : takeUserNotices()) waiting_.push_back(std::move(notice));
  if (shown_ != nullptr) return;
  if (waiting_.empty()) {
    std::vector<std::function<void()>> due;
    // Swapped out first, so that work registering more work never changes the list being walked.
    due.swap(after_);
    for (auto& work : due) postToMainThread(std::move(work));
    return;
  }
  std::string const text = std::move(waiting_.front());
  waiting_.pop_front();
  QVLOG("notice shown: %s", text.c_str());
  shown_ = show_(text);
}

void QVUserNoticeDisplay::afterNotices(std::function<void()> work) {
  after_.push_back(std::move(work));
  poll();
}
