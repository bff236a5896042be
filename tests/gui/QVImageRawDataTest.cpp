/*
 * Checks how picture files and memory buffers are decoded into raw RGB or RGBA bytes, including
 * frame counts, alpha, swapped colour order and the results for bad input. Pictures are written to
 * a temporary directory by wxImage or the GIF writer, loaded through loadFile, and compared pixel
 * by pixel with Loaded::at. The suite shares one wxInitializer, while each test has its own
 * directory and log, from which the failure messages are read back.
 */
#include "gui/QVImageRawData.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>
#include <zlib.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/QVLogging.h"
#include "tests/support/GifWriter.h"
#include "tests/support/TempDir.h"

namespace {

using RawRgba = std::array<int, 4>;

// What the file form gives, owned.
struct Loaded {
  std::vector<std::unique_ptr<unsigned char[]>> frames;
  // Remembers whether an array came back at all, because loadFile frees the array itself before
  // returning.
  bool framesArray = false;
  int frameCount = 0, width = 0, height = 0;
  bool hasAlpha = false;

  // Supplies alpha 255 for three-byte pixels, so that both layouts compare with the same four
  // values. In a picture 4 wide with alpha, pixel (3, 2) starts at byte (2 * 4 + 3) * 4 = 44.
  RawRgba at(int frame, int x, int y) const {
    int bytes = hasAlpha ? 4 : 3;
    unsigned char const* p = frames[frame].get() + (static_cast<size_t>(y) * width + x) * bytes;
    return {p[0], p[1], p[2], hasAlpha ? p[3] : 255};
  }
};

Loaded loadFile(std::string const& path, bool swapRB = false, bool forceRGBA = false) {
  // Starts as a non-null junk address, so a null afterwards proves that the call itself cleared
  // the pointer on failure.
  unsigned char** frames = reinterpret_cast<unsigned char**>(1);
  Loaded out;
  getImageRawData(path.c_str(), false, forceRGBA, frames, out.frameCount, out.hasAlpha, out.width, out.height,
                  swapRB);
  out.framesArray = frames != nullptr;
  // Each frame is a separate allocation and passes to a unique_ptr here; the array that held the
  // pointers is deleted on its own below.
  for (int i = 0; i < out.frameCount; ++i) out.frames.emplace_back(frames[i]);
  if (frames != nullptr && out.frameCount == 1) { EXPECT_EQ(frames[1], nullptr); }  // the array has 2 entries
  delete[] frames;
  return out;
}

class getImageRawDataTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Created once for the suite, because the image handlers belong to the initialised library and
    // must be there for every test in it.
    init_ = new wxInitializer;
    wxInitAllImageHandlers();
  }
  static void TearDownTestSuite() {
    delete init_;
    init_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(QVLogging::getInstance()->openLogFile(dir.file("log.txt").c_str())); }
  void TearDown() override { QVLogging::getInstance()->closeLogFile(); }

  std::string log() const { return readFileText(dir.file("log.txt")); }

  // A 4 x 3 PNG with alpha: pixel (x, y) = (10 x, 20 y, 200), alpha 50 + 10 x.
  std::string writePng(std::string const& name) const {
    wxImage image(4, 3);
    image.InitAlpha();
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) {
        image.SetRGB(x, y, 10 * x, 20 * y, 200);
        image.SetAlpha(x, y, 50 + 10 * x);
      }
    }
    std::string path = dir.file(name);
    EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
    return path;
  }

  std::string writeJpeg(std::string const& name) const {
    wxImage image(8, 8);
    image.SetRGB(wxRect(0, 0, 8, 8), 200, 40, 40);
    std::string path = dir.file(name);
    EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_JPEG));
    return path;
  }

  std::string writeGif(std::string const& name, GifPicture const& picture) const {
    std::string path = dir.file(name);
    writeFileText(path, encodeGif(picture));
    return path;
  }

  // Frames name their colours by position in this palette: 0 red, 1 blue, 2 magenta, 3 green.
  static GifPicture palettePicture(int width, int height) {
    GifPicture picture;
    picture.width = width;
    picture.height = height;
    picture.palette = {{{255, 0, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 0}}};
    return picture;
  }

  TempDir dir;
  static wxInitializer* init_;
};

wxInitializer* getImageRawDataTest::init_ = nullptr;

// JPEG is lossy, so its colours can only be compared within a tolerance.
void expectNear(RawRgba actual, RawRgba expected, int tolerance) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "byte " << i;
}

}  // namespace

