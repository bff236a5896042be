/*
 * Draws through QVTextureOpenGL in a real GL window and judges the result by the pixels read back.
 * The fixture's tests share one 320 x 240 harness; drawOverBlue runs a test's drawing on the
 * render thread over a blue background and returns the window as an image. Textures are mostly
 * built and destroyed inside that callback, where the context is current, so values needed later
 * are copied out first. Tests also check the texture's own fields, GL object names and the log
 * file.
 */
#include <GL/glew.h>

#include "opengl_directx/QVTextureOpenGL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <wx/image.h>

#include "common/QVLogging.h"
#include "gui/QVDrawContext.h"
#include "gui/QVImageRawData.h"
#include "opengl_directx/QVGL2D.h"
#include "opengl_directx/QVGLDeferredDeletes.h"
#include "opengl_directx/QVGLExtensions.h"
#include "tests/opengl_directx/TexturePictures.h"
#include "tests/support/TempDir.h"
#include "tests/support/gl/GuiTestRunner.h"

namespace {

// GoogleTest makes a new fixture object for each test, so each has its own logDir, while the
// static harness lasts for the whole suite.
class QVTextureOpenGLTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a toolkit the harness stays null; SetUp then skips each test before its body can use
    // it.
    if (guiToolkitStarted()) harness = new GlReadbackHarness(320, 240);
  }
  static void TearDownTestSuite() {
    delete harness;
    harness = nullptr;
  }
  void SetUp() override {
    SKIP_WITHOUT_TOOLKIT();
    ASSERT_TRUE(QVLogging::getInstance()->openLogFile(logDir.file("log.txt").c_str()));
  }
  // Runs after a skipped or failed test too. The pixel buffer override outlives a test, so a
  // forced 0 or 1 is put back to -1 before the next one.
  void TearDown() override {
    QVLogging::getInstance()->closeLogFile();
    setPixelBufferPathForTests(-1);
  }
  std::string log() const { return readFileText(logDir.file("log.txt")); }

  // Runs `draw` over a cleared blue window with blending off, then returns the window.
  static RgbaImage drawOverBlue(std::function<void()> const& draw) {
    RgbaImage image;
    // The image is filled on the render thread and returned by this one, so the callback has to be
    // finished when this call returns. An ASSERT failing inside draw leaves only draw: the window
    // is still read back.
    harness->onRenderThread([&] {
      QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
      glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_BLEND);
      glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
      draw();
      image = harness->readBack();
    });
    return image;
  }

  // Needs the context current, since it uploads at once. Nearest-neighbour sampling keeps texels
  // from mixing at a picture's edge. A failed upload fails the test but still returns the texture.
  // The bytes are freed on return, so the pixels must be taken during the call.
  static std::unique_ptr<QVTextureOpenGL> uploaded(std::vector<uint8_t> bytes, int w, int h,
                                                   QVPixelFormat format = kPixelFormatBGRA) {
    auto texture = std::make_unique<QVTextureOpenGL>(0, 1.0f);
    texture->setScallingNone(1);
    EXPECT_EQ(texture->initWithOrRefreshData(bytes.data(), w, h, format, 0), 1);
    return texture;
  }

  static GlReadbackHarness* harness;
  TempDir logDir;
};

GlReadbackHarness* QVTextureOpenGLTest::harness = nullptr;

// Every way a picture reaches a texture; a pure red 4 x 4 must come out red, not blue.
struct RedUpload {
  char const* name;
  std::function<std::unique_ptr<QVTexture>()> makeRedTexture;
};

// The path is forced before construction, as usePixelBuffer is checked directly after it. With 3
// bytes and side 3 a row has 9 bytes, which GL's default unpack alignment of 4 would step over as
// 12.
std::unique_ptr<QVTexture> redTexture(int bytesPerPixel, int pixelBuffers, int side = 4) {
  setPixelBufferPathForTests(pixelBuffers);
  auto texture = std::make_unique<QVTextureOpenGL>(pixelBuffers, 1.0f);
  EXPECT_EQ(texture->usePixelBuffer, pixelBuffers == 1);
  std::vector<uint8_t> bytes = solidPicture(side, side, kRed, bytesPerPixel);
  QVPixelFormat const format = bytesPerPixel == 4 ? kPixelFormatBGRA : kPixelFormatBGR;
  EXPECT_EQ(texture->initWithOrRefreshData(bytes.data(), side, side, format, 0), 1);
  return texture;
}

