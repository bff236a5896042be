// A test process that crashes (a segmentation fault, a bus error, an illegal instruction, an
// arithmetic fault) prints every thread's stack before it dies, so that a crash seen once under
// load in a run nobody watched says where it happened: ctest alone reports only "SegFault".
// The sanitizer builds print their own report. An abort is left alone: the death tests end
// their children with it on purpose.
//
// Linked into each test executable itself: in an archive, nothing would pull it in.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/Sanitizers.h"

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// A crash from a stack overflow needs a stack of its own to print from.
constexpr size_t kAlternateStackBytes = 64 * 1024;
// A debugger that itself hangs must not turn a crash into a hang.
constexpr char const* kDebuggerLimitSeconds = "120";

// From here on only calls that are safe in a signal handler: the process is in an unknown
// state, its heap perhaps among the damage.
void writeText(char const* text) {
  for (size_t left = std::strlen(text); left > 0;) {
    ssize_t const n = write(STDERR_FILENO, text, left);
    if (n <= 0 && errno != EINTR) return;
    if (n > 0) text += n, left -= size_t(n);
  }
}

void formatNumber(long value, char* out) {
  char digits[24];
  int n = 0;
  do digits[n++] = char('0' + value % 10);
  while ((value /= 10) > 0);
  while (n > 0) *out++ = digits[--n];
  *out = '\0';
}

// The debugger, attached from a child of the crashing process, writes to standard error.
void runDebuggerOn(char const* pid) {
  int const nothing = open("/dev/null", O_RDONLY);
  if (nothing >= 0) dup2(nothing, STDIN_FILENO);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  char const* argv[] = {"timeout", "-s", "KILL", kDebuggerLimitSeconds, "gdb", "-nx", "-batch",
                        "-iex", "set debuginfod enabled off", "-ex", "info threads", "-ex", "thread apply all bt",
                        "-p", pid, nullptr};
  execvp(argv[0], const_cast<char* const*>(argv));
  _exit(127);
}

void printStacksAndDie(int signal) {
  char pid[24], number[24];
  formatNumber(getpid(), pid);
  formatNumber(signal, number);
  writeText("==== fatal signal ");
  writeText(number);
  writeText(": every thread's stack of test process ");
  writeText(pid);
  writeText(" ====\n");
  // Where the kernel lets a process trace only its descendants, the debugger is not one.
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  pid_t const debugger = fork();
  if (debugger == 0) runDebuggerOn(pid);
  if (debugger > 0) {
    int status = 0;
    while (waitpid(debugger, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    writeText("no stacks: the debugger could not be started\n");
  }
  writeText("==== end of the stacks of test process ");
  writeText(pid);
  writeText(" ====\n");
  // Dies of the signal itself, so that ctest reports the crash as it would have.
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void installCrashStacks() {
  static char alternateStack[kAlternateStackBytes];
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = &printStacksAndDie;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
}

struct CrashStacks {
  CrashStacks() {
    if (!sanitizers::kActive) installCrashStacks();
  }
} const crashStacks;

}  // namespace
