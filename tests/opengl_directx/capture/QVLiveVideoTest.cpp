/*
 * Follows captured pictures and sound from a card to the texture and the audio output. The
 * discovery announces a card, the live video starts capturing on it, and from then on delivered
 * pictures pass through a frame exchange to renderToTexture, while sound is resampled and stored
 * for GetSamples. The fixture tests deliver on their own thread, so each step has finished when
 * the next begins. The last two tests use real threads to check the exchange and the coming and
 * going of cards.
 */
#include "opengl_directx/capture/QVLiveVideo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "opengl_directx/capture/QVCaptureDevice.h"
#include "tests/opengl_directx/capture/FakeCaptureCard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gl/RecordingTexture.h"

namespace {

using Dominance = QVFieldDominance;

// Mode 1 is the one the fixture asks for, 1920 x 1080 interlaced at 59.94; mode 0 serves as the
// fallback.
std::shared_ptr<FakeCaptureCard> makeCard(std::string name, bool converter = false) {
  auto card = std::make_shared<FakeCaptureCard>();
  card->name = std::move(name);
  card->converter = converter;
  card->modes = {captureMode("Hp25", 1920, 1080, 1000, 25000, Dominance::Progressive, "1080p25"),
                 captureMode("Hi59", 1920, 1080, 1001, 30000, Dominance::UpperFieldFirst, "1080i59.94")};
  return card;
}

// An 8-bit 4:2:2 picture of one grey (Y = Cb = Cr = value).
struct YuvPicture {
  // frame.bytes points into this object's own vector, so the picture must outlive its delivery,
  // and a copy would still point at the original's bytes. Two bytes a pixel: 16 x 8 takes 256
  // bytes in rows of 32. The format is only a label and does not change the layout.
  YuvPicture(int w, int h, uint8_t value, uint32_t format = captureFourCC("2vuy"))
      : bytes(static_cast<size_t>(w) * h * 2, value) {
    frame.width = w;
    frame.height = h;
    frame.rowBytes = w * 2;
    frame.pixelFormat = format;
    frame.bytes = bytes.data();
  }
  std::vector<uint8_t> bytes;
  QVCaptureVideoFrame frame;
};

// Interleaved 16-bit stereo, two samples a frame; the packet points into samples and is valid only
// as long as this object.
struct SoundPacket {
  SoundPacket(int frames, int16_t value) : samples(static_cast<size_t>(frames) * 2, value) {
    packet.frameCount = frames;
    packet.bytes = samples.data();
  }
  std::vector<int16_t> samples;
  QVCaptureAudioPacket packet;
};

// live_ owns the discovery and discovery_ only borrows it, so the pointer is good for as long as
// that live_ exists.
class QVLiveVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto discovery = std::make_unique<FakeCaptureDiscovery>();
    discovery_ = discovery.get();
    live_ = std::make_unique<QVLiveVideo>(-1, 1, 1920, 1080, 59.94, true, std::move(discovery));
  }
  FakeCaptureDiscovery* discovery_ = nullptr;
  std::unique_ptr<QVLiveVideo> live_;
};

TEST(QVLiveVideoNoCardTest, WithoutACardThereIsNoPictureAndNoSound) {
  RecordingTexture::install();
  QVLiveVideo live(-1, 1, 1920, 1080, 59.94, true, makeCaptureCardDiscovery());
  live.renderToTexture();
  EXPECT_EQ(live.texture(), nullptr);
  EXPECT_EQ(live.deviceCount(), 0);
  std::vector<float> out(100 * 2, 1.0f);
  // The buffer starts at 1.0, so the zeros expected next must have been written as silence.
  live.GetSamples(out.data(), 100);
  EXPECT_EQ(out, std::vector<float>(200, 0.0f));
}