TEST_F(getImageRawDataTest, PngWithAlphaGivesFourBytePixels) {
  Loaded png = loadFile(writePng("a.png"));
  ASSERT_EQ(png.frameCount, 1);
  EXPECT_EQ(png.width, 4);
  EXPECT_EQ(png.height, 3);
  EXPECT_TRUE(png.hasAlpha);
  // From the formula in writePng: 10 * 3, 20 * 2, 200 and 50 + 10 * 3.
  EXPECT_EQ(png.at(0, 3, 2), (RawRgba{30, 40, 200, 80}));

  Loaded swapped = loadFile(writePng("b.png"), true);
  EXPECT_EQ(swapped.at(0, 3, 2), (RawRgba{200, 40, 30, 80}));  // alpha stays where it is
}

TEST_F(getImageRawDataTest, JpegGivesPackedThreeBytePixels) {
  Loaded jpeg = loadFile(writeJpeg("c.jpg"));
  ASSERT_EQ(jpeg.frameCount, 1);
  EXPECT_FALSE(jpeg.hasAlpha);
  EXPECT_EQ(jpeg.width, 8);
  expectNear(jpeg.at(0, 7, 7), RawRgba{200, 40, 40, 255}, 8);  // the last pixel, packed at 3 bytes
  unsigned char const* bytes = jpeg.frames[0].get();
  // Bytes 192 to 255: the pixels fill 8 * 8 * 3 bytes, but the buffer has room for four bytes each
  // and its tail must be zeroed.
  for (int i = 8 * 8 * 3; i < 8 * 8 * 4; ++i) ASSERT_EQ(bytes[i], 0) << i;  // the rest of the 4-byte allocation

  Loaded swapped = loadFile(writeJpeg("d.jpg"), true);
  expectNear(swapped.at(0, 0, 0), RawRgba{40, 40, 200, 255}, 8);
  Loaded forced = loadFile(writeJpeg("e.jpg"), false, true);
  EXPECT_TRUE(forced.hasAlpha);
  expectNear(forced.at(0, 7, 7), RawRgba{200, 40, 40, 255}, 8);
}

TEST_F(getImageRawDataTest, StillGifs) {
  GifPicture opaque = palettePicture(3, 2);
  opaque.frames = {solidGifFrame(0, 0, 3, 2, 1)};
  Loaded plain = loadFile(writeGif("still.gif", opaque));
  ASSERT_EQ(plain.frameCount, 1);
  EXPECT_FALSE(plain.hasAlpha);
  EXPECT_EQ(plain.at(0, 2, 1), (RawRgba{0, 0, 255, 255}));

  GifPicture keyed = opaque;
  // Only the first pixel uses the transparent index, so (0, 0) turns transparent while (1, 0)
  // stays opaque blue.
  keyed.frames[0].indexes[0] = 2;
  keyed.frames[0].transparentIndex = 2;
  Loaded withMask = loadFile(writeGif("keyed.gif", keyed));
  EXPECT_TRUE(withMask.hasAlpha);
  EXPECT_EQ(withMask.at(0, 0, 0)[3], 0);
  EXPECT_EQ(withMask.at(0, 1, 0), (RawRgba{0, 0, 255, 255}));

  // Recognised by content, not by name.
  Loaded misnamed = loadFile(writeGif("still.png", opaque));
  EXPECT_EQ(misnamed.at(0, 0, 0), (RawRgba{0, 0, 255, 255}));
}

TEST_F(getImageRawDataTest, AnimatedGifFramesAreCompositedAtTheAnimationSize) {
  GifPicture animation = palettePicture(8, 6);
  // The patch covers x 2 to 5 and y 3 to 4. The checks below therefore take (5, 4) as its last
  // pixel, and (1, 3) and (6, 4) as the nearest ones outside.
  animation.frames = {solidGifFrame(0, 0, 8, 6, 0), solidGifFrame(2, 3, 4, 2, 1)};  // red, then a blue patch
  Loaded gif = loadFile(writeGif("anim.gif", animation));
  ASSERT_EQ(gif.frameCount, 2);
  EXPECT_EQ(gif.width, 8);
  EXPECT_EQ(gif.height, 6);
  EXPECT_TRUE(gif.hasAlpha);
  EXPECT_EQ(gif.at(0, 3, 3), (RawRgba{255, 0, 0, 255}));
  EXPECT_EQ(gif.at(1, 3, 3), (RawRgba{0, 0, 255, 255}));
  EXPECT_EQ(gif.at(1, 5, 4), (RawRgba{0, 0, 255, 255}));
  EXPECT_EQ(gif.at(1, 1, 3), (RawRgba{255, 0, 0, 255}));  // left of the patch: the first frame shows
  EXPECT_EQ(gif.at(1, 6, 4), (RawRgba{255, 0, 0, 255}));

  // Without any transparency, magenta is the transparent colour of an animation.
  animation.frames[1].indexes[0] = 2;
  Loaded keyed = loadFile(writeGif("magenta.gif", animation));
  ASSERT_EQ(keyed.frameCount, 2);
  EXPECT_EQ(keyed.at(1, 2, 3), (RawRgba{0, 0, 0, 0}));
  EXPECT_EQ(keyed.at(1, 3, 3), (RawRgba{0, 0, 255, 255}));

  // Read as a still picture when the name does not say gif.
  Loaded first = loadFile(writeGif("anim.img", animation));
  EXPECT_EQ(first.frameCount, 1);
  EXPECT_EQ(first.at(0, 3, 3), (RawRgba{255, 0, 0, 255}));
}

