#include "codecs/QVDecoderVideo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "GeneratedAudio.h"
#include "DecodeTestSupport.h"
#include "VideoFixtures.h"
#include "codecs/QVMasterCodec.h"
#include "tests/support/TempDir.h"

using namespace videofixtures;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kOpened = QVDecoderVideo::kHandshakeOpened;
constexpr uint32_t kClosed = QVDecoderVideo::kHandshakeClosed;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QVCodecBase::OpenStruct request(std::string const& path) {
  QVCodecBase::OpenStruct r;
  r.path = QVString(path.c_str());
  r.format = TDSPAudioFormat{44100, 2, 32, 32, 0, 0};
  return r;
}

// Stands in for the render thread: after `delayMs` it clears whatever the decoder handed over.
class RenderStandIn {
 public:
  RenderStandIn(QVDecoderVideo& decoder, int delayMs) : decoder_(decoder), delayMs_(delayMs) {
    decoder_.noteRenderPass();  // it has been drawing before the test goes on
    thread_ = std::thread([this] { run(); });
  }
  ~RenderStandIn() {
    stop_ = true;
    thread_.join();
  }
  // Set when, while a close was pending, another player could take ReadSession().
  std::atomic<bool> sessionFreeDuringClose{false};
  std::atomic<int> cleared{0};

