#include "platform/audio/portaudio_device.h"

#include <gtest/gtest.h>

namespace {

TEST(PortAudioBackendTest, ImplausibleChannelCountsOfAlsaPluginsBecomeStereo) {
  struct Case {
    int reported;
    bool alsa;
    int expected;
  };
  for (Case c : {Case{128, true, 2}, Case{64, true, 2}, Case{8, true, 8}, Case{2, true, 2}, Case{0, true, 0},
                 Case{128, false, 64}, Case{26, false, 26}, Case{-1, false, 0}}) {
    EXPECT_EQ(platform::PortAudioBackend::plausibleChannels(c.reported, c.alsa), c.expected)
        << c.reported << (c.alsa ? " alsa" : " other");
  }
}

TEST(PortAudioBackendTest, DuplicateNamesGetTheHostApiThenANumber) {
  std::vector<std::string> taken = {"system", "USB Audio"};
  EXPECT_EQ(platform::PortAudioBackend::uniqueName("Desk", "ALSA", taken), "Desk");
  EXPECT_EQ(platform::PortAudioBackend::uniqueName("system", "JACK", taken), "system (JACK)");
  taken.push_back("system (JACK)");
  EXPECT_EQ(platform::PortAudioBackend::uniqueName("system", "JACK", taken), "system (JACK) 2");
}

}  // namespace