TEST_F(getImageRawDataTest, BadFilesGiveNothingAndALogLine) {
  std::string png = readFileText(writePng("good.png"));
  std::string hugePng = png;  // a valid header stating 20000 x 20000 pixels
  // Width and height are big-endian 32-bit numbers at bytes 16 and 20 of a PNG; 0x4E20 is 20000.
  for (int offset : {16, 20}) {
    hugePng[offset] = 0, hugePng[offset + 1] = 0, hugePng[offset + 2] = char(0x4E), hugePng[offset + 3] = 0x20;
  }
  // The checksum covers the 4-byte chunk type and 13 bytes of header data, 17 bytes from offset
  // 12, and is stored big-endian at offset 29. Without a new one the file would be rejected for a
  // bad checksum and the size would go untested.
  uLong crc = crc32(0, reinterpret_cast<Bytef const*>(hugePng.data() + 12), 17);
  for (int i = 0; i < 4; ++i) hugePng[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
  GifPicture outside = palettePicture(6, 5);  // the second frame is placed past the right edge
  // The picture is 6 wide, so a frame starting at x = 41 shares no pixel with it.
  outside.frames = {solidGifFrame(0, 0, 6, 5, 0), solidGifFrame(41, 0, 6, 5, 1)};
  struct Case {
    char const* name;
    std::string content;
  };
  Case const cases[] = {
      {"truncated.png", png.substr(0, png.size() / 2)},
      {"text.png", "just some words\n"},
      {"drawing.png", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect width=\"4\" "
                      "height=\"4\"/></svg>"},
      {"huge.png", hugePng},
      {"empty.gif", ""},
      {"outside.gif", encodeGif(outside)},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    writeFileText(path, c.content);
    Loaded bad = loadFile(path);
    EXPECT_EQ(bad.width, 0);
    EXPECT_EQ(bad.height, 0);
    EXPECT_EQ(bad.frameCount, 0);
    EXPECT_FALSE(bad.framesArray);
    // The log grows over all cases, but each path is unique, so a line from an earlier case cannot
    // satisfy this check.
    EXPECT_NE(log().find("NOT loaded image '" + path + "'"), std::string::npos);
  }
  Loaded missing = loadFile(dir.file("missing.png"));
  EXPECT_EQ(missing.width, 0);
  EXPECT_NE(log().find("NOT loaded image '" + dir.file("missing.png") + "'"), std::string::npos);
}

TEST_F(getImageRawDataTest, MemoryFormRescalesOnlyWithBothSizes) {
  std::string png = readFileText(writePng("m.png"));
  struct Case {
    int newWidth, newHeight, width, height;
  };
  // A single given size is ignored and the picture keeps its 4 x 3; only the last case, with both
  // sizes, changes it.
  for (Case c : {Case{-1, -1, 4, 3}, Case{64, -1, 4, 3}, Case{-1, 9, 4, 3}, Case{8, 6, 8, 6}}) {
    unsigned char* pixels = nullptr;
    bool hasAlpha = false;
    int width = 0, height = 0, byteCount = 0;
    getImageRawData(png.data(), static_cast<int>(png.size()), false, false, pixels, hasAlpha, width, height,
                    byteCount, c.newWidth, c.newHeight, true);
    // Takes ownership before the checks, so a fatal assertion further down cannot leak the buffer.
    std::unique_ptr<unsigned char[]> owned(pixels);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    // Four bytes for each pixel of the resulting size: 48 for 4 x 3 and 192 for 8 x 6.
    EXPECT_EQ(byteCount, c.width * c.height * 4);
    EXPECT_TRUE(hasAlpha);
    ASSERT_NE(pixels, nullptr);
    // Pixel 0 has red 0 and its right neighbour 10, so the bound leaves room for a rescale that
    // blends the two.
    EXPECT_LE(pixels[2], 10);          // red of pixel 0 moved to byte 2
    EXPECT_NEAR(pixels[0], 200, 3);    // blue to byte 0
  }
  // All outputs start with values that a failure must overwrite; zeros here would hide an output
  // left untouched.
  unsigned char* pixels = reinterpret_cast<unsigned char*>(1);
  bool hasAlpha = true;
  int width = 1, height = 1, byteCount = 1;
  getImageRawData("not a picture", 13, false, false, pixels, hasAlpha, width, height, byteCount, -1, -1, false);
  EXPECT_EQ(pixels, nullptr);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(byteCount, 0);
  EXPECT_NE(log().find("NOT loaded image from memory stream"), std::string::npos);
}
