// Identity, names and priorities of threads. Names: the system names its workers with up to
// 31 bytes ("streamingPreview", "videoSourceRenderer"), but the kernel keeps only 15; the full
// name is kept per thread for getCurrentThreadName and the log, and the kernel gets a prefix.
#pragma once

#include <pthread.h>

// Levels 0..6; each maps to a fraction of the scheduling policy's priority range.
using QVThreadPriority = int;

// The fraction of the policy range for a level (0.0 for a level outside 0..6).
float priorityFraction(QVThreadPriority level);
// The priority a level gives within [lowest, highest]; `current` when the range is empty or
// unknown (lowest == highest, or either is -1), as under Linux's default policy.
int priorityForLevel(QVThreadPriority level, int lowest, int highest, int current);

void setThreadName(char const* name);
void setThreadPriority_internal(pthread_t thread, QVThreadPriority level);
void move_pthread_to_realtime_scheduling_class(pthread_t thread);

void* getCurrentThreadId();
bool getCurrentThreadName(char* out, int size);
int getTotalLogicalCores();
