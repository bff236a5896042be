/*
 * Samples the process's CPU time for one meter and reads a power-supply folder for the other.
 * getUsage carries state from call to call: the previous CPU total and the time counter's last
 * readings. readBatteryLevel keeps none; it walks the folder's entries, lets a connected supply
 * end the walk with 1, and otherwise returns the lowest battery charge, built on the small file
 * readers above it.
 */
#include "common/QVCpuUsage.h"

#include <sys/resource.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/NumberText.h"
#include "common/QVLogging.h"
#include "common/ThreadFunctions.h"

namespace fs = std::filesystem;

// cores_ is a divisor in getUsage, so it must not be 0.
CQVCpuUsage::CQVCpuUsage() : cores_(std::max(1, getTotalLogicalCores())) {}

void CQVCpuUsage::getUsage(float& first, float& processLoad) {
  first = 0;
  processLoad = 0;
  counter_.takeNewMeasurement();
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return;
  auto seconds = [](timeval const& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  double cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  if (hasPrevious_) {
    double elapsedMs = static_cast<double>(counter_.latest - counter_.previous) * counter_.msPerTick;
    // Two samples in the same millisecond carry no information.
    if (elapsedMs > 0) {
      double load = (cpuSeconds - previousCpuSeconds_) / (elapsedMs / 1000.0) / cores_;
      processLoad = static_cast<float>(std::clamp(load, 0.0, 1.0));
    }
  }
  // The first call only stores this total, leaving processLoad at 0.
  previousCpuSeconds_ = cpuSeconds;
  hasPrevious_ = true;
}

namespace {

bool readLine(fs::path const& file, std::string& out) {
  std::ifstream in(file);
  if (!in) return false;
  std::getline(in, out);
  // A blank first line succeeds with empty text; an empty file fails.
  return static_cast<bool>(in) || !out.empty();
}

bool readNumber(fs::path const& file, double& out) {
  std::string text;
  return readLine(file, text) && numtext::toDouble(text, out);
}

// The charge of one battery, 0 to 1; false when the folder says nothing usable.
bool batteryRatio(fs::path const& dir, double& ratio) {
  // Both numbers must come from the same pair, so energy is never divided by charge: 30 of 40
  // gives 0.75.
  for (auto [now, full] : {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
    double n = 0;
    double f = 0;
    if (readNumber(dir / now, n) && readNumber(dir / full, f) && f > 0) {
      ratio = std::clamp(n / f, 0.0, 1.0);
      return true;
    }
  }
  double capacity = 0;
  if (readNumber(dir / "capacity", capacity)) {
    ratio = std::clamp(capacity / 100.0, 0.0, 1.0);
    return true;
  }
  return false;
}

}  // namespace

float CQVCpuUsage::readBatteryLevel(std::string const& powerSupplyRoot) {
  std::error_code ec;
  fs::directory_iterator it(powerSupplyRoot, ec);
  if (ec) {
    // A desktop or build machine without the folder simply has no power-source information;
    // only a folder that exists and cannot be read is worth a line.
    if (ec != std::errc::no_such_file_or_directory) QVLOG("Error in CFArrayGetCount");
    return 1.0f;
  }
  double lowest = 1.0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    fs::path dir = it->path();
    std::string type;
    if (!readLine(dir / "type", type)) continue;
    // An offline supply is skipped; a UPS counts without its online file being read.
    if (type == "Mains" || type == "USB" || type == "UPS") {
      double online = 0;
      if (type == "UPS" || (readNumber(dir / "online", online) && online == 1)) return 1.0f;
      continue;
    }
    std::string scope;
    // Batteries of mice and headsets (scope "Device") do not power this machine.
    if (type != "Battery" || (readLine(dir / "scope", scope) && scope == "Device")) continue;
    double ratio = 1.0;
    if (!batteryRatio(dir, ratio)) {
      QVLOG("Error in IOPSGetPowerSourceDescription");
      break;
    }
    // Charges of 0.8 and 0.3 leave 0.3.
    lowest = std::min(lowest, ratio);
  }
  return static_cast<float>(lowest);
}

bool CQVCpuUsage::isOperatingSystem32bits() {
  // A 64-bit process proves a 64-bit system; a 32-bit one must ask the kernel, where x86_64
  // contains 64 and i686 does not. A failed uname counts as 32-bit.
  if (sizeof(void*) >= 8) return false;
  utsname name{};
  if (uname(&name) != 0) return true;
  return std::strstr(name.machine, "64") == nullptr;
}