TEST_F(QVLiveVideoTest, OnlyTheFirstCardCapturesInTheWantedMode) {
  auto first = makeCard("first");
  auto second = makeCard("second");
  LogCapture log;
  discovery_->arrive(first);
  discovery_->arrive(second);
  EXPECT_EQ(live_->deviceCount(), 2);
  EXPECT_TRUE(live_->isCapturing(first.get()));
  EXPECT_FALSE(live_->isCapturing(second.get()));
  // The second card is counted but left alone: not even its inputs are enabled.
  EXPECT_TRUE(second->calls.empty());
  EXPECT_EQ(log.lines("start capturing on device 'first', mode 1='1080i59.94' [blackmagic]"), 1);

  // The test's own shared_ptr keeps the card alive, so its callback and calls can still be
  // examined after the removal.
  discovery_->remove(first.get());
  EXPECT_EQ(live_->deviceCount(), 1);
  EXPECT_FALSE(first->hasCallback());
  EXPECT_EQ(first->calls.back(), "disable audio");
  EXPECT_FALSE(live_->isCapturing(second.get())) << "a waiting card is not started when the first goes";
}

TEST_F(QVLiveVideoTest, NoMatchingModeStartsTheFirstMode) {
  auto card = makeCard("odd");
  // Leaves only 1080p25, which matches neither the rate nor the interlacing asked for, so the
  // start has to use mode 0.
  card->modes.erase(card->modes.begin() + 1);
  LogCapture log;
  discovery_->arrive(card);
  EXPECT_EQ(log.lines("start capturing on device 'odd', mode 0='1080p25' [blackmagic]"), 1);
  EXPECT_TRUE(live_->isCapturing(card.get()));
}

TEST_F(QVLiveVideoTest, SoundIsResampledTo44100AndKeptAllOrNothing) {
  auto card = makeCard("card");
  discovery_->arrive(card);
  YuvPicture picture(16, 8, 128);
  // 1920 * 44100 / 48000 = 1764 frames after resampling, and 16384 / 32768 = 0.5 as a float.
  SoundPacket packet(1920, 16384);  // one 25 fps frame at 48 kHz
  card->deliver(picture.frame, &packet.packet);
  card->deliver(picture.frame, &packet.packet);
  card->deliver(picture.frame, &packet.packet);  // 3 x 1764 frames do not fit 4410: dropped whole

  // Room for the 3528 frames of the first two packets; 0.5 at both ends shows that both were kept.
  std::vector<float> out(1764 * 2 * 2, -1.0f);
  live_->GetSamples(out.data(), 1764 * 2);
  EXPECT_FLOAT_EQ(out.front(), 0.5f);
  EXPECT_FLOAT_EQ(out.back(), 0.5f);
  std::vector<float> more(2, -1.0f);
  // One frame more must be silent. Had the third packet been stored in part, 4410 - 3528 = 882 of
  // its frames would follow here.
  live_->GetSamples(more.data(), 1);
  EXPECT_EQ(more, std::vector<float>(2, 0.0f)) << "1920 frames must become exactly 1764";
}

TEST_F(QVLiveVideoTest, SoundCapturedAt32BitsIsReadAsSuch) {
  auto card = makeCard("card");
  // Must be set before the card arrives, because arrival starts the capture and settles the sample
  // size.
  card->failingAudioBits = {16};
  discovery_->arrive(card);
  // 2^30 / 2^31 = 0.5. Read as 16-bit samples, the same bytes would alternate between 0 and 16384,
  // so the first value would be 0.
  std::vector<int32_t> samples(1920 * 2, 1 << 30);
  QVCaptureAudioPacket packet;
  packet.frameCount = 1920;
  packet.bytes = samples.data();
  YuvPicture picture(16, 8, 128);
  card->deliver(picture.frame, &packet);
  std::vector<float> out(1764 * 2);
  live_->GetSamples(out.data(), 1764);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  // The right channel of the last frame, the end of the 1764 frames that 1920 become.
  EXPECT_FLOAT_EQ(out[1763 * 2 + 1], 0.5f);
}

TEST_F(QVLiveVideoTest, FramesWithoutAnInputSourceAreIgnoredWithTheirSound) {
  auto card = makeCard("card");
  discovery_->arrive(card);
  YuvPicture picture(16, 8, 128);
  picture.frame.noInputSource = true;
  SoundPacket packet(1920, 16384);
  card->deliver(picture.frame, &packet.packet);
  QVLiveFrame frame;
  EXPECT_FALSE(live_->frames().take(frame));
  // A stored packet would give 0.5 here, so a zero shows that the sound was dropped along with its
  // picture.
  std::vector<float> out(2, -1.0f);
  live_->GetSamples(out.data(), 1);
  EXPECT_EQ(out[0], 0.0f);
}

