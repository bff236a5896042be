#include "gui_nodes/QVArtworkCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/LoopbackHttpServer.h"
#include "tests/support/LogCapture.h"
#include "tests/gui_nodes/ArtworkFixtures.h"
#include "tests/support/SanitizerSlowdown.h"

namespace {

using Clock = std::chrono::steady_clock;

using artwork::pngBytes;
using artwork::solid;
using artwork::taggedTrack;

std::vector<std::unique_ptr<QVArtworkReply>> drain(QVArtworkReplyQueue& q) {
  std::vector<std::unique_ptr<QVArtworkReply>> out;
  QVArtworkReply* r = nullptr;
  while (q.try_dequeue(r)) out.emplace_back(r);
  return out;
}

class QVArtworkCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    redPng = pngBytes(dir, "red.png", solid(8, 8, 255, 0, 0), 8, 8);
    greenPng = pngBytes(dir, "green.png", solid(8, 8, 0, 255, 0), 8, 8);
    track = QVString::fromUtf8(taggedTrack(dir, "track.mp3", redPng));
    cache.registerReplyQueue(&replies);
  }
  void TearDown() override { cache.unregisterReplyQueue(&replies); }

  bool ask(QVString const& key, QVString const& url, int row, int size, QVArtworkReplyQueue* q = nullptr) {
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    bool four = false;
    bool const hit = cache.getArtworkOrSendRequest(key, url, row, q ? q : &replies, px, w, h, four, size, size);
    delete[] px;
    return hit;
  }

  TempDir dir;
  std::string redPng, greenPng;
  QVString track;
  QVArtworkCache cache{false};
  QVArtworkReplyQueue replies;
};

// The green byte of a picture's first pixel does not depend on the red/blue order.
int greenOf(QVArtworkReply const& r) { return r.pixels[1]; }

TEST_F(QVArtworkCacheTest, AMissQueuesOneRequestAndAHitCopiesThePixelsOut) {
  EXPECT_FALSE(ask(track, "", 3, 64));
  cache.processLockFreeRequests();
  EXPECT_EQ(cache.pendingCount(), 1u);
  cache.serveOnce();
  auto got = drain(replies);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->row, 3);
  EXPECT_EQ(got[0]->key, track);
  EXPECT_EQ(got[0]->width, 64);
  EXPECT_EQ(got[0]->height, 64);
  EXPECT_EQ(greenOf(*got[0]), 0);

  unsigned char* a = nullptr;
  int w = 0, h = 0;
  bool four = false;
  ASSERT_TRUE(cache.getArtworkOrSendRequest(track, "", 3, &replies, a, w, h, four, 64, 64));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 64);
  a[0] = 7;  // the caller's own copy
  unsigned char* b = nullptr;
  ASSERT_TRUE(cache.getArtworkOrSendRequest(track, "", 3, &replies, b, w, h, four, 64, 64));
  EXPECT_NE(a, b);
  EXPECT_NE(b[0], 7);
  delete[] a;
  delete[] b;
  cache.processLockFreeRequests();
  EXPECT_EQ(cache.pendingCount(), 0u) << "hits queue nothing";
  EXPECT_EQ(cache.decodeCount(), 1);
}

TEST_F(QVArtworkCacheTest, ACancelThatArrivesFirstMeansThePictureIsNeverDecoded) {
  ask(track, "", 5, 64);
  ask(track, "", 6, 64);
  cache.cancelRequest(track, 5, &replies, 64, 64);
  cache.cancelRequest(track, 5, &replies, 128, 128);  // another size: not the same request
  cache.serveOnce();
  auto got = drain(replies);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->row, 6);
  EXPECT_EQ(cache.decodeCount(), 1);
}

TEST_F(QVArtworkCacheTest, AnotherSizeOfTheSameKeyReplacesTheEntry) {
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  bool four = false;
  ASSERT_TRUE(cache.getArtworkNow(track, "", px, w, h, four, 64, 64));
  delete[] px;
  size_t const small = cache.cachedBytes();
  ASSERT_TRUE(cache.getArtworkNow(track, "", px, w, h, four, 128, 128));
  delete[] px;
  EXPECT_EQ(w, 128);
  EXPECT_EQ(cache.cachedCount(), 1u);
  EXPECT_TRUE(cache.isCached(track, 128, 128));
  EXPECT_FALSE(cache.isCached(track, 64, 64));
  EXPECT_EQ(cache.cachedBytes(), small * 4);
  EXPECT_EQ(cache.decodeCount(), 2);
}

TEST_F(QVArtworkCacheTest, TwoViewsAskingForOneTrackGetOneReplyEach) {
  QVArtworkReplyQueue other;
  cache.registerReplyQueue(&other);
  ask(track, "", 1, 64);
  ask(track, "", 9, 64, &other);
  cache.serveOnce();
  auto mine = drain(replies), theirs = drain(other);
  ASSERT_EQ(mine.size(), 1u);
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_EQ(mine[0]->row, 1);
  EXPECT_EQ(theirs[0]->row, 9);
  EXPECT_EQ(cache.decodeCount(), 1) << "the second is a hit";
  cache.unregisterReplyQueue(&other);
}

