/*
 * Checks how an overlay item gets its pixels, either by rendering its text or by loading the image
 * file its text names. Both ways fill the item's pictures, their size, the alpha flag and the
 * counts that drawing later relies on. The byte order of rendered text depends on the engine set
 * in QVTexture, so the fixture selects OpenGL before each test. The last test covers how the
 * item's text and font name are cut to a limited length.
 */
#include "gui_nodes/video/QVOverlayItemPictures.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "gui_nodes/video/QVOverlayItem.h"
#include "opengl_directx/QVTexture.h"
#include "tests/support/GifWriter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

class QVOverlayItemPicturesTest : public testing::Test {
 protected:
  // Done once for the suite, since wxWidgets keeps its image handlers for the whole process.
  static void SetUpTestSuite() { wxInitAllImageHandlers(); }
  void SetUp() override { QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr); }

  TOverlayItem imageItem(std::string const& path) {
    TOverlayItem item;
    item.type = TOverlayItem::kTypeImage;
    // For an image item the text field holds the path of the file to load.
    item.setText(path);
    return item;
  }
  std::string writeImage(char const* name, int w, int h, wxBitmapType type, bool alpha = false) {
    wxImage image(w, h);
    // Three clearly different channel values, so that swapped red and blue would show up in the
    // byte checks.
    image.SetRGB(wxRect(0, 0, w, h), 10, 200, 30);
    if (alpha) {
      image.InitAlpha();
      image.SetAlpha(w - 1, h - 1, 128);  // an all-opaque alpha channel would not be written
    }
    std::string const path = dir_.file(name);
    EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(path), type));
    return path;
  }

  TempDir dir_;
};

}  // namespace

TEST_F(QVOverlayItemPicturesTest, ATextBecomesAFlatColourWhoseAlphaIsTheTextsBrightness) {
  struct Case {
    QVRenderEngineType engine;
    int firstByte;  // blue first for OpenGL
  };
  // The first byte is blue for OpenGL, 0.2 x 255 = 51, and red for the other engine, 1.0 x 255 =
  // 255. Green stays second in both, and 127.5 is rounded up to 128.
  for (Case const c : {Case{kRenderEngineOpenGL, 51}, Case{kRenderEngineNone, 255}}) {
    QVTexture::setRenderEngine(c.engine, nullptr, nullptr);
    TOverlayItem item;
    item.setText("Hi there");
    item.setFontName("Arial");
    item.fontSize = 40;
    item.red = 1.0f;
    item.green = 0.5f;
    item.blue = 0.2f;
    ASSERT_TRUE(renderTextAndCreateMemoryObject(item));
    ASSERT_EQ(item.pictureCount, 1);
    EXPECT_EQ(item.pictureHasAlpha, 1);
    EXPECT_GT(item.pictureWidth, item.pictureHeight);
    std::vector<uint8_t> const& picture = item.pictures[0];
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(item.pictureWidth) * item.pictureHeight * 4);
    int opaque = 0, partial = 0, clear = 0;
    for (std::size_t i = 0; i < picture.size(); i += 4) {
      // The colour must be the same in clear and partly covered pixels too, since only the alpha
      // carries the shape of the letters. Colour mixed with a background would leave fringes at
      // the edges.
      ASSERT_EQ(picture[i], c.firstByte) << "colour from the item only";
      ASSERT_EQ(picture[i + 1], 128);
      int const a = picture[i + 3];
      (a == 255 ? opaque : a == 0 ? clear : partial) += 1;
    }
    EXPECT_GT(opaque, 0);
    EXPECT_GT(partial, 0) << "anti-aliased edges keep their coverage";
    EXPECT_GT(clear, 0);
  }
}

TEST_F(QVOverlayItemPicturesTest, AnEmptyTextGetsNoPicture) {
  TOverlayItem item;
  item.fontSize = 40;
  EXPECT_FALSE(renderTextAndCreateMemoryObject(item));
  EXPECT_EQ(item.pictureCount, 0);
  EXPECT_EQ(item.textureCount, 0);
}

TEST_F(QVOverlayItemPicturesTest, StillPicturesAreLimitedAndMadeMultiplesOfFour) {
  struct Case {
    char const* name;
    int w, h;
    wxBitmapType type;
    bool alpha;
    int wantW, wantH, wantBytes;
  };
  // An opaque picture of 2000 x 1000 is scaled to a width of 1024 with its ratio kept. 1022 x 766
  // goes down to the multiples of four below, 1020 x 764. The picture with alpha keeps its width
  // of 1200, so the limit of 1024 does not apply to it. A side of 2 becomes 4, as rounding down
  // would leave nothing.
  Case const cases[] = {
      {"wide.png", 2000, 1000, wxBITMAP_TYPE_PNG, false, 1024, 512, 3},
      {"odd.jpg", 1022, 766, wxBITMAP_TYPE_JPEG, false, 1020, 764, 3},
      {"wide-alpha.png", 1200, 600, wxBITMAP_TYPE_PNG, true, 1200, 600, 4},
      {"tiny.png", 2, 2, wxBITMAP_TYPE_PNG, false, 4, 4, 3},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    TOverlayItem item = imageItem(writeImage(c.name, c.w, c.h, c.type, c.alpha));
    ASSERT_TRUE(loadOverlayItemDataFromDisk(item, false));
    EXPECT_EQ(item.pictureWidth, c.wantW);
    EXPECT_EQ(item.pictureHeight, c.wantH);
    EXPECT_EQ(item.pictureHasAlpha, c.wantBytes == 4 ? 1 : 0);
    ASSERT_EQ(item.pictures.size(), 1u);
    EXPECT_EQ(item.pictures[0].size(), static_cast<std::size_t>(c.wantW) * c.wantH * c.wantBytes);
    // The tolerance of 2 is for the JPEG case, whose compression does not keep colours exactly.
    EXPECT_NEAR(item.pictures[0][0], 30, 2) << "blue first";
    EXPECT_NEAR(item.pictures[0][2], 10, 2);
  }
}