// Pictures above 1920 x 1080 and packets above 48000 frames go through whole, never past a buffer.
TEST_F(QVLiveVideoTest, OversizePicturesAndPacketsAreTakenSafely) {
  for (bool converter : {false, true}) {
    // Replaces the live video and its discovery, so that the card of each pass is the first to
    // arrive and therefore the one that captures.
    SetUp();
    auto card = makeCard(converter ? "converting" : "tables", converter);
    discovery_->arrive(card);
    YuvPicture picture(3840, 2160, 128);
    // 100000 frames would resample to 91875, far more than the 4410 the sound store holds.
    SoundPacket packet(100000, 8192);
    card->deliver(picture.frame, &packet.packet);
    QVLiveFrame frame;
    ASSERT_TRUE(live_->frames().take(frame));
    EXPECT_EQ(frame.width, 3840);
    EXPECT_EQ(frame.height, 2160);
    EXPECT_EQ(frame.bytesPerPixel, converter ? 4 : 3);
    ASSERT_GE(frame.pixels.size(), size_t{3840} * 2160 * frame.bytesPerPixel);
    // The expected byte depends on the path: the converter fills with the source byte, 128, while
    // the tables write B, G, R, so the last byte is a red one, and grey 128 gives red 127.
    size_t const last = size_t{3840} * 2160 * frame.bytesPerPixel - 1;
    EXPECT_EQ(frame.pixels[last], converter ? 128 : 127) << "the last pixel was not converted";

    // A packet of normal size must still get through after the oversize one: 8192 / 32768 = 0.25.
    SoundPacket small(1920, 8192);
    card->deliver(picture.frame, &small.packet);
    std::vector<float> out(1764 * 2);
    live_->GetSamples(out.data(), 1764);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
  }
}

TEST_F(QVLiveVideoTest, FormatsTheTablesDoNotKnowAreSkippedWithOneLogLine) {
  auto card = makeCard("card");
  discovery_->arrive(card);
  LogCapture log;
  YuvPicture picture(16, 8, 128, captureFourCC("v210"));
  card->deliver(picture.frame, nullptr);
  card->deliver(picture.frame, nullptr);
  QVLiveFrame frame;
  EXPECT_FALSE(live_->frames().take(frame));
  // Two frames were delivered, but the message must not be repeated for each.
  EXPECT_EQ(log.lines("are not converted [blackmagic]"), 1);
}

TEST_F(QVLiveVideoTest, TheNewestPictureIsUploadedOnceAndAFailedUploadDropsTheTexture) {
  // Static because a local class cannot use the automatic variables of the function around it.
  static std::atomic<bool> failUploads{false};
  class FailingTexture : public RecordingTexture {
   public:
    using RecordingTexture::RecordingTexture;
    int initWithOrRefreshData(void* data, int w, int h, QVPixelFormat format, int unused) override {
      return failUploads.load() ? 0 : RecordingTexture::initWithOrRefreshData(data, w, h, format, unused);
    }
  };
  // The engine has to be registered and selected before the first renderToTexture, which is where
  // the texture gets made.
  QVTexture::registerEngine(98, [](int dynamic, float scale) -> QVTexture* { return new FailingTexture(dynamic, scale); });
  QVTexture::setRenderEngine(98, nullptr, nullptr);
  auto card = makeCard("card");
  discovery_->arrive(card);
  YuvPicture grey(32, 16, 128);
  // A different width from the grey picture, so the texture's width tells which of the two was
  // uploaded.
  YuvPicture white(64, 16, 235);
  card->deliver(grey.frame, nullptr);
  card->deliver(white.frame, nullptr);
  LogCapture log;
  live_->renderToTexture();
  ASSERT_NE(live_->texture(), nullptr);
  EXPECT_EQ(live_->texture()->getWidth(), 64);
  // The card has no converter, so the tables made the picture, with three bytes a pixel.
  EXPECT_EQ(live_->texture()->pixelFormat, kPixelFormatBGR);
  EXPECT_EQ(live_->texture()->tag, 1);
  EXPECT_EQ(log.lines("texture created tag=1, "), 1);
  // live_ gives up this texture at the failed upload below, so the pointer is not used after that.
  auto* texture = static_cast<RecordingTexture*>(live_->texture());
  live_->renderToTexture();
  EXPECT_EQ(texture->calls.size(), 1u) << "no new picture, no upload";

  failUploads = true;
  // A new picture is needed to reach the failure, as rendering without one uploads nothing.
  card->deliver(grey.frame, nullptr);
  live_->renderToTexture();
  failUploads = false;
  EXPECT_EQ(live_->texture(), nullptr);
  EXPECT_EQ(log.lines("error: RenderToTexture: can not refresh data [blackmagic]"), 1);
  card->deliver(grey.frame, nullptr);
  live_->renderToTexture();
  EXPECT_NE(live_->texture(), nullptr) << "the texture is made again at the next picture";
  QVTexture::registerEngine(98, nullptr);
}

}  // namespace

