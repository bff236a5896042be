/*
 * Checks the CPU load sampling, the battery level and the 32-bit system query. Load is measured
 * between two calls on the same object, so the first has nothing to compare with. The battery
 * tests build small folder trees in place of the system's power supplies.
 */
#include "common/QVCpuUsage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/TempDir.h"

namespace {

// A power-supply tree: each supply is a folder of one-line files.
void addSupply(TempDir const& root, std::string const& name, std::map<std::string, std::string> const& files) {
  std::filesystem::create_directories(root.path() / name);
  for (auto const& [file, text] : files) writeFileText(root.file(name + "/" + file), text + "\n");
}

}  // namespace

TEST(CQVCpuUsageTest, LoadStaysWithinZeroAndOne) {
  CQVCpuUsage cpu;
  // Both start at 1 so that the zeros below show the call wrote them.
  float first = 1, load = 1;
  cpu.getUsage(first, load);
  EXPECT_EQ(first, 0.0f);
  EXPECT_EQ(load, 0.0f);  // no previous sample yet
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
  // volatile keeps the compiler from removing the busy loop that creates the load.
  volatile double sink = 0;
  while (std::chrono::steady_clock::now() < until) sink = sink + 1.0;
  cpu.getUsage(first, load);
  EXPECT_EQ(first, 0.0f);
  EXPECT_GT(load, 0.0f);
  EXPECT_LE(load, 1.0f);
  cpu.getUsage(first, load);  // back to back: a tiny or zero interval must not blow up
  EXPECT_GE(load, 0.0f);
  EXPECT_LE(load, 1.0f);
}

TEST(CQVCpuUsageTest, BatteryLevelFromPowerSupplies) {
  {
    TempDir root;  // nothing there at all: a desktop
    EXPECT_EQ(CQVCpuUsage::readBatteryLevel(root.file("missing")), 1.0f);
    EXPECT_EQ(CQVCpuUsage::readBatteryLevel(root.path().string()), 1.0f);
  }
  {
    TempDir root;
    addSupply(root, "AC", {{"type", "Mains"}, {"online", "1"}});
    addSupply(root, "BAT0", {{"type", "Battery"}, {"capacity", "20"}});
    // Mains power that is online outweighs the battery's 20 percent.
    EXPECT_EQ(CQVCpuUsage::readBatteryLevel(root.path().string()), 1.0f);
  }
  {
    TempDir root;
    addSupply(root, "AC", {{"type", "Mains"}, {"online", "0"}});
    addSupply(root, "BAT0", {{"type", "Battery"}, {"energy_now", "25000"}, {"energy_full", "50000"}});
    addSupply(root, "BAT1", {{"type", "Battery"}, {"charge_now", "4000"}, {"charge_full", "5000"}});
    addSupply(root, "hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}});
    // BAT0 gives 25000 / 50000 = 0.5 and BAT1 gives 4000 / 5000 = 0.8; the lower one counts. The 5
    // percent entry has Device scope and is left out.
    EXPECT_FLOAT_EQ(CQVCpuUsage::readBatteryLevel(root.path().string()), 0.5f);
  }
  {
    TempDir root;
    addSupply(root, "BAT0", {{"type", "Battery"}, {"capacity", "80"}});
    EXPECT_FLOAT_EQ(CQVCpuUsage::readBatteryLevel(root.path().string()), 0.8f);
  }
  {
    TempDir root;
    addSupply(root, "ups", {{"type", "UPS"}});
    addSupply(root, "BAT0", {{"type", "Battery"}, {"capacity", "10"}});
    // The UPS entry yields a full level despite the battery's 10 percent.
    EXPECT_EQ(CQVCpuUsage::readBatteryLevel(root.path().string()), 1.0f);
  }
}

TEST(CQVCpuUsageTest, A64BitBuildIsNotA32BitSystem) {
  // A 32-bit build can run on either kind of system, so only a 64-bit build has a known answer.
  if (sizeof(void*) != 8) GTEST_SKIP() << "32-bit build";
  EXPECT_FALSE(CQVCpuUsage::isOperatingSystem32bits());
}
