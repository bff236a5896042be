// One long-lived thread standing in for the render thread in canvas tests: a GL context made
// current on it stays current between the tasks run there.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class SerialRenderThread {
 public:
  SerialRenderThread();
  ~SerialRenderThread();
  // Runs `task` on the thread and returns once it has run.
  void run(std::function<void()> task);

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> task_;
  bool done_ = false;
  bool stop_ = false;
  std::thread thread_;
};
