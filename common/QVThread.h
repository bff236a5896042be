// QVThread: the one worker-thread type. It runs `function(argument)` once (interval < 0) or
// repeatedly, waiting `intervalMs` before each call, until the function returns false or the
// owner deletes the worker. The owner's thread constructs and deletes it; the function runs
// on the worker. Deleting joins: it returns once the running call has returned, and the
// function is not called again. A worker deleted from its own thread detaches instead.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "common/QVSleepKiller.h"
#include "common/ThreadFunctions.h"

class QVThread {
 public:
  using Function = bool (*)(void*);

  QVThread(Function function, void* argument, QVThreadPriority priority, int intervalMs, char const* name);
  ~QVThread();
  QVThread(QVThread const&) = delete;
  QVThread& operator=(QVThread const&) = delete;

  // Ends the interval wait in progress so that the function runs now.
  void wakeUpNow();
  // The same from the audio thread: never blocks. When the worker holds its wait lock at that
  // instant the wake-up is dropped (false), like one sent while the worker runs; callers on the
  // audio path retry on their next block.
  bool tryWakeUpNow();
  // True once the loop has ended (or the thread could not be created).
  bool isStopped() const;
  char const* name() const;

  static void sleep_ms(int ms);

 private:
  // Everything the worker reads lives here, shared with the worker, so that a worker deleted
  // from its own thread never reads freed memory.
  struct Shared {
    void* argument = nullptr;
    int intervalMs = -1;
    std::atomic<bool> stop{false};
    char name[32] = {0};
    Function function = nullptr;
    QVThreadPriority priority = 0;
    QVSleepKiller sleepKiller;
    std::mutex startLock;
    bool hasHandle = false;
  };

  static void run(std::shared_ptr<Shared> shared);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};