TEST_F(QVOverlayItemPicturesTest, AMissingFileIsLoggedAndGivesNothing) {
  LogCapture log;
  TOverlayItem item = imageItem(dir_.file("none.png"));
  EXPECT_FALSE(loadOverlayItemDataFromDisk(item, false));
  EXPECT_EQ(item.textureCount, 0);
  EXPECT_EQ(log.lines("- - - [ERROR offline] NOT loaded image '"), 1);
}

// Frames smaller than the picture, at offsets, over a magenta background without
// transparency: each frame is composited into a whole picture, magenta shows clear.
TEST_F(QVOverlayItemPicturesTest, AGifsFramesAreWholePicturesWithMagentaClear) {
  GifPicture gif;
  gif.width = 8;
  gif.height = 4;
  gif.palette = {{{255, 0, 255}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}}};
  gif.frames.push_back(solidGifFrame(0, 0, 8, 4, 0));  // magenta everywhere
  // Frame i is a 2 x 2 block at x = i % 7, y = 1, red when i is odd and blue when even. The
  // remainder keeps x at 6 or less, so the block fits in the width of 8.
  for (int i = 1; i < 10; ++i) gif.frames.push_back(solidGifFrame(i % 7, 1, 2, 2, i % 2 == 1 ? 1 : 2));
  // The upper-case extension also checks that the file is recognised as a GIF regardless of case.
  std::string const path = dir_.file("anim.GIF");
  std::ofstream(path, std::ios::binary) << encodeGif(gif);
  TOverlayItem item = imageItem(path);
  ASSERT_TRUE(loadOverlayItemDataFromDisk(item, false));
  EXPECT_EQ(item.pictureCount, 10);
  EXPECT_EQ(item.textureCount, 10);
  EXPECT_EQ(item.pictureWidth, 8);
  EXPECT_EQ(item.pictureHeight, 4);
  EXPECT_EQ(item.pictureHasAlpha, 1);
  auto pixel = [&](int frame, int x, int y) {
    std::vector<uint8_t> const& p = item.pictures[static_cast<std::size_t>(frame)];
    EXPECT_EQ(p.size(), 8u * 4 * 4);
    // Rows follow each other without padding, four bytes a pixel: x = 1, y = 1 starts at byte (8 +
    // 1) x 4 = 36.
    std::size_t const at = (static_cast<std::size_t>(y) * 8 + x) * 4;
    return std::vector<int>{p[at], p[at + 1], p[at + 2], p[at + 3]};
  };
  EXPECT_EQ(pixel(0, 3, 2), (std::vector<int>{0, 0, 0, 0})) << "magenta is clear";
  EXPECT_EQ(pixel(1, 1, 1), (std::vector<int>{0, 0, 255, 255})) << "frame 1 (red) at its offset";
  EXPECT_EQ(pixel(1, 0, 0), (std::vector<int>{0, 0, 0, 0}));
  // Frames 1 and 2 overlap at x = 2, where the later blue one wins. At x = 1 only frame 1 has
  // painted, so its red must still be there.
  EXPECT_EQ(pixel(2, 2, 2), (std::vector<int>{255, 0, 0, 255})) << "frame 2 (blue) at its offset";
  EXPECT_EQ(pixel(2, 1, 1), (std::vector<int>{0, 0, 255, 255})) << "frame 1 kept below";
}

TEST(TOverlayItemTest, FixedFieldsAreCutOnACharacterBoundary) {
  TOverlayItem item;
  std::string longText(1022, 'a');
  longText += "\xC3\xA9\xC3\xA9";  // two two-byte characters over the 1023-byte limit
  item.setText(longText);
  // Byte 1023 would be the first half of a two-byte character, so the whole character is dropped
  // and 1022 bytes remain. Cutting at the limit itself would leave invalid UTF-8.
  EXPECT_EQ(item.text.size(), 1023u - 1u);
  EXPECT_EQ(item.text.back(), 'a');
  std::string font(126, 'f');
  font += "\xE2\x82\xAC";  // a three-byte character straddling the limit
  item.setFontName(font);
  EXPECT_EQ(item.fontName, std::string(126, 'f'));
  // A text below the limit keeps its multi-byte character at the end; the cut must not touch it.
  item.setText("short \xE2\x82\xAC");
  EXPECT_EQ(item.text, "short \xE2\x82\xAC");
}
