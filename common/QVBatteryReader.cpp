#include "common/QVBatteryReader.h"

#include <chrono>
#include <utility>

#include "common/QVCpuUsage.h"

namespace {
// A request that lands between the worker's check and its sleep waits at most this long.
constexpr auto kPoll = std::chrono::milliseconds(100);
}  // namespace

QVBatteryReader::QVBatteryReader(std::string powerSupplyRoot)
    : root_(std::move(powerSupplyRoot)), worker_([this] { run(); }) {}

QVBatteryReader::~QVBatteryReader() {
  stop_.store(true, std::memory_order_release);
  wake_.notify_one();
  worker_.join();
}

void QVBatteryReader::setRoot(std::string powerSupplyRoot) {
  std::lock_guard<std::mutex> lock(mutex_);
  root_ = std::move(powerSupplyRoot);
}

void QVBatteryReader::requestRead() {
  wanted_.store(true, std::memory_order_release);
  wake_.notify_one();  // no lock: the caller is the render thread
}

void QVBatteryReader::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_.load(std::memory_order_acquire)) {
    if (!wanted_.exchange(false, std::memory_order_acq_rel)) {
      wake_.wait_for(lock, kPoll);
      continue;
    }
    std::string const root = root_;
    lock.unlock();
    level_.store(CQVCpuUsage::readBatteryLevel(root), std::memory_order_release);
    readings_.fetch_add(1, std::memory_order_acq_rel);
    lock.lock();
  }
}
