#include "platform/system/PlatformSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/system/PlatformLog.h"
#include "platform/system/PlatformThread.h"

namespace platform {

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

int writeEnd = -1;
std::atomic<int> signalsSeen{0};

sigset_t terminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kTerminationSignals) sigaddset(&set, signal);
  return set;
}

// Only for a thread that does not block the signals (one a library started before the install,
// or that unblocked them): it hands the signal to the watcher.
void onTerminationSignal(int signal) {
  int const saved = errno;
  unsigned char const byte = static_cast<unsigned char>(signal);
  // Nothing useful can be done about a full pipe: a byte is already waiting there.
  [[maybe_unused]] ssize_t const written = write(writeEnd, &byte, 1);
  errno = saved;
}

// A program the process starts gets the usual signal mask: its own SIGTERM must end it.
void unblockInForkedChild() {
  sigset_t const set = terminationSignals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// The next termination signal, from whichever of the two sources has one; 0 once neither can.
int nextSignal(int signalFd, int readEnd) {
  pollfd sources[] = {{signalFd, POLLIN, 0}, {readEnd, POLLIN, 0}};
  for (;;) {
    if (poll(sources, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (sources[0].revents & POLLIN) {
      signalfd_siginfo info{};
      if (read(signalFd, &info, sizeof info) == sizeof info) return static_cast<int>(info.ssi_signo);
    }
    if (sources[1].revents & POLLIN) {
      unsigned char byte = 0;
      if (read(readEnd, &byte, 1) == 1) return byte;
    }
    if ((sources[0].revents | sources[1].revents) & (POLLERR | POLLHUP | POLLNVAL)) return 0;
  }
}

void watch(int signalFd, int readEnd, std::function<void(int)> onSignal) {
  setCurrentKernelThreadName("signals");
  while (int const signal = nextSignal(signalFd, readEnd)) {
    if (signalsSeen.fetch_add(1) == 0) {
      PLATFORM_LOG("signal %d: closing", signal);
      onSignal(signal);
    } else {
      PLATFORM_LOG("signal %d: already closing", signal);
    }
  }
}

}  // namespace

bool installTerminationSignals(std::function<void(int signal)> onSignal) {
  sigset_t const set = terminationSignals();
  int const signalFd = signalfd(-1, &set, SFD_CLOEXEC);
  int fds[2];
  if (signalFd < 0 || pipe2(fds, O_CLOEXEC) != 0) {
    PLATFORM_LOG("error - no descriptors for the termination signals (errno %d)", errno);
    return false;
  }
  writeEnd = fds[1];
  fcntl(writeEnd, F_SETFL, O_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = &onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kTerminationSignals) {
    if (sigaction(signal, &action, nullptr) != 0) {
      PLATFORM_LOG("error - cannot catch signal %d (errno %d)", signal, errno);
      return false;
    }
  }
  // Blocked here, and so in every thread started from here on, the watcher included: they
  // stay pending for the process until the watcher reads them from the descriptor.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  pthread_atfork(nullptr, nullptr, &unblockInForkedChild);
  std::thread(&watch, signalFd, fds[0], std::move(onSignal)).detach();
  return true;
}

}  // namespace platform