// Red filled on an offscreen canvas, handed over in the canvas's own byte order, no copy.
std::unique_ptr<QVTexture> redFromCanvas() {
  setPixelBufferPathForTests(-1);
  QVDrawContext canvas(4, 4, 1.0f);
  canvas.setFillColor(1.0f, 0.0f, 0.0f, 1.0f);
  canvas.beginPath();
  canvas.drawFilledRect(-1, -1, 5, 5);  // past the edges: every pixel fully covered
  canvas.fill();
  auto texture = std::make_unique<QVTextureOpenGL>(0, 1.0f);
  // The getter's name says RGBA but the bytes are declared BGRA; were the two at odds, red would
  // come out blue. The canvas is destroyed on return, so the upload must be done with its memory
  // by then.
  EXPECT_EQ(texture->initWithOrRefreshData(canvas.getDataAlwaysInRGBA(false), 4, 4, kPixelFormatBGRA, 0), 1);
  return texture;
}

// Red saved as a PNG file, decoded by our loader with red and blue swapped into texture order.
std::unique_ptr<QVTexture> redFromPngFile(std::string const& path) {
  setPixelBufferPathForTests(-1);
  wxImage::AddHandler(new wxPNGHandler);
  wxImage picture(4, 4);
  picture.SetRGB(wxRect(0, 0, 4, 4), 255, 0, 0);
  EXPECT_TRUE(picture.SaveFile(path, wxBITMAP_TYPE_PNG));
  unsigned char** frames = nullptr;
  int frameCount = 0, width = 0, height = 0;
  bool hasAlpha = false;
  // The caller frees the array and each frame with delete[], once the upload has taken the pixels.
  // hasAlpha is not consulted: the frame is uploaded as 4 bytes per pixel either way.
  getImageRawData(path.c_str(), false, true, frames, frameCount, hasAlpha, width, height, true);
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 4);
  auto texture = std::make_unique<QVTextureOpenGL>(0, 1.0f);
  // If loading failed, the null frame is not uploaded; the size checks above or the colour checks
  // in the test report it.
  if (frames != nullptr && frames[0] != nullptr) {
    EXPECT_EQ(texture->initWithOrRefreshData(frames[0], width, height, kPixelFormatBGRA, 0), 1);
  }
  for (int i = 0; frames != nullptr && i < frameCount; ++i) delete[] frames[i];
  delete[] frames;
  return texture;
}

TEST_F(QVTextureOpenGLTest, PureRedComesOutRedThroughEveryUploadPath) {
  std::string const pngPath = logDir.file("red.png");
  RedUpload const uploads[] = {
      {"4 bytes, pixel buffer", [] { return redTexture(4, 1); }},
      {"4 bytes, direct", [] { return redTexture(4, 0); }},
      {"3 bytes, pixel buffer", [] { return redTexture(3, 1); }},
      {"3 bytes, direct", [] { return redTexture(3, 0); }},
      // Rows of 9 bytes: packed, not padded to 4.
      {"3 bytes, odd width, pixel buffer", [] { return redTexture(3, 1, 3); }},
      {"3 bytes, odd width, direct", [] { return redTexture(3, 0, 3); }},
      {"offscreen canvas", [] { return redFromCanvas(); }},
      {"decoded PNG file", [&] { return redFromPngFile(pngPath); }},
  };
  for (RedUpload const& upload : uploads) {
    SCOPED_TRACE(upload.name);
    RgbaImage const image = drawOverBlue([&] {
      std::unique_ptr<QVTexture> texture = upload.makeRedTexture();
      ASSERT_NE(texture, nullptr);
      // Draws 3 x 3 texels, which both the 4 x 4 and the 3 x 3 pictures have. They cover pixels 10
      // to 12, so 12 is the last red one and 9 is still background.
      texture->drawRect(0, 0, 3, 3, 10, 10, 0, 1, 1, 0, 1, false);
    });
    expectPixelNear(image, 11, 11, kRed);
    expectPixelNear(image, 12, 12, kRed);
    expectPixelNear(image, 9, 9, kBlue);
  }
}

