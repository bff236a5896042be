#include "codecs/QVFFMpegVideo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "GeneratedAudio.h"
#include "DecodeTestSupport.h"
#include "VideoFixtures.h"
#include "tests/support/TempDir.h"

using namespace videofixtures;

namespace {

constexpr int kRate = 44100;

// A picture buffer on the 16-byte boundary the decoder asks for, with guard bytes after the
// width x height x 4 bytes a caller allocates, so an overrun shows.
class Picture {
 public:
  static constexpr size_t kGuardBytes = 4096;
  Picture(int width, int height) : width_(width), bytes_(size_t(width) * size_t(height) * 4) {
    storage_.assign(bytes_ + kGuardBytes + 16, 0xA5);
    auto address = reinterpret_cast<uintptr_t>(storage_.data());
    offset_ = (16 - address % 16) % 16;
  }
  void* data() { return storage_.data() + offset_; }
  // B, G, R, A in memory: as 0xAARRGGBB.
  uint32_t at(int x, int y) const {
    uint8_t const* p = storage_.data() + offset_ + (size_t(y) * size_t(width_) + size_t(x)) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  int grey(int x, int y) const { return int((at(x, y) >> 8) & 0xFF); }
  bool guardIntact() const {
    for (size_t i = 0; i < kGuardBytes; ++i) {
      if (storage_[offset_ + bytes_ + i] != 0xA5) return false;
    }
    return true;
  }

 private:
  int width_;
  size_t bytes_;
  size_t offset_ = 0;
  std::vector<uint8_t> storage_;
};

QVString q(std::string const& path) { return QVString(path.c_str()); }

int samplesAt(double seconds) { return int(std::lround(seconds * kRate)); }

class QVFFMpegVideoTest : public ::testing::Test {
 protected:
  // A clip of `seconds` seconds at 10 frames a second, written once per test.
  std::string clip(std::string const& name, ClipSpec spec) {
    std::string path = dir.file(name);
    EXPECT_TRUE(writeClip(path, spec)) << name;
    return path;
  }
  TempDir dir;
};

}  // namespace

TEST(QVFFMpegVideoLoopTest, PositionsWrapIntoTheClip) {
  struct Case {
    double seconds, duration, frame;
    double wantSeconds;
    int wantLoops;
  } const cases[] = {
      {10.0, 30.0, 0.04, 10.0, 0},  // inside the first pass
      {95.0, 30.0, 0.04, 5.0, 3},   // three whole passes before it
      {60.0, 30.0, 0.04, 0.0, 2},   // exactly on a pass boundary
      {29.5, 30.0, 0.04, 0.0, 1},   // the last half second: the next pass's start
      {28.5, 30.0, 0.04, 28.5, 0},  // more than a whole second left
      {29.5, 30.0, 1.0, 0.0, 1},
      {95.0, 0.0, 0.04, 95.0, 0},   // unknown length: never wrapped, never NaN
      {95.0, -1.0, 0.04, 95.0, 0},
      {95.0, std::nan(""), 0.04, 95.0, 0},
  };
  for (Case const& c : cases) {
    QVVideoLoopPosition at = videoLoopPosition(c.seconds, c.duration, c.frame);
    EXPECT_NEAR(at.seconds, c.wantSeconds, 1e-9) << c.seconds << " in " << c.duration;
    EXPECT_EQ(at.loopCount, c.wantLoops) << c.seconds << " in " << c.duration;
  }
}

TEST_F(QVFFMpegVideoTest, CdgInstructionsDrawTheScreen) {
  // Colours as the screen shows them: 4-bit components times 17.
  std::array<std::array<int, 3>, 8> const low{{{0, 0, 0}, {15, 0, 0}, {0, 15, 0}, {0, 0, 15},
                                               {15, 15, 0}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
  std::array<std::array<int, 3>, 8> const high{{{15, 15, 15}, {9, 0, 0}, {0, 9, 0}, {0, 0, 9},
                                                {9, 9, 0}, {2, 2, 2}, {3, 3, 3}, {8, 0, 8}}};
  uint32_t const red = 0xFFFF0000, green = 0xFF00FF00, yellow = 0xFFFFFF00, white = 0xFFFFFFFF;
  uint32_t const c5 = 0xFF112233, c6 = 0xFF445566, c7 = 0xFF778899, c11 = 0xFF000099;
  std::array<uint8_t, 12> const checker{0x2A, 0x15, 0x3F, 0, 0x3F, 0, 0x3F, 0, 0x3F, 0, 0x3F, 0x20};
  std::array<uint8_t, 12> const solid{0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};

  struct Probe {
    int x, y;
    uint32_t colour;
  };
  struct Step {
    char const* what;
    CdgPacket packet;
    std::vector<Probe> probes;
  } const steps[] = {
      {"memory preset", cdg::memoryPreset(1), {{150, 100, red}, {6, 12, red}, {293, 203, red}}},
      // The border is 6 pixels left and right, 12 top and bottom, of the 300x216 screen.
      {"border preset",
       cdg::borderPreset(2),
       {{0, 0, green}, {5, 11, green}, {6, 12, red}, {293, 203, red}, {294, 204, green}, {299, 215, green}}},
      // Tile row 1, column 1 starts at (6, 12); bit 5 is its leftmost pixel.
      {"tile",
       cdg::tile(1, 1, 8, 4, checker),
       {{6, 12, yellow}, {7, 12, white}, {6, 13, white}, {7, 13, yellow}, {11, 23, white}, {6, 23, yellow},
        {12, 12, red}, {6, 24, red}}},
      // XOR with colours 0 and 3 over the whole tile: 4 ^ 3 = 7, 8 ^ 3 = 11.
      {"tile xor", cdg::tile(1, 1, 0, 3, solid, true), {{6, 12, c7}, {7, 12, c11}, {12, 12, red}}},
      {"nothing", cdg::nothing(), {}},  // draws nothing, so gives no picture
      // Scrolls move the whole screen by a tile; a preset fills what comes in, a copy wraps.
      {"scroll left", cdg::scroll(false, 5, 2, 0), {{0, 12, c7}, {6, 12, red}, {294, 12, c5}, {299, 0, c5}}},
      {"scroll right, wrapping", cdg::scroll(true, 5, 1, 0), {{6, 12, c7}, {0, 12, c5}, {299, 12, green}}},
      {"scroll up", cdg::scroll(false, 6, 0, 2), {{6, 0, c7}, {6, 12, red}, {0, 204, c6}, {299, 215, c6}}},
      {"scroll down, wrapping", cdg::scroll(true, 6, 0, 1), {{6, 12, c7}, {6, 0, c6}, {12, 215, green}, {0, 215, c5}}},
  };

  std::vector<CdgPacket> packets{cdg::loadColours(false, low), cdg::loadColours(true, high)};
  for (Step const& s : steps) packets.push_back(s.packet);
  std::string const path = dir.file("song.cdg");
  writeCdg(path, packets);

  QVFFMpegVideo video;
  ASSERT_TRUE(video.openVideoStream(q(path), nullptr, true));
  EXPECT_TRUE(video.isCDG());
  ASSERT_EQ(video.getFrameWidth(), 300);
  ASSERT_EQ(video.getFrameHeight(), 216);
  Picture picture(300, 216);
  double pts = -1;
  // The colour tables draw a frame each (all black); 300 packets a second.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(video.getNextFrame(picture.data(), &pts, -1, kRate, 0, false));
  for (size_t i = 0; i < std::size(steps); ++i) {
    Step const& s = steps[i];
    if (s.probes.empty()) continue;
    ASSERT_TRUE(video.getNextFrame(picture.data(), &pts, -1, kRate, 0, false)) << s.what;
    EXPECT_NEAR(pts, double(i + 2) / 300, 1e-9) << s.what;
    for (Probe const& p : s.probes) {
      EXPECT_EQ(picture.at(p.x, p.y), p.colour) << s.what << " at " << p.x << "," << p.y;
    }
  }
  // The end of the graphics: no wrap, no restart.
  EXPECT_FALSE(video.getNextFrame(picture.data(), &pts, -1, kRate, 0, false));
  EXPECT_EQ(video.getLoopCount(), 0);
  EXPECT_TRUE(picture.guardIntact());
}

TEST_F(QVFFMpegVideoTest, CdgSeeksDecodeForwardAndBackwardJumpsStartOver) {
  // Packet 2 + k draws a solid tile of colour 3 in column k of row 1.
  std::array<std::array<int, 3>, 8> const low{{{0, 0, 0}, {15, 0, 0}, {0, 0, 0}, {0, 0, 15}}};
  std::array<uint8_t, 12> solid;
  solid.fill(0x3F);
  std::vector<CdgPacket> packets{cdg::loadColours(false, low), cdg::memoryPreset(1)};
  for (int k = 0; k < 40; ++k) packets.push_back(cdg::tile(1, 1 + k, 1, 3, solid));
  std::string const path = dir.file("tiles.cdg");
  writeCdg(path, packets);
  auto drawn = [](Picture const& p, int k) { return p.at(6 + 6 * (1 + k) + 2, 15) == 0xFF0000FF; };
  auto packetTime = [](int packet) { return double(packet) / 300; };

  QVFFMpegVideo video;
  ASSERT_TRUE(video.openVideoStream(q(path), nullptr, true));
  Picture picture(300, 216);
  double pts = -1;
  ASSERT_TRUE(video.getNextFrame(picture.data(), &pts, -1, kRate, 0, false));

  // Forward: everything up to the target is drawn on the way, nothing after it.
  ASSERT_TRUE(video.getNextFrame(picture.data(), &pts, samplesAt(packetTime(2 + 30)), kRate, 0, false));
  EXPECT_NEAR(pts, packetTime(2 + 30), 1.5 / 300);
  for (int k = 0; k < 29; ++k) EXPECT_TRUE(drawn(picture, k)) << "tile " << k;
  EXPECT_FALSE(drawn(picture, 35));

  // Backward: the graphics are drawn again from the start, so later tiles are gone.
  ASSERT_TRUE(video.getNextFrame(picture.data(), &pts, samplesAt(packetTime(2 + 10)), kRate, 0, false));
  EXPECT_NEAR(pts, packetTime(2 + 10), 1.5 / 300);
  for (int k = 0; k < 9; ++k) EXPECT_TRUE(drawn(picture, k)) << "tile " << k;
  for (int k = 12; k < 40; ++k) EXPECT_FALSE(drawn(picture, k)) << "tile " << k;
  EXPECT_EQ(video.getLoopCount(), 0);
}

TEST_F(QVFFMpegVideoTest, ClipsDecodeToTheirSizeWithIncreasingTimes) {
  // An odd row length (70 x 4 bytes) that a padded stride would overrun.
  for (char const* container : {"mp4", "matroska"}) {
    SCOPED_TRACE(container);
    ClipSpec spec;
    spec.container = container;
    spec.width = 70;
    spec.height = 46;
    spec.seconds = 2.0;
    std::string const path = clip(std::string("clip.") + (spec.container == "mp4" ? "mp4" : "mkv"), spec);

    QVFFMpegVideo video;
    EXPECT_EQ(video.getFrameWidth(), -1);
    EXPECT_EQ(video.getFrameRate(), 1.0);
    ASSERT_TRUE(video.openVideoStream(q(path), nullptr, false));
    EXPECT_FALSE(video.isCDG());
    EXPECT_EQ(video.getFrameWidth(), 70);
    EXPECT_EQ(video.getFrameHeight(), 46);
    EXPECT_DOUBLE_EQ(video.getFrameRate(), 10.0);
    EXPECT_NEAR(video.getSeconds(), 2.0, 0.1);

    Picture picture(70, 46);
    double previous = -1;
    for (int frame = 0; frame < 20; ++frame) {
      double pts = -1;
      ASSERT_TRUE(video.getNextFrame(picture.data(), &pts, -1, kRate, 0, false)) << frame;
      EXPECT_GT(pts, previous);
      EXPECT_NEAR(pts - video.getFirstFramePts(), frame * 0.1, 1e-6);
      previous = pts;
      EXPECT_NEAR(picture.grey(35, 23), clipGrey(frame / 10), 3) << frame;
      EXPECT_EQ(picture.at(69, 45) >> 24, 0xFFu);
    }
    EXPECT_TRUE(picture.guardIntact());
    EXPECT_EQ(video.getLoopCount(), 0);
  }
}

TEST_F(QVFFMpegVideoTest, TheEndOfAClipStartsItAgainWithTimesGoingOn) {
  ClipSpec spec;
  spec.audio = false;
  spec.seconds = 1.0;
  std::string const path = clip("short.mp4", spec);
  QVFFMpegVideo video;
  ASSERT_TRUE(video.openVideoStream(q(path), nullptr, false));
  ASSERT_NEAR(video.getSeconds(), 1.0, 1e-6);
  Picture picture(64, 48);
  double previous = -1;
  for (int frame = 0; frame < 35; ++frame) {
    double pts = -1;
    ASSERT_TRUE(video.getNextFrame(picture.data(), &pts, -1, kRate, 0, false)) << frame;
    EXPECT_NEAR(pts, frame * 0.1, 1e-6);
    EXPECT_EQ(video.getLoopCount(), frame / 10);
    EXPECT_GT(pts, previous);
    previous = pts;
  }
}

TEST_F(QVFFMpegVideoTest, PositionedSeeksLoopTheClip) {
  ClipSpec spec;
  spec.audio = false;
  spec.seconds = 30.0;
  spec.framesPerSecond = 5;
  spec.width = 32;
  spec.height = 32;
  std::string const path = clip("thirty.mp4", spec);
  double const fd = 0.2;

  QVFFMpegVideo video;
  ASSERT_TRUE(video.openVideoStream(q(path), nullptr, false));
  ASSERT_NEAR(video.getSeconds(), 30.0, 1e-6);
  Picture picture(32, 32);
  double pts = -1;
  // Before the first picture a seek is not honoured.
  ASSERT_TRUE(video.getNextFrame(picture.data(), &pts, samplesAt(95), kRate, 0, false));
  EXPECT_NEAR(pts, 0.0, 1e-6);

  struct Case {
    double seconds;
    int loops;
    double earliest, latest;  // the picture due there is at most one frame early
  } const cases[] = {
      {95.0, 3, 95.0 - fd, 95.0},
      {10.0, 0, 10.0 - fd, 10.0},
      {29.5, 1, 30.0, 30.0},  // the last half second shows the next pass's first picture
      {3.0, 0, 3.0 - fd, 3.0},
      {61.0, 2, 61.0 - fd, 61.0},
  };
  for (Case const& c : cases) {
    ASSERT_TRUE(video.getNextFrame(picture.data(), &pts, samplesAt(c.seconds), kRate, 0, false)) << c.seconds;
    EXPECT_EQ(video.getLoopCount(), c.loops) << c.seconds;
    EXPECT_GE(pts, c.earliest - 1e-6) << c.seconds;
    EXPECT_LE(pts, c.latest + 1e-6) << c.seconds;
    // The picture is the one of its time inside the clip.
    int const second = int(std::floor(pts - c.loops * 30.0 + 1e-6));
    EXPECT_NEAR(picture.grey(16, 16), clipGrey(second), 3) << c.seconds;
    // Decoding goes on forward from there.
    double next = -1;
    ASSERT_TRUE(video.getNextFrame(picture.data(), &next, -1, kRate, 0, false));
    EXPECT_NEAR(next, pts + fd, 1e-6) << c.seconds;
  }
}

TEST_F(QVFFMpegVideoTest, TheSoundsStartTimeShiftsPictureTimes) {
  ClipSpec spec;
  spec.audio = false;
  std::string const path = clip("shift.mp4", spec);
  QVFFMpegVideo video;
  ASSERT_TRUE(video.openVideoStream(q(path), nullptr, false));
  Picture picture(64, 48);
  double pts = -1;
  ASSERT_TRUE(video.getNextFrame(picture.data(), &pts, -1, kRate, 0.25, false));
  EXPECT_NEAR(pts, -0.25, 1e-6);
  EXPECT_NEAR(video.getFirstFramePts(), 0.0, 1e-6);
}

TEST_F(QVFFMpegVideoTest, AVideoThatYieldsNoPictureGivesFalseAfterOneRestart) {
  ClipSpec spec;
  spec.container = "matroska";
  spec.seconds = 1.0;
  spec.videoSeconds = 0;  // a picture stream without a single frame
  std::string const path = clip("empty.mkv", spec);
  QVFFMpegVideo video;
  ASSERT_TRUE(video.openVideoStream(q(path), nullptr, false));
  Picture picture(64, 48);
  double pts = -1;
  EXPECT_FALSE(video.getNextFrame(picture.data(), &pts, -1, kRate, 0, false));
  EXPECT_EQ(video.getLoopCount(), 1);
  EXPECT_FALSE(video.getNextFrame(picture.data(), &pts, -1, kRate, 0, false));
  EXPECT_EQ(video.getLoopCount(), 2);
}

TEST_F(QVFFMpegVideoTest, PicturesOffTheSixteenByteBoundaryGetNothing) {
  ClipSpec spec;
  spec.audio = false;
  std::string const path = clip("aligned.mp4", spec);
  QVFFMpegVideo video;
  ASSERT_TRUE(video.openVideoStream(q(path), nullptr, false));
  std::vector<uint8_t> storage(64 * 48 * 4 + 32, 0x5A);
  uint8_t* aligned = storage.data() + (16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16;
  double pts = -1;
  for (int misalign : {1, 4, 8}) {
    EXPECT_FALSE(video.getNextFrame(aligned + misalign, &pts, -1, kRate, 0, false)) << misalign;
  }
  EXPECT_EQ(storage[100], 0x5A);
  EXPECT_TRUE(video.getNextFrame(aligned, &pts, -1, kRate, 0, false));
  EXPECT_NEAR(pts, 0.0, 1e-6);  // the refused calls used up no picture
}

TEST_F(QVFFMpegVideoTest, FilesWithoutAUsablePictureStreamAreRefusedAndLogged) {
  ClipSpec cover;
  cover.coverOnly = true;
  std::string const coverPath = clip("cover.mp4", cover);
  std::string const soundPath = dir.file("sound.wav");
  ASSERT_TRUE(writeAudioFixture(soundPath, {"wav", "pcm_s16le", 44100, 2, 4410}));
  std::string const notThere = dir.file("missing.mp4");

  struct Case {
    std::string path;
    char const* logged;  // null: refused without a line
  } const cases[] = {
      {coverPath, "error - video stream is actually an attached pic [v]"},
      {soundPath, "error - couldn't find a video stream/decoder [v]"},
      {notThere, nullptr},
      {"http://127.0.0.1:9/clip.mp4", nullptr},  // files only: never the network
  };
  for (Case const& c : cases) {
    LogCapture log(dir);
    QVFFMpegVideo video;
    EXPECT_FALSE(video.openVideoStream(q(c.path), nullptr, false)) << c.path;
    EXPECT_FALSE(video.isOpened());
    EXPECT_EQ(video.getFrameWidth(), -1);
    if (c.logged != nullptr) {
      EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    }
  }
}

TEST_F(QVFFMpegVideoTest, BrokenFilesEndWithoutCrashOrHang) {
  ClipSpec spec;
  spec.container = "matroska";
  std::string const good = clip("good.mkv", spec);
  std::ifstream in(good, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000u);

  std::string noise(20000, '\0');
  srand(7);
  for (char& c : noise) c = char(rand());
  std::string damaged = bytes;
  for (size_t i = bytes.size() / 3; i < bytes.size(); i += 7) damaged[i] = char(damaged[i] ^ 0x5A);

  struct Case {
    char const* name;
    std::string content;
  } const cases[] = {
      {"empty.mp4", ""},
      {"noise.mp4", noise},
      {"truncated.mkv", bytes.substr(0, bytes.size() / 2)},
      {"damaged.mkv", damaged},
      {"noise.cdg", noise.substr(0, 2400)},
  };
  for (Case const& c : cases) {
    std::string const path = dir.file(c.name);
    writeFileText(path, c.content);
    QVFFMpegVideo video;
    if (!video.openVideoStream(q(path), nullptr, std::string(c.name).ends_with("cdg"))) continue;
    int const width = video.getFrameWidth(), height = video.getFrameHeight();
    ASSERT_GT(width, 0) << c.name;
    Picture picture(width, height);
    double pts = -1;
    // Whatever comes out, every call returns and stays inside the picture.
    for (int i = 0; i < 60; ++i) video.getNextFrame(picture.data(), &pts, i == 30 ? samplesAt(0.5) : -1, kRate, 0, false);
    EXPECT_TRUE(picture.guardIntact()) << c.name;
  }
}