 private:
  void run() {
    while (!stop_) {
      decoder_.noteRenderPass();  // a render side that draws
      uint32_t word = decoder_.renderHandshake.load();
      if (word == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (word & kClosed) {
        QVExclusiveLock lock(ReadSession());
        sessionFreeDuringClose = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
      // Counted before the word clears: whoever sees the word cleared sees the count too.
      ++cleared;
      decoder_.renderHandshake.store(0);
    }
  }
  QVDecoderVideo& decoder_;
  int delayMs_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class QVDecoderVideoTest : public ::testing::Test {
 protected:
  std::string clip(std::string const& name, ClipSpec spec) {
    std::string path = dir.file(name);
    EXPECT_TRUE(writeClip(path, spec)) << name;
    return path;
  }
  std::string sound(std::string const& name, char const* muxer, char const* encoder, int rate) {
    std::string path = dir.file(name);
    EXPECT_TRUE(writeAudioFixture(path, {muxer, encoder, rate, 2, rate / 2})) << name;
    return path;
  }
  std::string karaokeGraphics(std::string const& name) {
    std::string path = dir.file(name);
    std::vector<CdgPacket> packets(600, cdg::nothing());  // two seconds
    packets[0] = cdg::memoryPreset(3);
    writeCdg(path, packets);
    return path;
  }
  // The codec at the front of a master codec, as a deck holds it.
  static QVDecoderVideo* videoCodec(QVMasterCodec& master) { return dynamic_cast<QVDecoderVideo*>(master.getCodec(0)); }

  TempDir dir;
};

}  // namespace

TEST(QVDecoderVideoNamesTest, TakesTheVideoContainersAndCdgOnly) {
  for (char const* name : {"a.avi", "a.asf", "a.flv", "a.mkv", "a.mpg", "a.mpe", "a.mpeg", "a.divx", "a.mov", "a.m4v",
                           "a.mp4", "a.wmv", "a.cdg", "A.MP4", "Song.CDG", "noDotmkv"}) {
    EXPECT_TRUE(QVDecoderVideo::acceptsPath(QVString(name))) << name;
  }
  for (char const* name : {"a.mp3", "a.wav", "a.flac", "a.m4a", "a.mp4.txt", "a.ogg", "mp4/", ""}) {
    EXPECT_FALSE(QVDecoderVideo::acceptsPath(QVString(name))) << name;
  }
}

TEST_F(QVDecoderVideoTest, OtherNamesAreRefusedWithoutALogLine) {
  std::string const song = sound("song.mp3", "mp3", "libmp3lame", 44100);
  QVDecoderVideo decoder(-1);
  LogCapture log(dir);
  auto r = request(song);
  EXPECT_FALSE(decoder.open(&r));
  EXPECT_EQ(log.text(), "");
  EXPECT_TRUE(r.videoPath.isEmpty());
  // An accepted name that does not open is worth a line.
  auto missing = request(dir.file("missing.mp4"));
  EXPECT_FALSE(decoder.open(&missing));
  EXPECT_EQ(log.count("error - OpenVideoStream"), 1);
}

TEST_F(QVDecoderVideoTest, AVideoDeliversItsSoundAndPictures) {
  for (char const* container : {"mp4", "matroska"}) {
    SCOPED_TRACE(container);
    ClipSpec spec;
    spec.container = container;
    std::string const path = clip(std::string("clip.") + (spec.container == "mp4" ? "mp4" : "mkv"), spec);
    QVDecoderVideo decoder(-1);
    auto r = request(path);
    ASSERT_TRUE(decoder.open(&r));
    EXPECT_STREQ(decoder.getCodecName(), "ffmpeg-video");
    EXPECT_FALSE(decoder.isSilentAudio());
    EXPECT_FALSE(decoder.IsCDG());
    EXPECT_EQ(r.videoPath.toStdString(), path);
    EXPECT_EQ(r.format.sampleRate, 44100);
    EXPECT_EQ(r.format.channels, 2);
    EXPECT_EQ(r.format.bitsPerSample, 16);
    EXPECT_NEAR(r.format.frames, 2 * 44100, 2048);
    EXPECT_EQ(decoder.GetSampleRate(), 44100);

    std::vector<int16_t> samples(4410 * 2);
    EXPECT_EQ(decoder.getSamples(reinterpret_cast<char*>(samples.data()), 4410, 0), 4410);
    // The sound is there at its level (a container may keep the encoder's lead-in, so the
    // samples are not compared one by one).
    std::vector<int16_t> expected = fixtureSamples16(2, 4410, 44100);
    std::vector<int16_t> silence(expected.size(), 0);
    double const level = relativeRmsError(silence.data(), samples.data() + 4000, 4000);
    double const wanted = relativeRmsError(silence.data(), expected.data() + 4000, 4000);
    EXPECT_NEAR(level, wanted, wanted * 0.25);

    ASSERT_EQ(decoder.GetFrameWidth(), 64);
    ASSERT_EQ(decoder.GetFrameHeight(), 48);
    EXPECT_DOUBLE_EQ(decoder.GetFrameRate(), 10.0);
    alignas(16) static uint8_t picture[64 * 48 * 4];
    double pts = -1;
    ASSERT_TRUE(decoder.GetNextFrame(picture, &pts, -1));
    ASSERT_TRUE(decoder.GetNextFrame(picture, &pts, -1));
    EXPECT_NEAR(pts - decoder.GetFirstFramePts(), 0.1, 1e-6);
    decoder.close();
    EXPECT_FALSE(decoder.GetNextFrame(picture, &pts, -1));
    EXPECT_EQ(decoder.GetFrameWidth(), -1);
  }
}

TEST_F(QVDecoderVideoTest, AVideoWithoutSoundPlaysSilenceForItsLength) {
  ClipSpec spec;
  spec.audio = false;
  spec.seconds = 2.5;
  std::string const path = clip("mute.mp4", spec);
  QVDecoderVideo decoder(-1);
  LogCapture log(dir);
  auto r = request(path);
  ASSERT_TRUE(decoder.open(&r));
  EXPECT_TRUE(decoder.isSilentAudio());
  EXPECT_EQ(log.count("video without an audio stream/track - generating silence"), 1);
  TDSPAudioFormat const want{44100, 2, 16, 16, 0, 110250};
  EXPECT_EQ(r.format.sampleRate, want.sampleRate);
  EXPECT_EQ(r.format.channels, want.channels);
  EXPECT_EQ(r.format.sampleBits, want.sampleBits);
  EXPECT_EQ(r.format.bitsPerSample, want.bitsPerSample);
  EXPECT_EQ(r.format.reserved, 0);
  EXPECT_EQ(r.format.frames, want.frames);
  EXPECT_FLOAT_EQ(decoder.getSeconds(), 2.5f);
  EXPECT_EQ(decoder.GetSampleRate(), 44100);

  std::vector<uint8_t> buffer(1000 * 4 + 16, 0x77);
  EXPECT_EQ(decoder.getSamples(reinterpret_cast<char*>(buffer.data()), 1000, 5000), 1000);
  for (size_t i = 0; i < 4000; ++i) ASSERT_EQ(buffer[i], 0) << i;
  EXPECT_EQ(buffer[4000], 0x77);
}

TEST_F(QVDecoderVideoTest, KaraokeGraphicsTakeTheirSoundFromTheMp3ElseTheWav) {
  struct Case {
    char const* graphics;
    char const* mp3;  // null: none beside it
    char const* wav;
    int wantRate;  // 0: silence
  } const cases[] = {
      {"a.cdg", "a.mp3", nullptr, 48000},
      {"b.cdg", nullptr, "b.wav", 22050},
      {"c.cdg", "c.mp3", "c.wav", 48000},
      {"d.cdg", nullptr, nullptr, 0},
      {"E.CDG", "E.MP3", nullptr, 48000},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.graphics);
    std::string const graphics = karaokeGraphics(c.graphics);
    if (c.mp3 != nullptr) sound(c.mp3, "mp3", "libmp3lame", 48000);
    if (c.wav != nullptr) sound(c.wav, "wav", "pcm_s16le", 22050);
    QVDecoderVideo decoder(-1);
    auto r = request(graphics);
    ASSERT_TRUE(decoder.open(&r));
    EXPECT_TRUE(decoder.IsCDG());
    EXPECT_EQ(decoder.isSilentAudio(), c.wantRate == 0);
    EXPECT_EQ(r.format.sampleRate, c.wantRate == 0 ? 44100 : c.wantRate);
    EXPECT_EQ(decoder.GetFrameWidth(), 300);
    alignas(16) static uint8_t picture[300 * 216 * 4];
    double pts = -1;
    ASSERT_TRUE(decoder.GetNextFrame(picture, &pts, -1));
    EXPECT_FALSE(decoder.GetNextFrame(picture, &pts, -1));  // the graphics end: no wrap
  }
}

TEST_F(QVDecoderVideoTest, TheMasterCodecPicksTheVideoCodecOrFallsBackToSound) {
  std::string const video = clip("clip.mp4", ClipSpec{});
  ClipSpec coverSpec;
  coverSpec.coverOnly = true;
  std::string const cover = clip("cover.mp4", coverSpec);
  std::string const plain = sound("plain.mp3", "mp3", "libmp3lame", 44100);
  std::string const pairSound = sound("pair.mp3", "mp3", "libmp3lame", 44100);
  karaokeGraphics("pair.cdg");

  struct Case {
    std::string path;
    char const* codec;
    bool cdg;
    char const* logged;
  } const cases[] = {
      {video, "ffmpeg-video", false, nullptr},
      {cover, "ffmpeg-audio", false, "error - video stream is actually an attached pic [v]"},
      {plain, "ffmpeg-audio", false, nullptr},
      {pairSound, "ffmpeg-video", true, nullptr},  // the .cdg beside it makes it a karaoke pair
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.path);
    LogCapture log(dir);
    QVMasterCodec master(40);
    auto r = request(c.path);
    r.format = TDSPAudioFormat{44100, 2, 32, 32, 0, 0};
    ASSERT_TRUE(master.openFileOrStream(&r, 4096));
    ASSERT_NE(master.getOpenCodec(), nullptr);
    EXPECT_STREQ(master.getOpenCodec()->getCodecName(), c.codec);
    EXPECT_EQ(videoCodec(master)->IsCDG(), c.cdg);
    if (c.logged != nullptr) {
      EXPECT_EQ(log.count(c.logged), 1) << log.text();
    }
    std::vector<float> block(4096 * 2);
    EXPECT_EQ(master.getSamples(block.data(), 4096, 4096), 4096);
    float peak = 0;
    for (float v : block) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.1f);
  }
}

