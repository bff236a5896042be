#include "platform/system/PlatformSignals.h"

#include <alloca.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <thread>

#include "platform/system/PlatformLog.h"
#include "platform/system/PlatformThread.h"

namespace platform {

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

int writeEnd = -1;
std::atomic<int> signalsSeen{0};
// Set once the install has blocked the signals: from then on every child gets them back.
std::atomic<bool> blockedByInstall{false};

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
  // stay pending for the process until the watcher reads them from the descriptor. A child
  // gets them unblocked again: after fork() by the handler below, from posix_spawn by the
  // mask the wrappers at the end of this file give it.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  blockedByInstall.store(true);
  pthread_atfork(nullptr, nullptr, &unblockInForkedChild);
  std::thread(&watch, signalFd, fds[0], std::move(onSignal)).detach();
  return true;
}

}  // namespace platform

// posix_spawn runs no fork handler: the child starts with the caller's signal mask, ours
// blocked, and a program started so (the toolkit's library starts helpers this way, which start
// daemons of their own) would ignore SIGTERM for good and outlive us. These definitions take
// the place of the C library's for every caller in the process (the executable exports them)
// and hand the child the mask it would have had without our install: the caller's own, or the
// one the caller chose for it, less the three signals.
namespace {

using SpawnFunction = int (*)(pid_t*, char const*, posix_spawn_file_actions_t const*, posix_spawnattr_t const*,
                              char* const[], char* const[]);

SpawnFunction libraryFunction(char const* name) {
  // The version this library was built against, not an older one kept for old programs.
  void* found = dlvsym(RTLD_NEXT, name, "GLIBC_2.15");
  if (found == nullptr) found = dlsym(RTLD_NEXT, name);
  return reinterpret_cast<SpawnFunction>(found);
}

int spawnWithOwnMask(SpawnFunction spawn, pid_t* pid, char const* path, posix_spawn_file_actions_t const* actions,
                     posix_spawnattr_t const* attributes, char* const argv[], char* const envp[]) {
  if (spawn == nullptr) return ENOSYS;
  if (!platform::blockedByInstall.load()) return spawn(pid, path, actions, attributes, argv, envp);
  posix_spawnattr_t own;
  if (attributes != nullptr) {
    own = *attributes;  // a plain record in this C library: its fields are copied as they are
  } else {
    posix_spawnattr_init(&own);
  }
  short flags = 0;
  posix_spawnattr_getflags(&own, &flags);
  sigset_t mask;
  if (flags & POSIX_SPAWN_SETSIGMASK) {
    posix_spawnattr_getsigmask(&own, &mask);
  } else {
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  }
  for (int signal : platform::kTerminationSignals) sigdelset(&mask, signal);
  posix_spawnattr_setsigmask(&own, &mask);
  posix_spawnattr_setflags(&own, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK));
  int const result = spawn(pid, path, actions, &own, argv, envp);
  if (attributes == nullptr) posix_spawnattr_destroy(&own);
  return result;
}

}  // namespace

extern "C" int posix_spawn(pid_t* pid, char const* path, posix_spawn_file_actions_t const* actions,
                           posix_spawnattr_t const* attributes, char* const argv[], char* const envp[]) {
  static SpawnFunction const spawn = libraryFunction("posix_spawn");
  return spawnWithOwnMask(spawn, pid, path, actions, attributes, argv, envp);
}

extern "C" int posix_spawnp(pid_t* pid, char const* file, posix_spawn_file_actions_t const* actions,
                            posix_spawnattr_t const* attributes, char* const argv[], char* const envp[]) {
  static SpawnFunction const spawn = libraryFunction("posix_spawnp");
  return spawnWithOwnMask(spawn, pid, file, actions, attributes, argv, envp);
}

