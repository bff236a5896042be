// Every thread's stack of a child process that a test gave up waiting for, so that a hang
// seen once under load in a run nobody watched says where it stood.
//
// The stacks come from the debugger attached for a moment; where the kernel lets a process
// trace only its own descendants (Yama's ptrace_scope 1), the child lets any process of its
// user trace it, set between fork and exec, since the debugger is the test's child and not
// the child's parent.
#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

// In the forked child before exec: lets the debugger attach later. Does nothing (and needs
// nothing) where the kernel has no such restriction.
void allowStackDumps();

// The debugger's account of every thread's stack of `pid`, or a line saying why there is none.
std::string threadStacksOf(pid_t pid);

// Writes the stacks to standard error, under a heading naming the reason; then those of the
// processes it started, and theirs.
void printThreadStacksOf(pid_t pid, std::string const& reason);

}  // namespace testsupport