TEST_F(QVDecoderVideoTest, TheRegistryFindsLiveDecodersOnly) {
  for (int id : {0, 1, 30, 40, 127}) {
    auto decoder = std::make_unique<QVDecoderVideo>(id);
    EXPECT_EQ(QVDecoderVideo::getCodecById(id), decoder.get()) << id;
    decoder.reset();
    EXPECT_EQ(QVDecoderVideo::getCodecById(id), nullptr) << id;
  }
  for (int id : {-1, 128, 1000}) {
    QVDecoderVideo decoder(id);
    EXPECT_EQ(QVDecoderVideo::getCodecById(id), nullptr) << id;
  }
  // A later decoder with the same id takes the entry, and the earlier one's end leaves it.
  auto first = std::make_unique<QVDecoderVideo>(30);
  auto second = std::make_unique<QVDecoderVideo>(30);
  EXPECT_EQ(QVDecoderVideo::getCodecById(30), second.get());
  first.reset();
  EXPECT_EQ(QVDecoderVideo::getCodecById(30), second.get());
  second.reset();
  EXPECT_EQ(QVDecoderVideo::getCodecById(30), nullptr);
}

// What the render side answers is seen in the order of events: a close that waits returns
// only after the render side cleared the word; one that must not wait returns with nobody to
// clear it, and without the warning a wait that ran out would log.
TEST_F(QVDecoderVideoTest, OpenAndCloseHandTheChangeToTheRenderSide) {
  std::string const path = clip("clip.mp4", ClipSpec{});
  LogCapture log(dir);
  char const* const gaveUp = "the render side did not take the";

  {  // A deck's close waits for the render side, which meanwhile can still take the session.
    QVMasterCodec master(0);
    QVDecoderVideo* decoder = videoCodec(master);
    auto r = request(path);
    ASSERT_TRUE(master.openFileOrStream(&r, 4096));
    EXPECT_EQ(decoder->renderHandshake.load(), kOpened);
    decoder->renderHandshake.store(0);
    RenderStandIn render(*decoder, 150);
    master.close();
    EXPECT_EQ(render.cleared.load(), 1) << "the close returned once the render side had taken it";
    EXPECT_EQ(decoder->renderHandshake.load(), 0u);
    EXPECT_TRUE(render.sessionFreeDuringClose);
    EXPECT_EQ(log.count(gaveUp), 0) << "and not by giving up: " << log.text();
  }
  {  // Other players never wait, and nothing is left in the word.
    QVMasterCodec master(40);
    QVDecoderVideo* decoder = videoCodec(master);
    auto r = request(path);
    ASSERT_TRUE(master.openFileOrStream(&r, 4096));
    EXPECT_EQ(decoder->renderHandshake.load(), kOpened);
    master.close();
    EXPECT_EQ(decoder->renderHandshake.load(), 0u);
    EXPECT_EQ(log.count(gaveUp), 0) << "no render side, and no wait for one: " << log.text();
  }
  {  // A renderer that is gone is not waited for; the next open waits for the word to clear
     // and only then says "opened", so the render side sees the close and the open in order.
    QVMasterCodec master(1);
    QVDecoderVideo* decoder = videoCodec(master);
    decoder->noWait = true;
    auto r = request(path);
    ASSERT_TRUE(master.openFileOrStream(&r, 4096));
    master.close();
    EXPECT_EQ(decoder->renderHandshake.load(), kOpened | kClosed);
    EXPECT_EQ(log.count(gaveUp), 0) << "the renderer is gone: no wait for it: " << log.text();

    decoder->noWait = false;
    RenderStandIn render(*decoder, 150);
    auto again = request(path);
    ASSERT_TRUE(master.openFileOrStream(&again, 4096));
    EXPECT_GE(render.cleared.load(), 1) << "the open went on once the render side had taken the close";
    master.close();
    EXPECT_EQ(decoder->renderHandshake.load(), 0u);
    EXPECT_EQ(log.count(gaveUp), 0) << log.text();
  }
}