// A child started with fork() may block the signals again before its exec, after the fork
// handler gave them back: the message bus library's child restores the mask it saved before
// forking, ours blocked, and so the bus launcher the toolkit's accessibility bridge starts
// (and the daemon it leaves running) would ignore SIGTERM. The exec calls take the C
// library's place too and run the program with the signals unblocked, whatever the child did;
// an exec that fails returns with the caller's mask put back. Only calls a child of a threaded
// process may make are made here: the C library's functions are found before main, not in
// the child.
namespace {

template <typename Fn>
Fn nextDefinition(Fn& slot, char const* name) {
  if (slot == nullptr) slot = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
  return slot;
}

using ExecveFunction = int (*)(char const*, char* const[], char* const[]);
using ExecvFunction = int (*)(char const*, char* const[]);
using FexecveFunction = int (*)(int, char* const[], char* const[]);

ExecveFunction libraryExecve = nullptr;
ExecvFunction libraryExecv = nullptr;
ExecvFunction libraryExecvp = nullptr;
ExecveFunction libraryExecvpe = nullptr;
FexecveFunction libraryFexecve = nullptr;

[[maybe_unused]] bool const foundBeforeMain = [] {
  nextDefinition(libraryExecve, "execve");
  nextDefinition(libraryExecv, "execv");
  nextDefinition(libraryExecvp, "execvp");
  nextDefinition(libraryExecvpe, "execvpe");
  nextDefinition(libraryFexecve, "fexecve");
  return true;
}();

template <typename Exec>
int execWithOwnMask(Exec exec) {
  if (!platform::blockedByInstall.load()) return exec();
  sigset_t const set = platform::terminationSignals();
  sigset_t saved;
  pthread_sigmask(SIG_UNBLOCK, &set, &saved);
  int const result = exec();
  int const error = errno;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  errno = error;
  return result;
}

// The arguments of execl, execlp and execle up to their terminating null, on the stack.
#define VELMORANT_COLLECT_ARGUMENTS(first, argv, rest)                                \
  size_t count = 1;                                                                  \
  {                                                                                  \
    va_list counting;                                                                \
    va_start(counting, first);                                                       \
    while (va_arg(counting, char const*) != nullptr) ++count;                        \
    va_end(counting);                                                                \
  }                                                                                  \
  char** argv = static_cast<char**>(alloca((count + 1) * sizeof(char*)));            \
  va_list rest;                                                                      \
  va_start(rest, first);                                                             \
  argv[0] = const_cast<char*>(first);                                                \
  for (size_t i = 1; i <= count; ++i) argv[i] = va_arg(rest, char*);

}  // namespace

extern "C" int execve(char const* path, char* const argv[], char* const envp[]) {
  return execWithOwnMask([&] { return nextDefinition(libraryExecve, "execve")(path, argv, envp); });
}

extern "C" int execv(char const* path, char* const argv[]) {
  return execWithOwnMask([&] { return nextDefinition(libraryExecv, "execv")(path, argv); });
}

extern "C" int execvp(char const* file, char* const argv[]) {
  return execWithOwnMask([&] { return nextDefinition(libraryExecvp, "execvp")(file, argv); });
}

extern "C" int execvpe(char const* file, char* const argv[], char* const envp[]) {
  return execWithOwnMask([&] { return nextDefinition(libraryExecvpe, "execvpe")(file, argv, envp); });
}

extern "C" int fexecve(int fd, char* const argv[], char* const envp[]) {
  return execWithOwnMask([&] { return nextDefinition(libraryFexecve, "fexecve")(fd, argv, envp); });
}

extern "C" int execl(char const* path, char const* arg, ...) {
  VELMORANT_COLLECT_ARGUMENTS(arg, argv, rest)
  va_end(rest);
  return execv(path, argv);
}

extern "C" int execlp(char const* file, char const* arg, ...) {
  VELMORANT_COLLECT_ARGUMENTS(arg, argv, rest)
  va_end(rest);
  return execvp(file, argv);
}

extern "C" int execle(char const* path, char const* arg, ...) {
  VELMORANT_COLLECT_ARGUMENTS(arg, argv, rest)
  char* const* envp = va_arg(rest, char* const*);
  va_end(rest);
  return execve(path, argv, envp);
}

#undef VELMORANT_COLLECT_ARGUMENTS
