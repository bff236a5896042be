/*
 * Queues notices and puts them on screen one at a time; the weak reference to the shown window
 * turns null when that window is destroyed, which lets the next poll go on.
 */
#include "gui/QVUserNoticeDisplay.h"

#include <wx/frame.h>

#include <utility>

#include "common/QVLogging.h"
#include "common/UserNotices.h"
#include "gui/QVMainThread.h"
#include "gui/QVMessageWindow.h"

QVUserNoticeDisplay::Show QVUserNoticeDisplay::noticeWindowsAbove(std::function<wxWindow*()> parent) {
  return [parent = std::move(parent)](std::string const& text) -> wxWindow* {
    return showNoticeWindow(parent ? parent() : nullptr, wxString::FromUTF8(text.c_str()));
  };
}

QVUserNoticeDisplay::QVUserNoticeDisplay() : QVUserNoticeDisplay(noticeWindowsAbove(nullptr)) {}

QVUserNoticeDisplay::QVUserNoticeDisplay(Show show) : show_(std::move(show)) {}

void QVUserNoticeDisplay::poll() {
  assertMainThread("QVUserNoticeDisplay::poll");
  for (std::string& notice : takeUserNotices()) waiting_.push_back(std::move(notice));
  if (shown_ != nullptr) return;
  if (waiting_.empty()) {
    // The list is emptied before anything is posted, so each piece of work is posted once.
    std::vector<std::function<void()>> due;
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
  // Polling at once posts the work without waiting for the next tick when no notice is pending.
  after_.push_back(std::move(work));
  poll();
}
