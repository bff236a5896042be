// The writer a FIFO's reader waits for, for tests that check a FIFO is never opened for
// reading. Should the code under test open it after all, the open would wait for a writer for
// ever and hang the test; after `patience` the guard becomes that writer, again and again
// until it ends (and once more as it ends), so such a fault fails the test instead:
// released() tells that a reader had to be let go.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

class FifoWriterGuard {
 public:
  explicit FifoWriterGuard(std::filesystem::path fifo, std::chrono::milliseconds patience = std::chrono::seconds(5))
      : fifo_(std::move(fifo)), watcher_([this, patience] { watch(patience); }) {}

  ~FifoWriterGuard() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    wake_.notify_all();
    watcher_.join();
    releaseReader();
  }

  FifoWriterGuard(FifoWriterGuard const&) = delete;
  FifoWriterGuard& operator=(FifoWriterGuard const&) = delete;

  // A reader was found waiting on the FIFO and let go.
  bool released() const { return released_.load(); }

 private:
  void watch(std::chrono::milliseconds patience) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, patience, [this] { return ended_; })) return;
    while (!wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return ended_; })) releaseReader();
  }

  // Without a reader the non-blocking open fails (ENXIO); with one, opening and closing the
  // write end gives the reader its end of file.
  void releaseReader() {
    int const fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    ::close(fd);
    released_ = true;
  }

  std::filesystem::path const fifo_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool ended_ = false;
  std::atomic<bool> released_{false};
  std::thread watcher_;
};
