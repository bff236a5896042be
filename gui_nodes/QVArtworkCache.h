// QVArtworkCache: cover pictures for the rows of the track list views, without the render
// thread ever waiting. A row asks; a picture already decoded at the wanted size is copied out
// at once; otherwise a request goes through a lock-free queue to the cache's worker
// ("artwork"), which reads the picture from the track file's tags, or downloads it when the
// track names an artwork URL, decodes and scales it, keeps it and posts it to the asking
// view's reply queue. Views cancel the requests of rows that scroll away.
//
// Bounds: decoded pictures are kept within kMemoryBudgetBytes, the least recently used going
// first; at most kMaxQueuedRequests requests wait, the oldest giving way to new ones (the view
// is told with a `dropped` reply, so its row asks again when it is drawn again). Downloads are
// http and https only, with short time-outs and a body cap; pictures over 8192 x 8192 are
// refused before decoding; a URL is never logged beyond its scheme and host.
//
// Threads: requests, cancels and hits on the render thread; serving on the worker. The map
// is under a reader/writer lock (shared for hits, exclusive for changes, never both at once).
// A reply goes only to a registered queue: a view registers its queue before its first
// request and unregisters it in its destructor, and the worker pushes under the same lock, so
// no reply reaches a view that is gone. The pending list is the worker's alone.
//
// Ownership: the cache owns its pictures and messages; a reply belongs to the view that takes
// it off its queue (and a view frees the replies left on its queue when it goes).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "common/QVCriticalSection.h"
#include "common/QVLockFreeQueue.h"
#include "common/QVString.h"

class QVCurl;
class QVThread;

struct QVArtworkReply {
  int row = -1;
  QVString key;
  int wantedWidth = 0, wantedHeight = 0;
  std::unique_ptr<unsigned char[]> pixels;
  int width = 0, height = 0;
  bool fourBytes = false;
  bool dropped = false;  // the request was given up unserved: no pixels
};
using QVArtworkReplyQueue = QVLockFreeQueue<QVArtworkReply*>;

class QVArtworkCache {
 public:
  static constexpr size_t kMemoryBudgetBytes = size_t{64} << 20;
  static constexpr size_t kMaxQueuedRequests = 512;
  static constexpr int kWorkerIntervalMs = 65;
  static constexpr long kConnectTimeoutMs = 5000;
  static constexpr long kTotalTimeoutMs = 20000;
  static constexpr int kMaxUrlBytes = 4095;

  // The process-wide cache; the first call makes it and starts its worker.
  static QVArtworkCache* getInstance();

  // Tests make their own, with or without a worker (serve it with serveOnce).
  explicit QVArtworkCache(bool startWorker = true, size_t budgetBytes = kMemoryBudgetBytes);
  ~QVArtworkCache();
  QVArtworkCache(QVArtworkCache const&) = delete;
  QVArtworkCache& operator=(QVArtworkCache const&) = delete;

  void registerReplyQueue(QVArtworkReplyQueue* replies);
  // Returns once no reply can be pushed to the queue any more.
  void unregisterReplyQueue(QVArtworkReplyQueue* replies);

  // A hit: a new[] copy of the pixels (the caller's) and true. A miss: a request is queued.
  bool getArtworkOrSendRequest(QVString const& key, QVString const& url, int row, QVArtworkReplyQueue* replies,
                               unsigned char*& pixels, int& width, int& height, bool& fourBytes, int w, int h);
  void cancelRequest(QVString const& key, int row, QVArtworkReplyQueue* replies, int w, int h);
  // Decodes on the calling thread (the worker's step), keeping the result.
  bool getArtworkNow(QVString const& key, QVString const& url, unsigned char*& pixels, int& width, int& height,
                     bool& fourBytes, int w, int h);

  // The worker's step: takes every message, then serves what is pending (cancels that arrive
  // meanwhile are taken between two requests).
  void serveOnce();
  void processLockFreeRequests();
  void clearCache();
  // Stops the worker, abandoning a download in progress, then empties the map.
  void stopProcessingThread();

  // Shorter download limits for tests.
  void setDownloadTimeouts(long connectMs, long totalMs);

  // Read by tests.
  size_t cachedBytes();
  size_t cachedCount();
  bool isCached(QVString const& key, int w, int h);
  int decodeCount() const { return decodes_.load(); }
  size_t pendingCount() const { return pending_.size(); }  // worker thread (or a test without one)

 private:
  struct Request {
    int row = -1;
    QVString key;
    QVString url;
    int width = 0, height = 0;
    QVArtworkReplyQueue* replies = nullptr;
    bool sameAs(Request const& o) const {
      return row == o.row && key == o.key && width == o.width && height == o.height && replies == o.replies;
    }
  };
  struct Message {
    bool cancel = false;
    Request request;
  };
  struct Entry {
    std::unique_ptr<unsigned char[]> pixels;
    size_t bytes = 0;
    int width = 0, height = 0;
    bool fourBytes = false;
    mutable std::atomic<uint64_t> lastUse{0};  // set under the shared lock by hits
  };

  static bool workerStep(void* self);
  void enqueue(Message* message);
  void notifyDropped(Request const& request);
  void deliver(Request const& request, std::unique_ptr<QVArtworkReply> reply);
  bool copyOut(QVString const& key, int w, int h, unsigned char*& pixels, int& width, int& height, bool& fourBytes);
  bool readEmbedded(QVString const& key, std::unique_ptr<char[]>& data, int& size);
  bool download(QVString const& url, std::unique_ptr<char[]>& data, int& size);
  bool decode(char const* data, int size, int w, int h, unsigned char*& pixels, bool& fourBytes, int& byteCount);
  void store(QVString const& key, unsigned char const* pixels, size_t bytes, int width, int height, bool fourBytes);
  void evictLocked(size_t incomingBytes);

  size_t const budgetBytes_;
  QVCriticalSection mapLock_;
  std::map<std::string, Entry> pictures_;  // by the key in UTF-8
  size_t totalBytes_ = 0;
  std::atomic<uint64_t> useClock_{0};

  std::mutex queuesLock_;
  std::set<QVArtworkReplyQueue*> liveQueues_;

  QVLockFreeQueue<Message*> requests_;
  std::deque<Request> pending_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> decodes_{0};
  std::unique_ptr<QVCurl> curl_;
  long connectTimeoutMs_ = kConnectTimeoutMs;
  long totalTimeoutMs_ = kTotalTimeoutMs;
  std::unique_ptr<QVThread> worker_;
};
