/*
 * Queues messages behind one mutex until a caller takes the whole list by swapping it with an
 * empty one, so each notice is handed out once, in posting order.
 */
#include "common/UserNotices.h"

#include <mutex>

#include "common/QVLogging.h"

namespace {

std::mutex noticesLock;
std::vector<std::string>& pendingNotices() {
  static std::vector<std::string> notices;
  return notices;
}

}  // namespace

void postUserNotice(std::string const& text) {
  QVLOG("notice: %s", text.c_str());
  std::lock_guard<std::mutex> guard(noticesLock);
  pendingNotices().push_back(text);
}

std::vector<std::string> takeUserNotices() {
  std::lock_guard<std::mutex> guard(noticesLock);
  std::vector<std::string> taken;
  taken.swap(pendingNotices());
  return taken;
}
