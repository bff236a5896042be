/*
 * Makes the pictures and sound that the recorder tests feed in, and judges the file that comes
 * out. recordTenSeconds sends one colour a second, with black rows at the top of each buffer, and
 * a tone that begins with the second colour. expectTenSecondsInStep decodes the file and looks for
 * just these marks: the order of colours, black at the bottom, the tone's pitch and the moment
 * both changes happen. A change to what is fed needs the same change in what is expected.
 */
#include "tests/codecs/videorecorder/RecorderFeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "codecs/videorecorder/QVVideoRecorder.h"
#include "tests/codecs/videorecorder/RecordedVideo.h"

namespace recorderfeed {

namespace {

constexpr double kToneHz = 1000.0;
// These rows are the top of the buffer. recordTenSeconds has the picture turned over, so they must
// come out at the bottom.
constexpr int kBlackRows = 16;

// The sound for picture `index`: silence in the first second, then the tone.
std::vector<float> toneBlock(int index) {
  std::vector<float> block(static_cast<size_t>(kFramesPerPicture) * 2);
  for (int i = 0; i < kFramesPerPicture; ++i) {
    // Counted from the start of the recording, so the sine runs on from one block to the next
    // without a jump.
    long const n = static_cast<long>(index) * kFramesPerPicture + i;
    float const v = n < kSampleRate ? 0.0f : 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * kToneHz * n / kSampleRate));
    block[static_cast<size_t>(i) * 2] = block[static_cast<size_t>(i) * 2 + 1] = v;
  }
  return block;
}

// Goertzel filter: the power of s at one frequency. Dividing by count squared takes out the
// window's length, so a sine of amplitude A gives about A * A / 4: some 0.06 for the tone of 0.5.
double goertzelPower(std::vector<float> const& s, size_t from, size_t count, double hz, int rate) {
  double const k = 2.0 * std::cos(2.0 * std::numbers::pi * hz / rate);
  double a = 0, b = 0;
  for (size_t i = from; i < from + count && i < s.size(); ++i) {
    double const c = s[i] + k * a - b;
    b = a;
    a = c;
  }
  return (a * a + b * b - k * a * b) / static_cast<double>(count * count);
}

}  // namespace

// A new colour every second.
std::array<Colour, 10> const kColours = {{{230, 30, 30},
                                          {30, 230, 30},
                                          {30, 30, 230},
                                          {230, 230, 30},
                                          {30, 230, 230},
                                          {230, 30, 230},
                                          {240, 240, 240},
                                          {128, 128, 128},
                                          {230, 128, 30},
                                          {30, 128, 230}}};

std::unique_ptr<uint8_t[]> picture(Colour const& colour, int width, int height) {
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[static_cast<size_t>(width) * height * 4]);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = pixels.get() + (static_cast<size_t>(y) * width + x) * 4;
      bool const black = y < kBlackRows;
      for (int c = 0; c < 3; ++c) p[c] = black ? 0 : static_cast<uint8_t>(colour[c]);
      p[3] = 255;
    }
  }
  return pixels;
}

// The generator is passed by reference and moves on, so successive calls give different pictures.
std::unique_ptr<uint8_t[]> noise(std::mt19937& random, int width, int height) {
  size_t const bytes = static_cast<size_t>(width) * height * 4;
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[bytes]);
  for (size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<uint8_t>(random());
  return pixels;
}

// Each channel is judged by itself, limit included: with a tolerance of 24, 230 matches 206 but
// not 205.
bool near(Colour const& a, Colour const& b, int tolerance) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(a[c] - b[c]) > tolerance) return false;
  }
  return true;
}

void recordTenSeconds(QVVideoRecorder& recorder, std::function<void(float*, int)> const& sound) {
  for (int i = 0; i < 10 * kFps; ++i) {
    // At 30 pictures a second, pictures 0 to 29 get the first colour and 30 to 59 the second.
    recorder.putVideoFrameAt(picture(kColours[static_cast<size_t>(i / kFps)]), kWidth, kHeight, true,
                             static_cast<double>(i) / kFps);
    std::vector<float> block = toneBlock(i);
    sound(block.data(), kFramesPerPicture);
    // Fed faster than real time: let the writer keep up so nothing is dropped.
    while (recorder.framesQueued() > 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void expectTenSecondsInStep(std::string const& path, bool h264) {
  RecordedVideo const video = readRecordedVideo(path);
  ASSERT_TRUE(video.opened);
  if (h264) {
    EXPECT_TRUE(video.videoCodec == "h264" || video.videoCodec == "mpeg4") << video.videoCodec;
  } else {
    EXPECT_EQ(video.videoCodec, "mpeg4");
  }
  EXPECT_EQ(video.width, kWidth);
  EXPECT_EQ(video.height, kHeight);
  ASSERT_NEAR(static_cast<double>(video.pictures.size()), 300.0, 3.0);
  EXPECT_NEAR(video.pictures.back().seconds - video.pictures.front().seconds, 299.0 / kFps, 0.05);
  for (int second = 0; second < 10; ++second) {
    // Pictures 15, 45 and so on to 285: the middle of each second, far enough from a colour change
    // that a few lost pictures do not matter.
    RecordedPicture const& middle = video.pictures[static_cast<size_t>(second * kFps + kFps / 2)];
    EXPECT_TRUE(near(middle.centre, kColours[static_cast<size_t>(second)], 24))
        << "second " << second << ": " << middle.centre[0] << "," << middle.centre[1] << "," << middle.centre[2];
    EXPECT_TRUE(near(middle.bottom, {0, 0, 0}, 24)) << "the picture was not turned the right way up";
  }

  EXPECT_EQ(video.audioCodec, "aac");
  ASSERT_EQ(video.sampleRate, kSampleRate);
  ASSERT_GT(video.sound.size(), static_cast<size_t>(9 * kSampleRate));
  // The window runs from 3 s to 4 s, well inside the tone.
  double const tone = goertzelPower(video.sound, 3 * kSampleRate, kSampleRate, kToneHz, kSampleRate);
  // A pitch that was not sent, for comparison: plain noise would raise both readings.
  double const off = goertzelPower(video.sound, 3 * kSampleRate, kSampleRate, 3100.0, kSampleRate);
  EXPECT_GT(tone, 0.01) << "the tone is missing";
  EXPECT_GT(tone, 1000.0 * off);

  // The tone starts with the second colour: both times must agree within 100 ms.
  auto onset = std::find_if(video.sound.begin(), video.sound.end(), [](float v) { return std::fabs(v) > 0.2f; });
  ASSERT_NE(onset, video.sound.end());
  double const soundAt = video.soundStart + static_cast<double>(onset - video.sound.begin()) / kSampleRate;
  // The first two colours differ by 200 in red and in green, so a tolerance of 40 cannot take one
  // for the other.
  auto change = std::find_if(video.pictures.begin(), video.pictures.end(),
                             [](RecordedPicture const& p) { return near(p.centre, kColours[1], 40); });
  ASSERT_NE(change, video.pictures.end());
  double const pictureAt = change->seconds - video.pictures.front().seconds;
  EXPECT_NEAR(soundAt, pictureAt, 0.1);
}

}  // namespace recorderfeed