TEST_F(QVArtworkCacheTest, AnArtworkUrlIsPreferredOverTheEmbeddedPicture) {
  LoopbackHttpServer server([&](LoopbackHttpServer::Request const&) {
    LoopbackHttpServer::Response r;
    r.body = greenPng;
    return r;
  });
  ask(track, QVString::fromUtf8(server.url("/cover.png")), 0, 64);
  cache.serveOnce();
  auto got = drain(replies);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(greenOf(*got[0]), 255);
  auto const requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("User-Agent"), "tevuk-agent/1.0");
}

// Each failure: no reply, nothing cached, and the URL's secrets stay out of the log.
TEST_F(QVArtworkCacheTest, FailuresProduceNoReply) {
  std::string const bigPng = [&] {
    std::string png = pngBytes(dir, "small.png", solid(2, 2, 1, 2, 3), 2, 2);
    // The header claims 9000 x 9000 (bytes 16..23 of the IHDR chunk).
    for (int i : {16, 20}) png.replace(i, 4, std::string("\0\0\x23\x28", 4));
    return png;
  }();
  LoopbackHttpServer server([&](LoopbackHttpServer::Request const& q) {
    LoopbackHttpServer::Response r;
    if (q.target == "/big.png")
      r.body = bigPng;
    else if (q.target == "/junk")
      r.body = "not a picture";
    else
      r.status = 404, r.reason = "Not Found", r.body = "missing";
    return r;
  });
  std::string const noPicture = dir.file("plain.mp3");
  fixtures::writeFile(noPicture, fixtures::mp3());
  std::string const secretUrl = "http://user:hunter2@127.0.0.1:" + std::to_string(server.port()) + "/x?token=sesame";
  struct Case {
    char const* what;
    QVString key, url;
  } const cases[] = {
      {"missing file", QVString::fromUtf8(dir.file("none.mp3")), ""},
      {"file without a picture", QVString::fromUtf8(noPicture), ""},
      {"not found", "k1", QVString::fromUtf8(server.url("/missing.png"))},
      {"undecodable body", "k2", QVString::fromUtf8(server.url("/junk"))},
      {"oversize picture", "k3", QVString::fromUtf8(server.url("/big.png"))},
      {"file URL", track, QVString::fromUtf8("file://" + track.toStdString())},
      {"credentials in the URL", "k4", QVString::fromUtf8(secretUrl)},
  };
  LogCapture log;
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    int const decodesBefore = cache.decodeCount();
    ask(c.key, c.url, 0, 64);
    cache.serveOnce();
    EXPECT_TRUE(drain(replies).empty());
    EXPECT_FALSE(cache.isCached(c.key, 64, 64));
    if (std::string(c.what) == "oversize picture" || std::string(c.what) == "file URL") {
      EXPECT_EQ(cache.decodeCount(), decodesBefore) << "refused before decoding";
    }
  }
  EXPECT_EQ(log.lines("refusing a 9000 x 9000 picture"), 1);
  EXPECT_EQ(log.text().find("hunter2"), std::string::npos);
  EXPECT_EQ(log.text().find("sesame"), std::string::npos);
}

TEST_F(QVArtworkCacheTest, AStalledServerTimesOut) {
  LoopbackHttpServer server([](LoopbackHttpServer::Request const&) {
    LoopbackHttpServer::Response r;
    r.silent = true;
    return r;
  });
  cache.setDownloadTimeouts(200, 400);
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  bool four = false;
  EXPECT_FALSE(cache.getArtworkNow("k", QVString::fromUtf8(server.url("/slow.png")), px, w, h, four, 64, 64));
  EXPECT_EQ(px, nullptr);
}

// More requests than the bound while the worker is busy: the oldest give way, and their
// views are told so that the rows ask again.
TEST_F(QVArtworkCacheTest, TheOldestRequestsGiveWayWhenTooManyWait) {
  size_t const extra = 10;
  for (size_t i = 0; i < QVArtworkCache::kMaxQueuedRequests + extra; ++i) ask(track, "", (int)i, 64);
  cache.processLockFreeRequests();
  EXPECT_LE(cache.pendingCount(), QVArtworkCache::kMaxQueuedRequests);
  auto dropped = drain(replies);
  ASSERT_EQ(dropped.size(), extra);
  for (size_t i = 0; i < extra; ++i) {
    EXPECT_TRUE(dropped[i]->dropped);
    EXPECT_EQ(dropped[i]->pixels, nullptr);
    EXPECT_EQ(dropped[i]->key, track);
  }
}

// The view's queue goes (with its view) while its requests wait: nothing is written to it.
TEST_F(QVArtworkCacheTest, AQueueUnregisteredWithRequestsPendingGetsNothing) {
  auto gone = std::make_unique<QVArtworkReplyQueue>();
  cache.registerReplyQueue(gone.get());
  for (int row = 0; row < 4; ++row) ask(track, "", row, 64, gone.get());
  cache.processLockFreeRequests();
  cache.unregisterReplyQueue(gone.get());
  gone.reset();
  cache.serveOnce();
  EXPECT_TRUE(cache.isCached(track, 64, 64)) << "the picture was still decoded and kept";
}