TEST_F(QVTextureOpenGLTest, WithoutPixelBuffersAPowerOfTwoSquareIsDrawnWithFractionalCoordinates) {
  setPixelBufferPathForTests(0);
  // Blue everywhere but a green last column: were the whole 512-wide square drawn, the green
  // column would land near x = 175 instead of at x = 299.
  std::vector<std::vector<Rgba>> rows(200, std::vector<Rgba>(300, kBlue));
  for (auto& row : rows) row[299] = kGreen;
  int allocWidth = 0, allocHeight = 0;
  RgbaImage const image = drawOverBlue([&] {
    auto texture = uploaded(picture(rows), 300, 200);
    allocWidth = texture->allocWidth;
    allocHeight = texture->allocHeight;
    // The picture is mostly blue, so its edges can be seen only against another background.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    texture->drawRect(0, 0, 300, 200, 0, 0, 0, 1, 1, 0, 1, false);
  });
  EXPECT_EQ(allocWidth, 512);
  EXPECT_EQ(allocHeight, 512);
  // The picture fills columns 0 to 299 and rows 0 to 199; column 300 and row 200 are the first
  // outside it.
  expectPixelNear(image, 299, 100, kGreen);
  expectPixelNear(image, 298, 199, kBlue);
  expectPixelNear(image, 300, 100, kBlack);
  expectPixelNear(image, 150, 200, kBlack);
}

// One texture goes through a first allocation, a smaller one in another format, and a refused one.
// The GL queries read whichever texture is bound, hence the bind before them; textureId is read
// afresh in case reallocating changed it.
TEST_F(QVTextureOpenGLTest, NullDataOnlyAllocatesAndAChangeOfSizeOrFormatReallocates) {
  harness->onRenderThread([&] {
    QVTextureOpenGL texture(0, 1.0f);
    EXPECT_EQ(texture.initWithOrRefreshData(nullptr, 64, 32, kPixelFormatBGRA, 0), 1);
    EXPECT_NE(texture.textureId, 0u);
    EXPECT_EQ(texture.getWidth(), 64);
    EXPECT_EQ(texture.allocWidth, 64);
    GLint internalFormat = 0;
    glBindTexture(GL_TEXTURE_2D, texture.textureId);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
    EXPECT_EQ(internalFormat, GL_RGBA8);

    EXPECT_EQ(texture.initWithOrRefreshData(nullptr, 16, 8, kPixelFormatBGR, 0), 1);
    glBindTexture(GL_TEXTURE_2D, texture.textureId);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(internalFormat, GL_RGB8);
    // A format of no known size is refused rather than read past the caller's bytes.
    EXPECT_EQ(texture.initWithOrRefreshData(nullptr, 16, 8, 7, 0), 0);
  });
  EXPECT_NE(log().find("texture upload refused: format 7"), std::string::npos);
}