// The capture thread publishes pictures while the render thread takes them: every picture
// taken is whole (one value throughout, the size it was made with).
TEST(QVLiveFrameExchangeTest, PicturesCrossThreadsWhole) {
  QVLiveFrameExchange exchange;
  std::atomic<bool> done{false};
  std::thread capture([&] {
    for (int i = 1; i <= 400; ++i) {
      // Widths run from 16 to 64 in steps of 8 and double as the fill value, so a picture mixed
      // from two writes, or paired with the wrong size, shows as a byte that differs from its
      // width.
      int const width = 16 + (i % 7) * 8;
      QVLiveFrame& frame = exchange.beginWrite(width, 12, 4);
      // Fills only the picture's own bytes; the buffer may be larger, which is why the reader
      // checks for at least that size.
      std::fill(frame.pixels.begin(), frame.pixels.begin() + width * 12 * 4, static_cast<uint8_t>(width));
      exchange.publish();
    }
    done = true;
  });
  QVLiveFrame taken;
  int takes = 0;
  for (;;) {
    // Read before take, not after: with the other order the last picture could be published
    // between a failed take and the check, and the loop would end without it.
    bool const finished = done.load();
    if (!exchange.take(taken)) {
      if (finished) break;
      continue;
    }
    ++takes;
    size_t const bytes = static_cast<size_t>(taken.width) * taken.height * 4;
    ASSERT_GE(taken.pixels.size(), bytes);
    for (size_t b = 0; b < bytes; ++b) ASSERT_EQ(taken.pixels[b], taken.width) << "torn picture";
  }
  capture.join();
  // Pictures may be replaced before they are taken, so the count can be below 400, but the last
  // one waits until the reader gets it.
  EXPECT_GT(takes, 0);
}

// Cards come and go while the card's thread delivers pictures and sound.
TEST(QVLiveVideoThreadsTest, DeliveriesWhileCardsComeAndGo) {
  RecordingTexture::install();
  auto discovery = std::make_unique<FakeCaptureDiscovery>();
  FakeCaptureDiscovery* cards = discovery.get();
  QVLiveVideo live(-1, 1, 1920, 1080, 59.94, true, std::move(discovery));
  auto card = makeCard("card", true);
  cards->arrive(card);
  std::atomic<bool> stop{false};
  // Keeps delivering right through the removal below; while the card has no callback, deliver does
  // nothing.
  std::thread driver([&] {
    YuvPicture picture(64, 32, 90);
    SoundPacket packet(1920, 100);
    while (!stop.load()) card->deliver(picture.frame, &packet.packet);
  });
  std::thread audio([&] {
    std::vector<float> out(441 * 2);
    while (!stop.load()) live.GetSamples(out.data(), 441);
  });
  // Uploads until a picture came through (or a generous while passed).
  auto upload = [&live] {
    // Makes at least 200 calls even if a picture comes early, so that rendering overlaps the other
    // threads for a while; the deadline ends the loop if no picture ever comes.
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; (i < 200 || live.texture() == nullptr) && std::chrono::steady_clock::now() < until; ++i)
      live.renderToTexture();
    return live.texture() != nullptr;
  };
  EXPECT_TRUE(upload());
  // Clearing the callback and stopping the streams take the card's lock, so the removal waits for
  // a delivery in progress on the driver thread.
  cards->remove(card.get());
  cards->arrive(card);
  EXPECT_TRUE(upload());
  // Both threads use live and the card by reference, so they must be joined before those leave
  // scope.
  stop = true;
  driver.join();
  audio.join();
}
