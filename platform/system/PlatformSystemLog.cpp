/*
 * Passes each line to syslog at notice level, opening the log connection on the first call.
 */
#include "platform/system/PlatformSystemLog.h"

#include <syslog.h>

#include <mutex>

namespace platform {

void writeSystemLogLine(char const* line) {
  static std::once_flag opened;
  std::call_once(opened, [] { openlog("Velmorant", LOG_PID, LOG_USER); });
  syslog(LOG_NOTICE, "%s", line);
}

}  // namespace platform
