// Reads the battery level on a worker thread of its own, so the render thread never touches
// sysfs: the tick asks for a reading and shows the latest one it has.
//
// Threads: requestRead and level from any thread, without a lock; the reading itself runs on
// the worker, which the destructor stops and joins.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class QVBatteryReader {
 public:
  explicit QVBatteryReader(std::string powerSupplyRoot);
  ~QVBatteryReader();
  QVBatteryReader(QVBatteryReader const&) = delete;
  QVBatteryReader& operator=(QVBatteryReader const&) = delete;

  void setRoot(std::string powerSupplyRoot);
  void requestRead();
  // The latest reading, 0 to 1; 1 before the first.
  float level() const { return level_.load(std::memory_order_acquire); }
  // Readings made so far.
  int readings() const { return readings_.load(std::memory_order_acquire); }

 private:
  void run();

  std::mutex mutex_;  // the root, and the worker's sleep
  std::condition_variable wake_;
  std::string root_;
  std::atomic<bool> wanted_{false};
  std::atomic<bool> stop_{false};
  std::atomic<float> level_{1.0f};
  std::atomic<int> readings_{0};
  std::thread worker_;
};