TEST_F(QVTextureOpenGLTest, RenderTargetRoundTripAndReadBackOfAnotherSize) {
  // 0xab marks bytes not yet written, so the zeros expected in offByOne show that a refused read
  // clears the buffer.
  std::vector<uint8_t> inside(8 * 8 * 4, 0xab);
  std::vector<uint8_t> offByOne(9 * 8 * 4, 0xab);
  // These start at the wrong answers, so a callback cut short by an ASSERT cannot pass.
  bool sameSize = false, otherSize = true;
  GLboolean firstFramebufferStillExists = GL_TRUE;
  RgbaImage const image = drawOverBlue([&] {
    auto red = uploaded(solidPicture(4, 4, kRed), 4, 4);
    QVTextureOpenGL target(0, 1.0f);
    ASSERT_EQ(target.initDrawToTexture(8, 8, kPixelFormatBGRA), 1);
    GLuint const firstFramebuffer = target.framebuffer;
    // A second call at the same size must delete the first framebuffer rather than leak it.
    ASSERT_EQ(target.initDrawToTexture(8, 8, kPixelFormatBGRA), 1);
    firstFramebufferStillExists = glIsFramebuffer(firstFramebuffer);

    // Drawing goes to the target until drawToTexture(0). Its untouched pixels are expected black,
    // so the clear colour must no longer be drawOverBlue's blue when glClear runs.
    target.drawToTexture(1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    glEnable2D(1, 8, 8, 1.0f);
    // Covers columns 2 to 5 and top-down rows 0 to 3 of the target.
    red->drawRect(0, 0, 4, 4, 2, 0, 0, 1, 1, 0, 1, false);
    // Both reads come before drawToTexture(0) switches away from the target; the second asks for 9
    // x 8 of an 8 x 8 target and must be refused.
    sameSize = target.getContentToBuffer(inside.data(), 8, 8);
    otherSize = target.getContentToBuffer(offByOne.data(), 9, 8);
    glDisable2D();
    target.drawToTexture(0);

    // The target's rows are the framebuffer's, bottom-up: drawn flipped in the top-down
    // projection, what went in comes out upright.
    glEnable2D(1, harness->width(), harness->height(), 1.0f);
    target.setScallingNone(1);
    // The red lands on window columns 102 to 105 and rows 100 to 103.
    target.drawRectInRect(0, 0, 8, 8, 100, 100, 8, 8, 0, false, true);
    glDisable2D();
  });
  EXPECT_FALSE(firstFramebufferStillExists);
  ASSERT_TRUE(sameSize);
  // Gives four bytes in the order red, green, blue, alpha; pixel(3, 6) starts at byte (6 * 8 + 3)
  // * 4 = 204. The ASSERT above comes first, as the bytes mean nothing after a failed read.
  auto pixel = [&](int x, int row) { return std::vector<int>(&inside[(row * 8 + x) * 4], &inside[(row * 8 + x) * 4 + 4]); };
  // Framebuffer rows are bottom-up: top-down rows 0..3 are rows 4..7 here.
  EXPECT_EQ(pixel(3, 6), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(0, 6), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(3, 1), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_FALSE(otherSize);
  EXPECT_EQ(offByOne, std::vector<uint8_t>(offByOne.size(), 0));
  EXPECT_NE(log().find("failed: glReadPixels size differs from requested size"), std::string::npos);
  expectPixelNear(image, 103, 101, kRed);
  expectPixelNear(image, 100, 101, kBlack);
  expectPixelNear(image, 103, 106, kBlack);
}

TEST_F(QVTextureOpenGLTest, FlipMirrorsVertically) {
  // Top row red, bottom row green, stretched to 20 x 20.
  std::vector<uint8_t> const bytes = picture({{kRed, kRed}, {kGreen, kGreen}});
  struct Case {
    bool flip;
    Rgba top, bottom;
  } const cases[] = {{false, kRed, kGreen}, {true, kGreen, kRed}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.flip ? "flipped" : "upright");
    RgbaImage const image = drawOverBlue([&] {
      auto texture = uploaded(bytes, 2, 2);
      // Each source row is stretched over 10 window rows, so row 2 shows the first and row 17 the
      // second.
      texture->drawRectInRect(0, 0, 2, 2, 0, 0, 20, 20, 0, false, c.flip);
    });
    expectPixelNear(image, 10, 2, c.top);
    expectPixelNear(image, 10, 17, c.bottom);
  }
}

TEST_F(QVTextureOpenGLTest, RotationAndScaleActAboutTheCentreOfTheDestination) {
  // An 8 x 2 red bar placed at (20, 20): its centre is (24, 21).
  struct Case {
    char const* name;
    float angle, scaleX, scaleY;
    int redX, redY;    // covered only when turned or scaled about the centre
    int blueX, blueY;  // covered by the unturned, unscaled bar, uncovered now
  } const cases[] = {
      {"quarter turn", 90, 1, 1, 24, 18, 21, 21},
      {"twice as wide", 0, 2, 1, 17, 21, -1, -1},
      {"half as wide", 0, 0.5f, 1, 24, 21, 21, 21},
      {"three times as tall", 0, 1, 3, 24, 18, -1, -1},
  };
  // The quarter turn leaves columns 23 to 24 and rows 17 to 24. Double width gives columns 16 to
  // 31; grown from its left edge the bar would start at 20 and miss 17. Half width leaves columns
  // 22 to 25, and triple height gives rows 18 to 23.
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    RgbaImage const image = drawOverBlue([&] {
      auto bar = uploaded(solidPicture(8, 2, kRed), 8, 2);
      bar->drawRect(0, 0, 8, 2, 20, 20, 0, c.scaleX, c.scaleY, c.angle, 1, false);
    });
    expectPixelNear(image, c.redX, c.redY, kRed);
    // -1 marks the cases where the bar only grows and so uncovers no pixel.
    if (c.blueX >= 0) expectPixelNear(image, c.blueX, c.blueY, kBlue);
  }
}

