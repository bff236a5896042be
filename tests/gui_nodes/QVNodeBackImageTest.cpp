/*
 * Checks the image node: which events reach its slots, which region of the skin it draws, and how
 * artwork replaces that region. Artwork arrives as decoded pixels, as an encoded picture or from
 * the cover inside a track's tag, and the next render uploads it to a texture and draws that.
 * Clearing it brings the skin back at the render after. The textures used here record each call as
 * text, so the tests compare strings. The last test sets and clears artwork from a second thread
 * while the test's own thread renders.
 */
#include "gui_nodes/QVNodeBackImage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include "gui_nodes/QVNodeManager.h"
#include "tests/support/TempDir.h"
#include "tests/support/gl/PngFile.h"
#include "tests/tags/AudioFixtures.h"
#include "tests/gui_nodes/ControlTestSupport.h"
#include "tests/gui_nodes/RecordingSlots.h"

namespace {

struct MoveCall {
  int value, x, y, button;
  bool operator==(MoveCall const&) const = default;
};
// Kept at file scope because the handler is a plain function that cannot capture a test's state;
// make() empties it for each new node.
std::vector<MoveCall> moves;
void recordMove(int value, int x, int y, int button, int, int, QVDrawNode*) { moves.push_back({value, x, y, button}); }

// The buffer has four zero-filled bytes per pixel whether or not alpha is claimed, so hasAlpha is
// just a flag here. Casting side first keeps the whole product in size_t.
std::unique_ptr<QVArtworkPixels> pixelsOf(int side, bool alpha) {
  auto pixels = std::make_unique<QVArtworkPixels>();
  pixels->bytes = std::make_unique<unsigned char[]>(static_cast<size_t>(side) * side * 4);
  pixels->width = pixels->height = side;
  pixels->hasAlpha = alpha;
  return pixels;
}

class QVNodeBackImageTest : public ::testing::Test {
 protected:
  // Builds a node from skin attributes, or from a null list when withAttributes is false, as for
  // the root image. The move and double-click handlers are set after recordAllSlots, so that
  // recordMove, which keeps the coordinates, is the one in place for those two slots.
  QVNodeBackImage& make(ControlAttributes attributes, bool withAttributes = true) {
    auto* node = new QVNodeBackImage(&manager, nullptr, 1.0f, 0, 1, 4);
    CQVParameterList list = controlAttributes(attributes);
    node->refreshCoordinates(withAttributes ? &list : nullptr);
    recordAllSlots(*node);
    node->setHandler(QVImageSlots::kMove, &recordMove);
    node->setHandler(QVImageSlots::kDoubleClick, &recordMove);
    moves.clear();
    return *node;
  }
  QVNodeManager manager;
};

TEST_F(QVNodeBackImageTest, EventsGoToTheSlotsEnabledOrNot) {
  for (char const* disabled : {"no", "yes"}) {
    SCOPED_TRACE(disabled);
    QVNodeBackImage& image = make({{"width", "50"}, {"height", "50"}, {"disabled", disabled}});
    EXPECT_TRUE(image.executeAction(kNodeButtonDown, 0, 1, 1, 0, -1, 0, 0, 0, 0, L' ', -1));
    EXPECT_TRUE(image.executeAction(kNodeButtonUp, 0, 1, 1, 0, -1, 0, 0, 0, 0, L' ', -1));
    EXPECT_TRUE(image.executeAction(kNodeButtonDown, 0, 1, 1, 1, -1, 0, 0, 0, 0, L' ', -1));
    EXPECT_TRUE(image.executeAction(kNodeButtonUp, 0, 1, 1, 1, -1, 0, 0, 0, 0, L' ', -1));
    EXPECT_TRUE(image.executeAction(kNodeCursorMoves, 0, 12.9f, 7.4f, 0, -1, 0, 0, 0, 0, L' ', -1));
    EXPECT_TRUE(image.executeAction(kNodeDoubleClick, 0, 3.5f, 40.99f, 0, -1, 0, 0, 0, 0, L' ', -1));
    // Entering is accepted, yet it appears in neither record: no slot is called for it.
    EXPECT_TRUE(image.executeAction(kNodeCursorEnters, 0, 0, 0, 0, -1, 0, 0, 0, 0, L' ', -1));
    // The wheel is not handled, so the event is reported as unused.
    EXPECT_FALSE(image.executeAction(kNodeWheelVertical, 0, 0, 0, 0, -1, 0, 0, 0, 0, L' ', -1));
    EXPECT_EQ(recordedSlotCalls(), (std::vector<RecordedSlotCall>{{QVImageSlots::kLeftDown, -1},
                                                           {QVImageSlots::kLeftUp, -1},
                                                           {QVImageSlots::kRightDown, -1},
                                                           {QVImageSlots::kRightUp, -1}}));
    // Coordinates are cut to whole pixels, not rounded: 12.9 becomes 12 and 40.99 becomes 40. The
    // first value stays -1 in both calls.
    EXPECT_EQ(moves, (std::vector<MoveCall>{{-1, 12, 7, 0}, {-1, 3, 40, 0}}));
  }
}

TEST_F(QVNodeBackImageTest, RootImageDrawsTheSkinFromItsCorner) {
  RecordingSkinTexture skin;
  QVNodeBackImage& root = make({}, false);
  // With no attributes to read them from, the size and the shown flag are set by hand.
  root.width = 800;
  root.height = 600;
  root.shown = 1;
  root.render(0.016);
  EXPECT_FALSE(root.configured);
  // Source and target are the same 800 x 600 rectangle at 0, 0, so the skin is drawn unscaled.
  EXPECT_EQ(skin.calls("drawRectInRect"), std::vector<std::string>{"drawRectInRect 0 0 800 600 0 0 800 600 0 0"});
}

TEST_F(QVNodeBackImageTest, MaskedRegionGoesThroughTheMask) {
  RecordingSkinTexture skin;
  QVNodeBackImage& image = make({{"posx", "5"}, {"posy", "6"}, {"width", "30"}, {"height", "20"}, {"upx", "100"},
                                 {"upy", "0"}, {"maskx", "200"}, {"masky", "0"}});
  image.render(0.016);
  ASSERT_EQ(skin.calls("drawRectInRectWithMask").size(), 1u);
  // Searching backwards from position 0 can match at the start alone, which makes this a prefix
  // test; arguments after the prefix are not compared. The source is 30 x 20 at 100, 0, the place
  // is 5, 6, and 200, 0 is the mask's corner.
  EXPECT_EQ(skin.calls("drawRectInRectWithMask")[0].rfind("drawRectInRectWithMask 100 0 30 20 5 6 1 200 0 0", 0), 0u);
}

TEST_F(QVNodeBackImageTest, ArtworkDecodeSizeIsTheNextStepAboveTheNode) {
  struct Case {
    float side, scale;
    int expected;
  };
  // At scale 1 the result is the next multiple of four strictly above the side: 99 gives 100, but
  // 100 gives 104. The scale is applied to the side: 150 at 2 is 300 and gives 304, and 101 at 1.5
  // is 151.5 and gives 152. Small nodes are decoded larger than they are shown: 10 gives 68, and
  // 20 at scale 2 gives twice that, 136.
  Case const cases[] = {{100, 1, 104}, {150, 2, 304}, {99, 1, 100}, {10, 1, 68}, {20, 2, 136}, {101, 1.5f, 152}};
  for (Case const c : cases) {
    EXPECT_EQ(QVNodeBackImage::artworkDecodeSize(c.side, c.scale), c.expected) << c.side << " at " << c.scale;
  }
}

TEST_F(QVNodeBackImageTest, ArtworkIsUploadedOnceAndDrawnInPlaceOfTheSkin) {
  RecordingSkinTexture skin;
  QVNodeBackImage& image = make({{"posx", "10"}, {"posy", "10"}, {"width", "100"}, {"height", "100"},
                                 {"upx", "0"}, {"upy", "0"}});
  image.setArtworkPixels(pixelsOf(104, false));
  image.render(0.016);
  ASSERT_NE(image.artworkTexture, nullptr);
  // Valid until the artwork is cleared: the render after that leaves artworkTexture null, so this
  // pointer is not used from then on.
  auto* artwork = static_cast<RecordingTexture*>(image.artworkTexture);
  image.render(0.016);
  // Two renders give one upload and two draws. The upload's last number is 2 for pixels without
  // alpha and 1 for those with it, and the 104 x 104 texture is scaled into the node's 100 x 100.
  EXPECT_EQ(artwork->calls, (std::vector<std::string>{"initWithOrRefreshData 1 104 104 2",
                                                      "drawRectInRect 0 0 104 104 10 10 100 100 0 0",
                                                      "drawRectInRect 0 0 104 104 10 10 100 100 0 0"}));
  EXPECT_TRUE(skin.calls("drawRectInRect").empty());
  image.clearArtworkImage();
  image.render(0.016);
  EXPECT_EQ(image.artworkTexture, nullptr);
  EXPECT_EQ(skin.calls("drawRectInRect").size(), 1u) << "the skin region is back";
}

// A track whose tag holds a 30 x 20 PNG cover, shown in a 100 x 100 node at scale 1: the
// cover is decoded at 104 x 104 with its alpha and drawn in place of the skin region; through
// the node's mask when it has one.
TEST_F(QVNodeBackImageTest, EmbeddedCoverIsDecodedAtTheStepSize) {
  TempDir dir;
  std::string const png = dir.file("cover.png");
  ASSERT_TRUE(writePngFile(png, std::vector<uint8_t>(30 * 20 * 4, 200), 30, 20));
  std::string const track = dir.file("track.mp3");
  fixtures::writeFile(track, fixtures::mp3());
  {
    // The block closes the file before the node opens the track.
    TagLib::MPEG::File file(track.c_str());
    // Not deleted here: the tag takes ownership of a frame passed to addFrame.
    auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
    picture->setPicture(fixtures::readFile(png));
    file.ID3v2Tag(true)->addFrame(picture);
    ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
  }
  // A maskx of -1 means no mask; 200 makes the draw go through one. Each round builds its own node
  // and skin record.
  for (char const* mask : {"-1", "200"}) {
    SCOPED_TRACE(mask);
    RecordingSkinTexture skin;
    QVNodeBackImage& image = make({{"posx", "0"}, {"posy", "0"}, {"width", "100"}, {"height", "100"},
                                   {"maskx", mask}, {"masky", "0"}});
    image.setArtworkImage(QVString::fromUtf8(track));
    EXPECT_TRUE(image.hasArtwork);
    image.render(0.016);
    ASSERT_NE(image.artworkTexture, nullptr);
    auto const& calls = static_cast<RecordingTexture*>(image.artworkTexture)->calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "initWithOrRefreshData 1 104 104 1");
    bool const masked = mask[0] != '-';
    EXPECT_EQ(calls[1].rfind(masked ? "drawRectInRectWithMask 0 0 104 104 0 0 1 200 0" : "drawRectInRect 0 0 104 104", 0),
              0u)
        << calls[1];
    image.setArtworkImage(QVString::fromUtf8(png));  // no tag, no cover: the skin shows again
    EXPECT_FALSE(image.hasArtwork);
    image.destroyTexture();
  }
}

