/*
 * Keeps one thread alive for a series of tasks; run hands over one task and blocks until loop has
 * finished it.
 */
#include "tests/support/gl/SerialRenderThread.h"

SerialRenderThread::SerialRenderThread() : thread_([this] { loop(); }) {}

SerialRenderThread::~SerialRenderThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void SerialRenderThread::run(std::function<void()> task) {
  std::unique_lock<std::mutex> lock(mutex_);
  task_ = std::move(task);
  done_ = false;
  changed_.notify_all();
  changed_.wait(lock, [this] { return done_; });
}

void SerialRenderThread::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || task_; });
    if (stop_) return;
    std::function<void()> task = std::move(task_);
    // A moved-from function may still test as set, which would wake the next wait without a new
    // task.
    task_ = nullptr;
    lock.unlock();
    task();
    lock.lock();
    done_ = true;
    changed_.notify_all();
  }
}
