// The skin's CPU-load and battery meters. The CPU sampler belongs to the GUI thread (sampled
// every tenth frame); the battery reading and the 32-bit check keep no state and may run on
// any thread.
#pragma once

#include <string>

#include "common/QVHighPrecisionTimeCounter.h"

class CQVCpuUsage {
 public:
  CQVCpuUsage();

  // processLoad: the share of the whole machine's processing capacity (all cores) the process
  // used since the previous call, 0 to 1; 0 on the first call. `first` is always 0.
  void getUsage(float& first, float& processLoad);

  // 1 on mains power, on a UPS or with no power-source information; otherwise the emptiest
  // battery's charge, 0 to 1.
  void getBatteryLevel(float& level) const { level = readBatteryLevel(kPowerSupplyRoot); }
  // The same over a power-supply folder laid out as /sys/class/power_supply (tests use fixtures).
  static float readBatteryLevel(std::string const& powerSupplyRoot);

  static bool isOperatingSystem32bits();

  static constexpr char kPowerSupplyRoot[] = "/sys/class/power_supply";

 private:
  bool hasPrevious_ = false;
  QVHighPrecisionTimeCounter counter_;
  double previousCpuSeconds_ = 0;
  int cores_ = 1;
};