TEST_F(QVTextureOpenGLTest, BlendModesOverAKnownBackground) {
  // Half-transparent red over blue, straight and premultiplied.
  struct Case {
    int mode;
    Rgba expected;
  } const cases[] = {
      {0, {255, 0, 0, -1}},    // blending left off: the picture replaces the background
      {1, {128, 0, 127, -1}},  // source alpha
      {2, {255, 0, 127, -1}},  // premultiplied: one, one minus source alpha
  };
  // Both blends get the same bytes. Alpha 128 is 0.502, so blue keeps 255 * 0.498 = 127 either
  // way; source alpha scales red to 128, while the premultiplied mode adds it in full.
  for (Case const& c : cases) {
    SCOPED_TRACE(c.mode);
    RgbaImage const image = drawOverBlue([&] {
      auto texture = uploaded(solidPicture(4, 4, {255, 0, 0, 128}), 4, 4);
      texture->drawRect(0, 0, 4, 4, 0, 0, c.mode, 1, 1, 0, 1, false);
    });
    expectPixelNear(image, 1, 1, c.expected);
  }
}

// The expected values take the smaller of a mask's mean colour and its alpha, and with two masks
// the smaller result. For {255, 0, 0, 255} the mean is 85, giving red 85 and blue 255 - 85 = 170;
// white with alpha 64 gives 64 and 191.
TEST_F(QVTextureOpenGLTest, MasksKeepRemoveAndTheDarkerWins) {
  struct Case {
    char const* name;
    bool hasMask1;
    Rgba mask1;
    bool hasMask2;
    Rgba mask2;
    Rgba expected;  // red picture over blue
  } const cases[] = {
      {"white keeps", true, kWhite, false, {}, kRed},
      {"black removes", true, kBlack, false, {}, kBlue},
      {"transparent removes", true, {255, 255, 255, 0}, false, {}, kBlue},
      {"mean of the mask's colour", true, {255, 0, 0, 255}, false, {}, {85, 0, 170, -1}},
      {"mask alpha below the mean", true, {255, 255, 255, 64}, false, {}, {64, 0, 191, -1}},
      {"darker second mask wins", true, kWhite, true, {128, 128, 128, 255}, {128, 0, 127, -1}},
      {"darker first mask wins", true, {128, 128, 128, 255}, true, kWhite, {128, 0, 127, -1}},
      {"second mask alone draws unmasked", false, {}, true, kBlack, kRed},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    RgbaImage const image = drawOverBlue([&] {
      auto texture = uploaded(solidPicture(4, 4, kRed), 4, 4);
      auto mask1 = uploaded(solidPicture(8, 8, c.mask1), 8, 8);
      // Both masks are uploaded in every case but passed only where the case has them. Each is one
      // colour throughout, so which of its texels meets a picture pixel makes no difference.
      auto mask2 = uploaded(solidPicture(8, 8, c.mask2), 8, 8);
      texture->drawRectInRectWithMask(0, 0, 4, 4, 0, 0, c.hasMask1 ? mask1.get() : nullptr, 2, 2,
                                      c.hasMask2 ? mask2.get() : nullptr, 0, 0, 1, 1, 0);
    });
    expectPixelNear(image, 1, 1, c.expected, 3);
  }
}

