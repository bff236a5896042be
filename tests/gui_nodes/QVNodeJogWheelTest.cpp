/*
 * Checks a turntable wheel that turns with the playing position, converts drags into frames to
 * move by, and can show a track's cover under its platter. The drag tests first set the speed
 * through updatePos(), because the same angle is worth more frames on a slower record. The drawing
 * tests apply a new layout, render into a recording skin and compare the draw calls. A cover is
 * written into a real MP3 file and followed from decoding through its upload at the next frame to
 * its removal.
 */
#include "gui_nodes/QVNodeJogWheel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include "tests/gui_nodes/NodeTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"
#include "tests/support/gl/PngFile.h"
#include "tests/tags/AudioFixtures.h"

namespace {

// Filled by a plain function used as handler, so it lives outside the fixture, whose constructor
// clears it for each test.
std::vector<int> movedFrames;
void recordJogMove(int value, int, int, int, int, int, QVDrawNode*) { movedFrames.push_back(value); }

class QVNodeJogWheelTest : public ::testing::Test {
 protected:
  QVNodeJogWheelTest() : wheel(new QVNodeJogWheel(&manager, 1, 0, 0, -1)) {
    movedFrames.clear();
    CQVParameterList list = attributes({{"width", "100"}, {"height", "100"}, {"upx", "300"}, {"upy", "0"}});
    wheel->refreshCoordinates(&list);
    wheel->setHandler(QVJogWheelSlots::kMove, QVNodeHandler(&recordJogMove));
  }

  // A point 40 pixels from the centre at a counter-clockwise angle from the right.
  bool at(int code, double degrees) {
    // The centre of the 100 x 100 wheel is (50, 50). Screen y grows downwards, so the sine is
    // subtracted to make angles run counter-clockwise.
    double const a = degrees * M_PI / 180;
    auto const x = static_cast<float>(50 + 40 * std::cos(a));
    auto const y = static_cast<float>(50 - 40 * std::sin(a));
    return wheel->executeActionInternal(code, 0, x, y, 0, -1, 0, -1, -1, -1, L' ', -1);
  }
  // Presses, moves in a single step and releases, so one drag gives one reported value in these
  // tests.
  void drag(double fromDegrees, double toDegrees) {
    at(kNodeButtonDown, fromDegrees);
    at(kNodeCursorMoves, toDegrees);
    at(kNodeButtonUp, toDegrees);
  }

  QVNodeManager manager;
  QVNodeJogWheel* wheel;
};

TEST_F(QVNodeJogWheelTest, TheAngleIsTheFractionOfTheCurrentTurn) {
  struct Case {
    double seconds;
    int rpm;
    double degrees;
  };
  // 33 stands for 33 1/3: 2.7 s are 1.5 turns, 0.45 s a quarter turn.
  for (Case c : {Case{2.7, 33, 180}, {0.45, 33, 90}, {1.0 / 3.0, 45, 90}, {0, 45, 0}}) {
    // Whole turns drop out: 2.7 s at 33 1/3 is 1.5 turns, and the half that is left gives 180
    // degrees.
    wheel->updatePos(c.seconds, c.rpm);
    EXPECT_NEAR(wheel->getAngle(), c.degrees, 1e-3) << c.seconds << " s at " << c.rpm;
  }
}

TEST_F(QVNodeJogWheelTest, PositionsSnapTheAngleDown) {
  CQVParameterList list = attributes({{"width", "100"}, {"height", "100"}, {"positions", "8"}});
  wheel->refreshCoordinates(&list);
  // Eight positions are 45 degrees apart, so 100 lies between 90 and 135 and goes down to 90.
  wheel->updatePos(100.0 / 360.0 * 60.0 / 45.0, 45);  // 100 degrees
  EXPECT_NEAR(wheel->getAngle(), 90, 1e-6);
}

TEST_F(QVNodeJogWheelTest, ADragSendsTheFramesOfItsTurnAtTheDeckSpeed) {
  // Sets the speed for the drag that follows; the position of 0 plays no part in the result.
  wheel->updatePos(0, 45);
  drag(10, 0);  // 10 degrees clockwise
  wheel->updatePos(0, 33);
  drag(10, 0);
  drag(0, 10);  // counter-clockwise: backwards
  // Ten degrees at 45 rpm last 10 / 360 x 60 / 45 = 0.037 s, or 1633 whole frames at 44100 a
  // second. At 33 1/3 they last 0.05 s, which is 2205. Clockwise is positive.
  EXPECT_EQ(movedFrames, (std::vector<int>{1633, 2205, -2205}));
}

TEST_F(QVNodeJogWheelTest, CrossingTheZeroLineIsASmallStep) {
  wheel->updatePos(0, 45);
  // Going from 5 to 355 is 10 degrees clockwise. Taking the plain difference would make it 350
  // degrees the other way.
  drag(5, 355);
  drag(355, 5);
  EXPECT_EQ(movedFrames, (std::vector<int>{1633, -1633}));
}

TEST_F(QVNodeJogWheelTest, MovesWithoutAHeldButtonAreNotHandled) {
  EXPECT_FALSE(at(kNodeCursorMoves, 30));
  EXPECT_TRUE(movedFrames.empty());
  // A hidden wheel doesn't take the press either.
  wheel->show(0, false);
  EXPECT_FALSE(at(kNodeButtonDown, 30));
}

TEST_F(QVNodeJogWheelTest, WithoutAPictureTheDefaultImageTurnsUnderThePlatter) {
  RecordingSkin skin;
  CQVParameterList list = attributes({{"width", "100"},
                                      {"height", "100"},
                                      {"posx", "5"},
                                      {"posy", "6"},
                                      {"upx", "300"},
                                      {"upy", "0"},
                                      {"defimgx", "400"},
                                      {"defimgy", "0"},
                                      {"showartwork", "yes"},
                                      {"spinartwork", "yes"}});
  wheel->refreshCoordinates(&list);
  // A file that can't be read leaves the wheel without a cover, which is what brings in the
  // default image.
  wheel->setArtworkImage(QVString((testpaths::dataDir() + "/no-such-file.mp3").c_str()));
  EXPECT_FALSE(wheel->isArtworkLoaded());
  wheel->updatePos(0.45, 33);
  wheel->render(0);
  auto const draws = skin.callsOf("drawRect");
  ASSERT_EQ(draws.size(), 2u);
  // The order matters: the default image at x = 400 of the skin comes first, and the platter at x
  // = 300 is drawn over it. Both carry 90 degrees, from 0.45 s at 33 1/3.
  EXPECT_EQ(draws[0], (std::vector<double>{400, 0, 100, 100, 5, 6, 1, 1, 1, 90, 1}));
  EXPECT_EQ(draws[1], (std::vector<double>{300, 0, 100, 100, 5, 6, 1, 1, 1, 90, 1}));
}

// Every texture the engine makes, in order; the recording engine otherwise.
std::vector<RecordingTexture*> madeTextures;

// An MP3 file whose ID3 tag carries a w x h PNG cover.
std::string mp3WithCover(TempDir& dir, int w, int h) {
  std::string const png = dir.file("cover.png");
  EXPECT_TRUE(writePngFile(png, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 200), w, h));
  std::string const path = dir.file("track.mp3");
  fixtures::writeFile(path, fixtures::mp3());
  TagLib::MPEG::File mp3(path.c_str());
  // The tag takes ownership of the frame in addFrame(), so it isn't deleted here.
  auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
  frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  frame->setMimeType("image/png");
  frame->setPicture(fixtures::readFile(png));
  // Passing true creates the ID3v2 tag if the file has none yet.
  mp3.ID3v2Tag(true)->addFrame(frame);
  EXPECT_TRUE(mp3.save());
  return path;
}

