// Sets up the null audio device for one test and scans it into the device table.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/null_device.h"
#include "soundio/CADevices.h"

// Configures the null backend before scanning, so that the scan finds the devices a test asked
// for, and keeps the text printed by the scan in scanOutput.
class NullDeviceFixture : public ::testing::Test {
 protected:
  void useDevices(std::vector<platform::NullAudioDeviceConfig> devices) {
    auto& null = platform::NullAudioBackend::instance();
    null.setEnabled(true);
    null.configure(std::move(devices));
    testing::internal::CaptureStdout();
    scanAudioDevices();
    scanOutput = testing::internal::GetCapturedStdout();
  }
  void TearDown() override { freeScanAudioDevices(); }

  static platform::NullAudioDeviceConfig stepped(double rate = 44100, int frames = 512) {
    platform::NullAudioDeviceConfig c;
    c.rate = rate;
    c.frames = frames;
    // Unpaced, so blocks run when a test steps the backend instead of by the clock.
    c.paced = false;
    c.captureFrames = 1 << 16;
    return c;
  }

  std::string scanOutput;
};