// Built ahead of the first masked draw (in a pass before the tick), the programs leave the
// program in use as it was, and mask as those built at the draw do.
TEST_F(QVTextureOpenGLTest, MaskingProgramsBuiltAheadLeaveTheProgramInUseAndMask) {
  GLint inUse = -1;
  RgbaImage const image = drawOverBlue([&] {
    // An earlier masked draw may already have built the programs; forgetting them makes the next
    // call build them.
    QVTextureOpenGL::forgetMaskingPrograms();
    glUseProgram(0);
    QVTextureOpenGL::prepareMaskingPrograms();
    glGetIntegerv(GL_CURRENT_PROGRAM, &inUse);
    auto texture = uploaded(solidPicture(4, 4, kRed), 4, 4);
    auto mask1 = uploaded(solidPicture(8, 8, kWhite), 8, 8);
    auto mask2 = uploaded(solidPicture(8, 8, {128, 128, 128, 255}), 8, 8);
    texture->drawRectInRectWithMask(0, 0, 4, 4, 0, 0, mask1.get(), 2, 2, mask2.get(), 0, 0, 1, 1, 0);
  });
  EXPECT_EQ(inUse, 0);
  expectPixelNear(image, 1, 1, {128, 0, 127, -1}, 3);
}

// Two texels stretch over 40 columns, so nearest sampling changes colour sharply between 19 and
// 20. Smooth sampling blends between texel centres at 10 and 30: the middle of pixel 19 is (19.5 -
// 10) / 20 = 0.475 of the way, about 134 red and 121 green.
TEST_F(QVTextureOpenGLTest, ScalingNoneMagnifiesWithNearestNeighbour) {
  std::vector<uint8_t> const bytes = picture({{kRed, kGreen}});
  for (int nearest : {1, 0}) {
    SCOPED_TRACE(nearest);
    RgbaImage const image = drawOverBlue([&] {
      auto texture = uploaded(bytes, 2, 1);
      texture->setScallingNone(nearest);
      texture->drawRectInRect(0, 0, 2, 1, 0, 0, 40, 20, 0, false, false);
    });
    if (nearest) {
      expectPixelNear(image, 19, 10, kRed, 0);
      expectPixelNear(image, 20, 10, kGreen, 0);
    } else {
      Rgba const mixed = image.at(19, 10);
      EXPECT_LT(mixed.r, 250);
      EXPECT_GT(mixed.g, 5);
    }
  }
}

