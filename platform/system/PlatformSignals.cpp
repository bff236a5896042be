#include "platform/system/PlatformSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/system/PlatformLog.h"

namespace platform {

namespace {

int writeEnd = -1;
std::atomic<int> signalsSeen{0};

void onTerminationSignal(int signal) {
  int const saved = errno;
  unsigned char const byte = static_cast<unsigned char>(signal);
  // Nothing useful can be done about a full pipe: a byte is already waiting there.
  [[maybe_unused]] ssize_t const written = write(writeEnd, &byte, 1);
  errno = saved;
}

void watch(int readEnd, std::function<void(int)> onSignal) {
  for (;;) {
    unsigned char byte = 0;
    ssize_t const n = read(readEnd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (signalsSeen.fetch_add(1) == 0) {
      PLATFORM_LOG("signal %d: closing", static_cast<int>(byte));
      onSignal(byte);
    } else {
      PLATFORM_LOG("signal %d: already closing", static_cast<int>(byte));
    }
  }
}

}  // namespace

bool installTerminationSignals(std::function<void(int signal)> onSignal) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    PLATFORM_LOG("error - no pipe for the termination signals (errno %d)", errno);
    return false;
  }
  writeEnd = fds[1];
  fcntl(writeEnd, F_SETFL, O_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = &onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    if (sigaction(signal, &action, nullptr) != 0) {
      PLATFORM_LOG("error - cannot catch signal %d (errno %d)", signal, errno);
      return false;
    }
  }
  std::thread(&watch, fds[0], std::move(onSignal)).detach();
  return true;
}

}  // namespace platform