TEST_F(QVNodeJogWheelTest, ACoverIsDecodedAtLoadUploadedAtTheNextFrameAndTurnsWithThePlatter) {
  RecordingSkin skin;
  madeTextures.clear();
  // Registered after the skin is built, so whatever the skin made for itself stays out of the
  // list. The lambda captures nothing and reaches the list as a global.
  QVTexture::registerEngine(RecordingTexture::kEngine, [](int dynamic, float scale) -> QVTexture* {
    madeTextures.push_back(new RecordingTexture(dynamic, scale));
    return madeTextures.back();
  });
  TempDir dir;
  CQVParameterList list = attributes({{"width", "100"},
                                      {"height", "100"},
                                      {"posx", "5"},
                                      {"posy", "6"},
                                      {"defimgx", "400"},
                                      {"defimgy", "0"},
                                      {"showartwork", "yes"},
                                      {"spinartwork", "yes"}});
  wheel->refreshCoordinates(&list);
  wheel->setArtworkImage(QVString::fromUtf8(mp3WithCover(dir, 50, 30)));
  ASSERT_TRUE(wheel->isArtworkLoaded());
  EXPECT_TRUE(madeTextures.empty());  // decoded, not yet uploaded
  wheel->updatePos(0.45, 33);
  wheel->render(0);
  ASSERT_EQ(madeTextures.size(), 1u);
  RecordingTexture const& artwork = *madeTextures[0];
  // 50 x 30 raised to 64, then to the next multiple of 4 above.
  EXPECT_EQ(RecordingSkin::callsOf(artwork, "initWithOrRefreshData"),
            (std::vector<std::vector<double>>{{1, 68, 68, kPixelFormatBGRA}}));
  // The whole texture is stretched to the wheel's 100 x 100, and turns by the same 90 degrees as
  // the platter.
  EXPECT_EQ(RecordingSkin::callsOf(artwork, "drawRect"),
            (std::vector<std::vector<double>>{{0, 0, 100, 100, 5, 6, 1, 1, 1, 90, 1}}));
  EXPECT_EQ(skin.callsOf("drawRect").size(), 1u);  // the platter only, no default image
  wheel->render(0);
  EXPECT_EQ(RecordingSkin::callsOf(artwork, "initWithOrRefreshData").size(), 1u);  // uploaded once

  wheel->clearArtworkImage();
  wheel->render(0);
  EXPECT_FALSE(wheel->isArtworkLoaded());
  auto const draws = skin.callsOf("drawRect");
  // The skin's record runs over the whole test: one platter from each of the two frames with the
  // cover, then the default image and the platter. That puts the default image at index 2.
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[2][0], 400);  // the default image again, under the platter
}

TEST(QVNodeJogWheelSizeTest, PicturesAreDecodedAtTheNextMultipleOfFourScaledPixels) {
  struct Case {
    int pixels;
    float scale;
    int target;
  };
  // Sizes below 64 are raised to it, and an exact multiple still moves up, so 100 gives 104 just
  // as 101 does. The scale comes last: 64 becomes 68 and is then doubled to 136, whereas doubling
  // first would lead to 132.
  for (Case c : {Case{64, 1, 68}, {10, 1, 68}, {100, 1, 104}, {101, 1, 104}, {64, 2, 136}}) {
    EXPECT_EQ(QVNodeJogWheel::artworkTargetSize(c.pixels, c.scale), c.target) << c.pixels << " at " << c.scale;
  }
}

}  // namespace
