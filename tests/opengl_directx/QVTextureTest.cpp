/*
 * Checks what the texture base class does without a GL context: its factory, drawing through a
 * recording engine, and its size helpers. The engine choice is static and outlives a test, so
 * tests that depend on it make their own choice first.
 */
#include "opengl_directx/QVTexture.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/QVLogging.h"
#include "tests/support/TempDir.h"
#include "tests/support/gl/RecordingTexture.h"

namespace {

TEST(QVTextureTest, FactoryWithoutAnEngineGivesNothingAndSaysWhy) {
  TempDir dir;
  ASSERT_TRUE(QVLogging::getInstance()->openLogFile(dir.file("log.txt").c_str()));
  for (QVRenderEngineType engine : {0, kRenderEngineNone}) {
    QVTexture::setRenderEngine(engine, nullptr, nullptr);
    EXPECT_EQ(QVTexture::createTexture(0, 1.0f), nullptr);
  }
  // kRenderEngineNone is still set from the loop, so true is the answer when there is no engine.
  EXPECT_TRUE(QVTexture::isReverseRBNeeded());
  QVLogging::getInstance()->closeLogFile();
  std::string const log = readFileText(dir.file("log.txt"));
  EXPECT_NE(log.find("error creating texture: please set the rendering engine first"), std::string::npos);
  EXPECT_NE(log.find("error: please set the rendering engine first"), std::string::npos);
}

TEST(QVTextureTest, RecordingEngineRecordsWhatIsDrawn) {
  RecordingTexture::install();
  std::unique_ptr<QVTexture> texture(QVTexture::createTexture(1, 2.0f));
  auto* recording = dynamic_cast<RecordingTexture*>(texture.get());
  ASSERT_NE(recording, nullptr);
  EXPECT_EQ(recording->dynamic, 1);
  EXPECT_EQ(recording->scale, 2.0f);
  recording->initWithOrRefreshData(nullptr, 30, 20, kPixelFormatBGRA, 0);
  recording->drawRect(0, 10, 30, 10, 5, 6, 1, 1, 1, 0, 0.5f, false);
  // The final false passed to drawRect does not appear in the recorded text.
  EXPECT_EQ(recording->calls, (std::vector<std::string>{"initWithOrRefreshData 0 30 20 1",
                                                        "drawRect 0 10 30 10 5 6 1 1 1 0 0.5"}));
  // Left registered, the recording engine could serve a later test's createTexture.
  QVTexture::registerEngine(0, nullptr);
  QVTexture::setRenderEngine(0, nullptr, nullptr);
}

TEST(QVTextureTest, PowersOfTwoAndBytesPerPixel) {
  struct {
    unsigned value;
    int expected;
  } const powers[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {300, 512}, {512, 512}, {513, 1024}};
  // Powers of two stay as they are (512), others go up to the next (513 to 1024), and 0 stays 0.
  for (auto const& p : powers) EXPECT_EQ(QVTexture::nextPow2(p.value), p.expected) << p.value;
  EXPECT_EQ(QVTexture::getBytesPerPixel(kPixelFormatBGRA), 4);
  EXPECT_EQ(QVTexture::getBytesPerPixel(kPixelFormatBGR), 3);
  EXPECT_EQ(QVTexture::getBytesPerPixel(0), 0);
  EXPECT_EQ(QVTexture::getBytesPerPixel(5), 0);
}

}  // namespace
