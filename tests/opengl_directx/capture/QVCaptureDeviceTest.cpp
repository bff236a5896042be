/*
 * Checks how a capture device chooses modes, starts, falls back and restarts, using a card that
 * records the calls made on it, and checks the YCbCr conversion tables by value. A Rig supplies
 * the card and the live video; a test builds a device on them, calls init, and then looks up modes
 * or starts the capture. The results are read from the card's call list, the log and the sound
 * left in the live video. The table tests need no card.
 */
#include "opengl_directx/capture/QVCaptureDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "opengl_directx/capture/QVLiveVideo.h"
#include "opengl_directx/capture/QVYuvTables.h"
#include "tests/opengl_directx/capture/FakeCaptureCard.h"
#include "tests/support/LogCapture.h"

namespace {

using FD = QVFieldDominance;

// Tests refer to these modes by index, so the order matters: 2 is 1080i59.94, and 6 is one past
// the end.
std::vector<QVCaptureDisplayMode> cardModes() {
  return {captureMode("ntsc", 720, 486, 1001, 30000, FD::LowerFieldFirst, "NTSC"),
          captureMode("Hp25", 1920, 1080, 1000, 25000, FD::Progressive, "1080p25"),
          captureMode("Hi59", 1920, 1080, 1001, 30000, FD::UpperFieldFirst, "1080i59.94"),
          captureMode("Hp59", 1920, 1080, 1001, 60000, FD::Progressive, "1080p59.94"),
          captureMode("Hi60", 1920, 1080, 1000, 30000, FD::UpperFieldFirst, "1080i60"),
          captureMode("4k30", 3840, 2160, 1000, 30000, FD::Progressive, "2160p30")};
}

// Fills in the modes only when the card has none, so a test can bring its own list. Devices are
// declared after the rig and so are destroyed while its card and live video still exist.
struct Rig {
  explicit Rig(std::shared_ptr<FakeCaptureCard> c = std::make_shared<FakeCaptureCard>()) : card(std::move(c)) {
    if (card->modes.empty()) card->modes = cardModes();
  }
  std::shared_ptr<FakeCaptureCard> card;
  QVLiveVideo live{-1, 1, 1920, 1080, 59.94, true, nullptr};
};

TEST(QVCaptureDeviceTest, NominalRatesCoverTheWholeTableAndNothingElse) {
  struct Row {
    double rate;
    std::vector<char const*> codes;
  };
  // Interlaced codes are listed by field rate: Hi59 and ntsc stand at 59.94, although their modes
  // above run 30000 / 1001 = 29.97 frames a second.
  std::vector<Row> const table = {{23.98, {"23ps", "2d23", "2k23", "4d23", "4k23", "nt23"}},
                                  {24.0, {"24ps", "2d24", "2k24", "4d24", "4k24"}},
                                  {25.0, {"2d25", "2k25", "4d25", "4k25", "Hp25", "palp"}},
                                  {29.97, {"4k29", "Hp29", "ntsp"}},
                                  {30.0, {"4k30", "Hp30"}},
                                  {50.0, {"Hi50", "Hp50", "hp50", "pal "}},
                                  {59.94, {"Hi59", "Hp59", "hp59", "ntsc"}},
                                  {60.0, {"Hi60", "Hp60", "hp60"}}};
  int codes = 0;
  for (Row const& row : table) {
    for (char const* code : row.codes) {
      // Each char goes through uint8_t before widening, so that a negative char cannot spread sign
      // bits over the bytes above it.
      uint32_t const value = (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                             (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
      EXPECT_DOUBLE_EQ(QVCaptureDevice::nominalRate(value), row.rate) << code;
      ++codes;
    }
  }
  // 6 + 5 + 6 + 3 + 2 + 4 + 4 + 3 codes; a row that loses or gains one fails here.
  EXPECT_EQ(codes, 33);
  // Near misses must give 0: a code that is not listed, a zero byte where "pal " has a space, and
  // a different letter case.
  for (uint32_t other : {captureFourCC("Hp24"), captureFourCC("pal\0"), captureFourCC("HP59"), 0u})
    EXPECT_EQ(QVCaptureDevice::nominalRate(other), 0.0) << other;
}

TEST(QVCaptureDeviceTest, ModeChoiceMatchesSizeInterlacingAndRate) {
  Rig rig;
  QVCaptureDevice device(rig.card, rig.live);
  ASSERT_TRUE(device.init());
  struct Case {
    int width, height;
    double fps;
    bool interlaced;
    int expected;
  };
  // Interlaced modes match on twice their frame rate: mode 2 runs at 29.97 frames a second and
  // answers to 59.94. A request of 59.949 still matches, while 59.96, about 0.02 away, does not.
  // The first two rows differ only in interlacing and pick different modes; -1 means that no mode
  // fits.
  Case const cases[] = {{1920, 1080, 59.94, true, 2},   {1920, 1080, 59.94, false, 3}, {1920, 1080, 59.949, true, 2},
                        {1920, 1080, 59.96, true, -1},  {1920, 1080, 60.0, true, 4},   {720, 486, 59.94, true, 0},
                        {1920, 1080, 25.0, false, 1},   {1280, 720, 59.94, false, -1}, {3840, 2160, 30.0, false, 5}};
  for (Case const& c : cases)
    EXPECT_EQ(device.modeIndexFor(c.width, c.height, c.fps, c.interlaced), c.expected)
        << c.width << "x" << c.height << "@" << c.fps << (c.interlaced ? "i" : "p");
  EXPECT_EQ(device.modeName(3), "1080p59.94");
  // An index past the six modes gives an empty name instead of an out-of-range read.
  EXPECT_EQ(device.modeName(9), "");
}

TEST(QVCaptureDeviceTest, ARateTheCardCannotTellFallsBackToTheNominalTable) {
  auto card = std::make_shared<FakeCaptureCard>();
  card->modes = {captureMode("Hp50", 1280, 720, 0, 0, FD::Progressive, "720p50")};
  // Duration and scale are 0 here, so no rate can be computed from them; the match on 50.0 has to
  // come from the table entry for Hp50.
  card->modes[0].rateKnown = false;
  Rig rig(card);
  QVCaptureDevice device(rig.card, rig.live);
  LogCapture log;
  ASSERT_TRUE(device.init());
  EXPECT_EQ(device.modeIndexFor(1280, 720, 50.0, false), 0);
  EXPECT_EQ(log.lines("could not get frame rate [blackmagic]"), 1);
  // A card that gives no name is called by the driver family's name.
  card->name.clear();
  QVCaptureDevice unnamed(card, rig.live);
  unnamed.init();
  EXPECT_EQ(unnamed.name(), "DeckLink");
}

TEST(QVCaptureDeviceTest, StartFallsBackTo10BitVideoAnd32BitSound) {
  struct Case {
    std::set<uint32_t> failingFormats;
    std::set<int> failingBits;
    bool detection;
    bool started;
    std::vector<std::string> calls;
    char const* logText;
  };
  std::string const mode = "1080i59.94";
  // The lists are compared whole, so they fix the order: video, then sound, then start. Each kind
  // gets one second try, v210 after 2vuy and 32 bits after 16. When both video formats are
  // refused, sound is not tried; when both sound depths are refused, the streams are not started.
  // The "detect" flag appears only if the card supports detection.
  Case const cases[] = {
      {{}, {}, true, true, {"video 2vuy detect " + mode, "audio 48000 16 2", "start"}, nullptr},
      {{}, {}, false, true, {"video 2vuy " + mode, "audio 48000 16 2", "start"}, nullptr},
      {{captureFourCC("2vuy")}, {16}, true, true,
       {"video 2vuy detect " + mode, "video v210 detect " + mode, "audio 48000 16 2", "audio 48000 32 2", "start"}, nullptr},
      {{captureFourCC("2vuy"), captureFourCC("v210")}, {}, true, false,
       {"video 2vuy detect " + mode, "video v210 detect " + mode},
       "error starting the video capture - This application was unable to select the chosen video mode. Perhaps, the "
       "selected device is currently in-use (startCapture) [blackmagic]"},
      {{}, {16, 32}, true, false, {"video 2vuy detect " + mode, "audio 48000 16 2", "audio 48000 32 2"},
       "error starting the audio capture - This application was unable to select the chosen audio mode. Perhaps, the "
       "selected device is currently in-use (startCapture) [blackmagic]"},
  };
  for (Case const& c : cases) {
    Rig rig;
    rig.card->failingPixelFormats = c.failingFormats;
    rig.card->failingAudioBits = c.failingBits;
    rig.card->detection = c.detection;
    QVCaptureDevice device(rig.card, rig.live);
    ASSERT_TRUE(device.init());
    LogCapture log;
    EXPECT_EQ(device.startCapture(2), c.started);
    EXPECT_EQ(device.capturing(), c.started);
    EXPECT_EQ(rig.card->calls, c.calls);
    // A null logText leaves the log unchecked for that case.
    if (c.logText != nullptr) { EXPECT_EQ(log.lines(c.logText), 1) << log.text(); }
  }
}

TEST(QVCaptureDeviceTest, StartRefusesABadModeAndReportsAStreamThatWillNotStart) {
  Rig rig;
  QVCaptureDevice device(rig.card, rig.live);
  ASSERT_TRUE(device.init());
  LogCapture log;
  EXPECT_FALSE(device.startCapture(6));
  EXPECT_FALSE(device.startCapture(-1));
  EXPECT_EQ(log.lines("error starting the capture - an invalid display mode was selected (startCapture) [blackmagic]"), 2);
  // Both bad indices are refused before the card is touched.
  EXPECT_TRUE(rig.card->calls.empty());
  // Video and sound are accepted now and only the last step fails, which must still leave the
  // device not capturing.
  rig.card->startFails = true;
  EXPECT_FALSE(device.startCapture(0));
  EXPECT_FALSE(device.capturing());
  EXPECT_EQ(log.lines("error starting the stream capture - This application was unable to start the capture. "
                      "Perhaps, the selected device is currently in-use (startCapture) [blackmagic]"),
            1);
}

TEST(QVCaptureDeviceTest, AFormatChangeRestartsInTheDetectedFormatAndDropsTheSound) {
  struct Case {
    QVCaptureFormatChange change;
    std::string pixelFormat;
    std::vector<std::string> logLines;
  };
  // The first row sets all four flags and expects RGB444 with r210. The second sets only the third
  // and expects the color space line with YCbCr422 and 2vuy. The closing line with the new mode's
  // name is expected in both.
  Case const cases[] = {
      {{true, true, true, true}, "r210",
       {"Input field dominance changed to [blackmagic] upper field first", "Input color space changed to [blackmagic] RGB444",
        "Input display mode changed [blackmagic]", "VideoInputFormatChanged to '1080i59.94' [blackmagic]"}},
      {{false, false, true, false}, "2vuy",
       {"Input color space changed to [blackmagic] YCbCr422", "VideoInputFormatChanged to '1080i59.94' [blackmagic]"}},
  };
  for (Case const& c : cases) {
    Rig rig;
    QVCaptureDevice device(rig.card, rig.live);
    ASSERT_TRUE(device.init());
    ASSERT_TRUE(device.startCapture(0));
    // 4410 stereo frames of a non-zero value, so any that survive the restart can be heard in the
    // read below.
    std::vector<float> sound(4410 * 2, 0.5f);
    rig.live.putCapturedSound(sound.data(), 4410);
    // Forgets the calls made by startCapture, leaving only those of the restart to compare.
    rig.card->calls.clear();
    LogCapture log;
    device.formatChanged(c.change, rig.card->modes[2]);
    // The order counts: the streams pause before the inputs are enabled again, and the flush comes
    // before the start so that data queued in the old format does not follow it.
    std::vector<std::string> const expected = {"pause", "video " + c.pixelFormat + " detect 1080i59.94",
                                               "audio 48000 16 2", "flush", "start"};
    EXPECT_EQ(rig.card->calls, expected);
    for (std::string const& line : c.logLines) EXPECT_EQ(log.lines(line), 1) << line << "\n" << log.text();
    // Prefilled with 1.0, so a zero proves that GetSamples wrote silence and did not just leave
    // the buffer alone.
    std::vector<float> out(4410 * 2, 1.0f);
    rig.live.GetSamples(out.data(), 4410);
    EXPECT_EQ(out[0], 0.0f) << "the sound from before the change was kept";
  }
}

TEST(QVCaptureDeviceTest, AFormatChangeThatCannotBeTakenIsLoggedAndLeavesThePause) {
  Rig rig;
  QVCaptureDevice device(rig.card, rig.live);
  ASSERT_TRUE(device.init());
  ASSERT_TRUE(device.startCapture(0));
  rig.card->calls.clear();
  // Set only after the capture has started, since startCapture would fail with these. With both
  // formats refused, trying the second one cannot rescue the change.
  rig.card->failingPixelFormats = {captureFourCC("2vuy"), captureFourCC("v210")};
  LogCapture log;
  device.formatChanged({true, false, false, false}, rig.card->modes[1]);
  EXPECT_EQ(rig.card->calls.front(), "pause");
  // Without a start the card stays paused; the calls between the pause and the end are not pinned
  // down.
  EXPECT_EQ(std::count(rig.card->calls.begin(), rig.card->calls.end(), "start"), 0);
  EXPECT_EQ(log.lines("error starting the capture - This application was unable to select the new video mode "
                      "(VideoInputFormatChanged) [blackmagic]"),
            1);
}

TEST(QVYuvTablesTest, ValuesClampAndRoundDown) {
  QVYuvTables const tables;
  struct Case {
    int y, cb, cr;
    int r, g, b;
  };
  // Luma is not stretched, so 235 stays at 235 and does not become 255. With neutral chroma (128),
  // red comes out one below green and blue: 16 gives 15, 16, 16.
  Case const cases[] = {
      {128, 128, 128, 127, 128, 128},  // mid-grey
      {255, 255, 255, 255, 120, 255},  // clamped high
      {0, 0, 0, 0, 135, 0},            // clamped low
      {16, 128, 128, 15, 16, 16},
      {235, 128, 128, 234, 235, 235},
      {0, 128, 127, 0, 0, 0},  // just below zero
      {82, 90, 240, 238, 15, 14},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(tables.red(c.y, c.cr), c.r) << c.y << "," << c.cb << "," << c.cr;
    EXPECT_EQ(tables.green(c.y, c.cb, c.cr), c.g) << c.y << "," << c.cb << "," << c.cr;
    EXPECT_EQ(tables.blue(c.y, c.cb), c.b) << c.y << "," << c.cb << "," << c.cr;
  }
}

TEST(QVYuvTablesTest, ConvertsPairsSharingChromaInEitherOrder) {
  QVYuvTables const tables;
  // Four bytes make two pixels, so this is one row of four pixels in 8 bytes. The first group has
  // neutral chroma with lumas 128 and 235; the second gives two equal pixels of red 238, green 15,
  // blue 14.
  uint8_t const source[] = {128, 128, 128, 235, 90, 82, 240, 82};  // Cb Y0 Cr Y1, twice
  std::vector<uint8_t> bgr(4 * 3);
  // The last argument selects the byte order: true writes blue first, so the first pixel is 128,
  // 128, 127; false writes red first, giving 127, 128, 128.
  tables.convert(source, 4, 1, 8, bgr.data(), true);
  EXPECT_EQ(bgr, (std::vector<uint8_t>{128, 128, 127, 235, 235, 234, 14, 15, 238, 14, 15, 238}));
  std::vector<uint8_t> rgb(4 * 3);
  tables.convert(source, 4, 1, 8, rgb.data(), false);
  EXPECT_EQ(rgb, (std::vector<uint8_t>{127, 128, 128, 234, 235, 235, 238, 15, 14, 238, 15, 14}));
}

}  // namespace