// A close waits for the render side only while it draws: with no video pass at all (no render
// loop, a hidden video window) or none for a while (the loop stopped at the close) the close
// goes on at once and leaves its bit for the next pass; a render side that draws but never
// takes the bit is waited for a bounded time.
TEST_F(QVDecoderVideoTest, ACloseWaitsForTheRenderSideOnlyWhileItDraws) {
  std::string const path = clip("clip.mp4", ClipSpec{});
  struct Case {
    char const* what;
    std::function<void(QVDecoderVideo&)> renderSide;
    bool waited;
  } const cases[] = {
      {"no video pass ever", [](QVDecoderVideo&) {}, false},
      {"passes that stopped",
       [](QVDecoderVideo& d) {
         d.noteRenderPass();
         std::this_thread::sleep_for(std::chrono::milliseconds(2 * QVDecoderVideo::kRenderPassGapMs));
       },
       false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    QVMasterCodec master(0);
    QVDecoderVideo* decoder = videoCodec(master);
    auto r = request(path);
    ASSERT_TRUE(master.openFileOrStream(&r, 4096));
    decoder->renderHandshake.store(0);
    c.renderSide(*decoder);
    TempDir logDir;
    LogCapture log(logDir);
    master.close();
    EXPECT_EQ(log.count("no video pass is drawing: the close goes on without the render side"), 1) << log.text();
    EXPECT_EQ(log.count("did not take the close"), 0) << log.text();
    EXPECT_EQ(decoder->renderHandshake.load(), kClosed) << "left for the next pass";
    EXPECT_FALSE(decoder->isOpened());
  }

  // Drawing, but never taking the bit (a render side that hangs): waited for, within the bound.
  QVMasterCodec master(0);
  QVDecoderVideo* decoder = videoCodec(master);
  auto r = request(path);
  ASSERT_TRUE(master.openFileOrStream(&r, 4096));
  decoder->renderHandshake.store(0);
  std::atomic<bool> stop{false};
  decoder->noteRenderPass();
  std::thread passes([&] {
    while (!stop.load()) {
      decoder->noteRenderPass();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  TempDir logDir;
  LogCapture log(logDir);
  Clock::time_point start = Clock::now();
  master.close();
  double const waited = msSince(start);
  stop = true;
  passes.join();
  EXPECT_GE(waited, QVDecoderVideo::kHandshakeTimeoutMs - 50);
  EXPECT_LT(waited, QVDecoderVideo::kHandshakeTimeoutMs + 1000);
  EXPECT_EQ(log.count("the render side did not take the close"), 1) << log.text();
  EXPECT_FALSE(decoder->isOpened());
}

TEST_F(QVDecoderVideoTest, SeeksAreAnnouncedInSecondsOfTheSound) {
  std::string const path = clip("clip.mkv", [] {
    ClipSpec s;
    s.container = "matroska";
    return s;
  }());
  struct Seen {
    float seconds = -1;
    int flag = -1;
    int calls = 0;
  } seen;
  QVMasterCodec master(40);
  auto r = request(path);
  ASSERT_TRUE(master.openFileOrStream(&r, 4096));
  master.announceSeekToSample(22050, true);  // nobody listens yet
  videoCodec(master)->SetOnAnnounceSeekToSampleCallBack(
      [](void* user, float seconds, int flag) {
        auto* s = static_cast<Seen*>(user);
        s->seconds = seconds;
        s->flag = flag;
        ++s->calls;
      },
      &seen);
  master.announceSeekToSample(66150, true);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_FLOAT_EQ(seen.seconds, 1.5f);
  EXPECT_EQ(seen.flag, 1);
}

// A listener taken off while a seek is being announced to it (a deck's renderer destroyed as
// the deck jumps) is gone once the take-off returns: the announcement in flight has finished,
// and none reaches it afterwards. The listener is freed for real, so the address sanitizer
// sees any late call.
TEST(QVDecoderVideoSeekListenerTest, ATakenOffListenerIsNeverCalledAgain) {
  struct Listener {
    std::atomic<bool>* gone;
    std::atomic<bool>* entered;
    std::atomic<int>* lateCalls;
    int seeks = 0;
    static void onSeek(void* user, float, int) {
      auto* self = static_cast<Listener*>(user);
      self->entered->store(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));  // still at work when the owner goes
      if (self->gone->load()) self->lateCalls->fetch_add(1);
      ++self->seeks;
    }
  };
  QVDecoderVideo decoder(-1);
  std::atomic<int> lateCalls{0};
  for (int round = 0; round < 3; ++round) {
    std::atomic<bool> gone{false}, entered{false}, stop{false};
    auto listener = std::make_unique<Listener>(Listener{&gone, &entered, &lateCalls});
    decoder.SetOnAnnounceSeekToSampleCallBack(&Listener::onSeek, listener.get());
    std::thread player([&] {
      while (!stop.load()) decoder.announceSeekToSample(44100, false);
    });
    while (!entered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    decoder.SetOnAnnounceSeekToSampleCallBack(nullptr, nullptr);
    gone = true;
    listener.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    player.join();
  }
  EXPECT_EQ(lateCalls.load(), 0);
}

TEST_F(QVDecoderVideoTest, CloseNeverPullsTheStreamsFromUnderADecode) {
  // Same-sized clips, so that the renderer's buffer fits whichever file is open.
  std::string const a = clip("a.mp4", ClipSpec{});
  ClipSpec mute;
  mute.container = "matroska";
  mute.audio = false;
  std::string const b = clip("b.mkv", mute);

  QVMasterCodec master(0);
  QVDecoderVideo* decoder = videoCodec(master);
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  std::thread renderer([&] {
    alignas(16) static uint8_t picture[64 * 48 * 4];
    int n = 0;
    while (!stop) {
      double pts = 0;
      int const width = decoder->GetFrameWidth();
      if (width > 0 && decoder->GetFrameHeight() == 48 && !decoder->IsCDG()) {
        if (decoder->GetNextFrame(picture, &pts, (++n % 7 == 0) ? 22050 : -1)) ++frames;
      }
      decoder->GetFrameRate();
      decoder->GetFirstFramePts();
    }
  });
  {
    RenderStandIn render(*decoder, 0);
    for (int i = 0; i < 30; ++i) {
      auto r = request(i % 2 ? b : a);
      ASSERT_TRUE(master.openFileOrStream(&r, 4096));
      std::vector<float> block(4096 * 2);
      master.getSamples(block.data(), 4096, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      master.close();
    }
  }
  stop = true;
  renderer.join();
  EXPECT_GT(frames.load(), 0);
}