TEST_F(QVNodeBackImageTest, UndecodablePictureIsRefused) {
  QVNodeBackImage& image = make({{"width", "100"}, {"height", "100"}});
  char const garbage[] = "not a picture at all";
  EXPECT_FALSE(image.setArtworkFromEncoded(garbage, sizeof garbage));
  EXPECT_FALSE(image.hasArtwork);
}

// Covers set and cleared from one thread while the render thread uploads: every buffer is
// freed exactly once (the leak and use-after-free checkers watch this under the sanitizers).
TEST_F(QVNodeBackImageTest, ArtworkHandOverFromTwoThreads) {
  RecordingSkinTexture skin;
  QVNodeBackImage& image = make({{"width", "16"}, {"height", "16"}});
  std::thread setter([&] {
    // Alpha alternates between rounds, and every seventh round clears straight after setting, so a
    // buffer may be dropped before a render has taken it.
    for (int i = 0; i < 2000; ++i) {
      image.setArtworkPixels(pixelsOf(4, i % 2 == 0));
      if (i % 7 == 0) image.clearArtworkImage();
    }
  });
  for (int i = 0; i < 2000; ++i) image.render(0.001);
  setter.join();
  // After the join no new pixels can arrive. The last round, 1999, does not clear, as 1999 % 7 is
  // 4, so this render takes up whatever is still waiting before the texture is destroyed.
  image.render(0.001);
  image.destroyTexture();
  EXPECT_EQ(image.artworkTexture, nullptr);
}

}  // namespace