// applyPixelShader only keeps the source and marks it pending; program stays 0 until drawFull
// builds it and clears the mark. The picture is red, so green at the centre can come only from the
// shader.
TEST_F(QVTextureOpenGLTest, PixelShaderIsBuiltAtTheFirstDrawFull) {
  char const* const greenShader = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
  unsigned programBefore = 1, programAfter = 0;
  RgbaImage const image = drawOverBlue([&] {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMultPerspective(45.0, double(harness->width()) / harness->height(), 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    auto texture = uploaded(solidPicture(4, 4, kRed), 4, 4);
    EXPECT_EQ(texture->applyPixelShader(greenShader, nullptr), 1);
    programBefore = texture->program;
    texture->drawFull(0, 0, 1, 1, 0, 1, 0, true);
    programAfter = texture->program;
    EXPECT_EQ(texture->pixelShaderPending, 0);
  });
  EXPECT_EQ(programBefore, 0u);
  EXPECT_NE(programAfter, 0u);
  expectPixelNear(image, 160, 120, kGreen);
}

// As the shader is built at the draw, that is where the error surfaces. The log must hold the
// source beside the message, and the picture must appear in its own red.
TEST_F(QVTextureOpenGLTest, ABrokenPixelShaderIsLoggedAndDrawingGoesOn) {
  RgbaImage const image = drawOverBlue([&] {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMultPerspective(45.0, double(harness->width()) / harness->height(), 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    auto texture = uploaded(solidPicture(4, 4, kRed), 4, 4);
    texture->applyPixelShader("void main() { this is not GLSL }", nullptr);
    texture->drawFull(0, 0, 1, 1, 0, 1, 0, true);
  });
  std::string const text = log();
  EXPECT_NE(text.find("shaderCompileFromSource(): Unable to compile:"), std::string::npos);
  EXPECT_NE(text.find("SOURCE:\nvoid main() { this is not GLSL }"), std::string::npos);
  expectPixelNear(image, 160, 120, kRed);
}

// The limit includes the terminating zero: 1024 characters are refused, 1023 are kept whole. The
// refused call comes first, so that pixelShaderPending can be seen to stay 0.
TEST_F(QVTextureOpenGLTest, APixelShaderSourceThatDoesNotFitIsRefused) {
  QVTextureOpenGL texture(0, 1.0f);  // no GL call before a draw
  std::string const fits(QVTextureOpenGL::kPixelShaderSourceBytes - 1, ' ');
  std::string const tooLong(QVTextureOpenGL::kPixelShaderSourceBytes, ' ');
  EXPECT_EQ(texture.applyPixelShader(tooLong.c_str(), nullptr), 0);
  EXPECT_EQ(texture.pixelShaderPending, 0);
  EXPECT_NE(log().find("pixel shader source of 1024 bytes refused"), std::string::npos);
  EXPECT_EQ(texture.applyPixelShader(fits.c_str(), nullptr), 1);
  EXPECT_EQ(texture.pixelShaderPending, 1);
  EXPECT_EQ(std::strlen(texture.pixelShaderSource), fits.size());
}

}  // namespace

TEST_F(QVTextureOpenGLTest, DeletedWithoutAContextItsObjectsWaitForTheRenderThread) {
  for (int pixelBuffers : {0, 1}) {
    // Declared outside the callback so that the texture survives it and can be destroyed on the
    // main thread.
    std::unique_ptr<QVTexture> texture;
    GLuint textureId = 0;
    GLuint pixelBuffer = 0;
    harness->onRenderThread([&] {
      QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
      texture = redTexture(4, pixelBuffers);
      auto const* gl = static_cast<QVTextureOpenGL const*>(texture.get());
      textureId = gl->textureId;
      pixelBuffer = gl->pixelBuffer;
    });
    setPixelBufferPathForTests(-1);
    ASSERT_NE(textureId, 0u);
    ASSERT_EQ(pixelBuffer != 0, pixelBuffers == 1);

    // The main thread has no context: the objects must neither be deleted here nor lost.
    texture.reset();
    // With the pixel buffer path the texture owns two GL objects, otherwise one. The count is
    // exact, so nothing else may be waiting in the queue.
    EXPECT_EQ(QVGLDeferredDeletes::queuedCount(), pixelBuffers == 1 ? 2u : 1u);

    bool textureStillThere = true;
    bool bufferStillThere = true;
    // Taking the context must empty the queue before the callback runs, so GL no longer knows
    // either name.
    harness->onRenderThread([&] {
      textureStillThere = glIsTexture(textureId) == GL_TRUE;
      bufferStillThere = pixelBuffer != 0 && glIsBuffer(pixelBuffer) == GL_TRUE;
    });
    EXPECT_FALSE(textureStillThere) << "deleted when the render thread next took its context";
    EXPECT_FALSE(bufferStillThere);
    EXPECT_EQ(QVGLDeferredDeletes::queuedCount(), 0u);
  }
}

namespace {

// The masked draw's program belongs to the share group it was built in. A window whose
// contexts all went (a closed skin window, a test's harness) takes its group with it; the next
// window's masked draws build their own program rather than use a name of the old group.
TEST(QVTextureShareGroupTest, AMaskedDrawInALaterShareGroupMasksAsTheFirstDid) {
  SKIP_WITHOUT_TOOLKIT();
  for (int group = 0; group < 2; ++group) {
    SCOPED_TRACE(group);
    // Destroyed at the end of each round, so the second window cannot share with the first.
    GlReadbackHarness window(64, 64);
    RgbaImage image;
    window.onRenderThread([&] {
      QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
      glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_BLEND);
      auto texture = std::make_unique<QVTextureOpenGL>(0, 1.0f);
      std::vector<uint8_t> red = solidPicture(4, 4, kRed);
      std::vector<uint8_t> grey = solidPicture(8, 8, {128, 128, 128, 255});
      texture->initWithOrRefreshData(red.data(), 4, 4, kPixelFormatBGRA, 0);
      auto mask = std::make_unique<QVTextureOpenGL>(0, 1.0f);
      mask->initWithOrRefreshData(grey.data(), 8, 8, kPixelFormatBGRA, 0);
      texture->drawRectInRectWithMask(0, 0, 4, 4, 0, 0, mask.get(), 2, 2, nullptr, 0, 0, 1, 1, 0);
      image = window.readBack();
      // The engine choice is static and would otherwise outlast this window.
      QVTexture::setRenderEngine(0, nullptr, nullptr);
    });
    expectPixelNear(image, 1, 1, {128, 0, 127, -1}, 3);
  }
}

}  // namespace