TEST_F(QVArtworkCacheTest, LeastRecentlyUsedPicturesGoFirstAboveTheBudget) {
  // Room for three 16 x 16 RGBA pictures.
  QVArtworkCache small(false, 3 * 16 * 16 * 4);
  std::vector<QVString> keys;
  for (int i = 0; i < 4; ++i) {
    std::string const link = dir.file("t" + std::to_string(i) + ".mp3");
    std::filesystem::create_symlink(track.toStdString(), link);
    keys.push_back(QVString::fromUtf8(link));
  }
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  bool four = false;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(small.getArtworkNow(keys[i], "", px, w, h, four, 16, 16));
    delete[] px;
  }
  ASSERT_TRUE(small.getArtworkOrSendRequest(keys[0], "", 0, &replies, px, w, h, four, 16, 16));  // 0 is used again
  delete[] px;
  ASSERT_TRUE(small.getArtworkNow(keys[3], "", px, w, h, four, 16, 16));
  delete[] px;
  EXPECT_TRUE(small.isCached(keys[0], 16, 16));
  EXPECT_FALSE(small.isCached(keys[1], 16, 16)) << "the least recently used";
  EXPECT_TRUE(small.isCached(keys[2], 16, 16));
  EXPECT_TRUE(small.isCached(keys[3], 16, 16));
  EXPECT_LE(small.cachedBytes(), size_t{3 * 16 * 16 * 4});
}

TEST_F(QVArtworkCacheTest, MemoryStaysUnderTheBudgetAcrossFiveThousandCovers) {
  constexpr int kCovers = 5000;
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  bool four = false;
  QVString first;
  for (int i = 0; i < kCovers; ++i) {
    std::string const link = dir.file("c" + std::to_string(i) + ".mp3");
    std::filesystem::create_symlink(track.toStdString(), link);
    QVString const key = QVString::fromUtf8(link);
    if (i == 0) first = key;
    ASSERT_TRUE(cache.getArtworkNow(key, "", px, w, h, four, 64, 64));
    delete[] px;
    ASSERT_LE(cache.cachedBytes(), QVArtworkCache::kMemoryBudgetBytes);
  }
  EXPECT_LT(cache.cachedCount(), (size_t)kCovers) << "5,000 covers of 16 KiB do not all fit";
  EXPECT_GT(cache.cachedBytes(), QVArtworkCache::kMemoryBudgetBytes - 64 * 64 * 4);
  EXPECT_FALSE(cache.isCached(first, 64, 64));
}

TEST(QVArtworkCacheWorkerTest, StoppingDuringAStalledDownloadReturnsWithinASecond) {
  LoopbackHttpServer server([](LoopbackHttpServer::Request const&) {
    LoopbackHttpServer::Response r;
    r.silent = true;
    return r;
  });
  QVArtworkCache cache;  // with its worker, and the real 20 s limit
  QVArtworkReplyQueue replies;
  cache.registerReplyQueue(&replies);
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  bool four = false;
  cache.getArtworkOrSendRequest("k", QVString::fromUtf8(server.url("/stall.png")), 0, &replies, px, w, h, four, 64,
                                64);
  auto const deadline = Clock::now() + std::chrono::seconds(10);
  while (server.requests().empty() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(server.requests().empty()) << "the worker never started the download";
  auto const start = Clock::now();
  cache.stopProcessingThread();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(testsupport::scaledWaitMs(1000)));
  EXPECT_EQ(cache.cachedCount(), 0u);
  EXPECT_TRUE(drain(replies).empty());
  cache.unregisterReplyQueue(&replies);
}

// The worker thread serves what the render thread asks and cancels, while the view's queue
// goes away in the middle; run under the thread sanitizer too.
TEST(QVArtworkCacheWorkerTest, RequestsCancelsAndAQueueThatGoesAwayMeanwhile) {
  TempDir dir;
  std::string const png = pngBytes(dir, "p.png", solid(4, 4, 9, 9, 9), 4, 4);
  QVString const key = QVString::fromUtf8(taggedTrack(dir, "a.mp3", png));
  QVArtworkCache cache;
  auto replies = std::make_unique<QVArtworkReplyQueue>();
  cache.registerReplyQueue(replies.get());
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  bool four = false;
  for (int row = 0; row < 50; ++row) {
    if (cache.getArtworkOrSendRequest(key, "", row, replies.get(), px, w, h, four, 32, 32)) delete[] px;
    if (row % 3 == 0) cache.cancelRequest(key, row, replies.get(), 32, 32);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  cache.unregisterReplyQueue(replies.get());
  drain(*replies);
  replies.reset();
  for (int row = 0; row < 50; ++row) cache.cancelRequest(key, row, nullptr, 32, 32);
  cache.stopProcessingThread();
  EXPECT_EQ(cache.cachedCount(), 0u);
}

}  // namespace
