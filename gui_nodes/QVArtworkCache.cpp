/*
 * Supplies pictures as pixels at the size asked for, keeping decoded ones in a map bounded by a
 * byte budget. The render thread gets a copy from the map or, on a miss, queues a message; the
 * worker moves messages into pending_, loads each picture from a file's tag or over http, decodes
 * and stores it, and pushes a reply to the asker's queue. The map is shared under mapLock_, the
 * set of live reply queues under queuesLock_. A reply queue must be registered to get answers and
 * unregistered before it is destroyed.
 */
#include "gui_nodes/QVArtworkCache.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/QVCurl.h"
#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "gui/QVImageRawData.h"
#include "opengl_directx/QVTexture.h"
#include "platform/image/ImageHeader.h"
#include "tags/QVTag.h"

namespace {
// Largest side accepted, tested on the header before decoding: at four bytes a pixel, 8192 x 8192
// already takes 256 MiB.
constexpr int kMaxPictureSide = 8192;

// The scheme and host of a URL, for the log: the rest may carry credentials or tokens.
std::string urlForLog(std::string const& url) {
  size_t const scheme = url.find("://");
  if (scheme == std::string::npos) return "(not a URL)";
  size_t hostStart = scheme + 3;
  size_t const hostEnd = url.find_first_of("/?#", hostStart);
  std::string host = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  // The last '@' ends the credentials, so a password with an '@' in it is cut off whole.
  size_t const at = host.rfind('@');
  if (at != std::string::npos) host = host.substr(at + 1);
  return url.substr(0, scheme + 3) + host;
}

bool isHttpUrl(std::string const& url) {
  auto startsWith = [&](char const* p) {
    size_t const n = std::strlen(p);
    if (url.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower((unsigned char)url[i]) != p[i]) return false;
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}
}  // namespace

QVArtworkCache* QVArtworkCache::getInstance() {
  static QVArtworkCache* const instance = [] {
    auto* cache = new QVArtworkCache();
    // Never destroyed, but its worker must not outlive what it uses at exit.
    std::atexit([] { QVArtworkCache::getInstance()->stopProcessingThread(); });
    return cache;
  }();
  return instance;
}

QVArtworkCache::QVArtworkCache(bool startWorker, size_t budgetBytes) : budgetBytes_(budgetBytes) {
  if (startWorker)
    worker_ = std::make_unique<QVThread>(&QVArtworkCache::workerStep, this, 0, kWorkerIntervalMs, "artwork");
}

QVArtworkCache::~QVArtworkCache() {
  // The worker goes first, as it uses the members; what is left in the queue are raw pointers that
  // nobody else frees.
  stopProcessingThread();
  Message* m = nullptr;
  while (requests_.try_dequeue(m)) delete m;
}

bool QVArtworkCache::workerStep(void* self) {
  auto* cache = static_cast<QVArtworkCache*>(self);
  cache->serveOnce();
  return !cache->stopping_.load();
}

// --- Reply queues ----------------------------------------------------------------------------

void QVArtworkCache::registerReplyQueue(QVArtworkReplyQueue* replies) {
  std::lock_guard<std::mutex> hold(queuesLock_);
  liveQueues_.insert(replies);
}

// deliver checks and pushes under the same lock, so once this returns no reply can reach the queue
// and its owner may destroy it.
void QVArtworkCache::unregisterReplyQueue(QVArtworkReplyQueue* replies) {
  std::lock_guard<std::mutex> hold(queuesLock_);
  liveQueues_.erase(replies);
}

void QVArtworkCache::deliver(Request const& request, std::unique_ptr<QVArtworkReply> reply) {
  std::lock_guard<std::mutex> hold(queuesLock_);
  // The pointer may be stale by now; it is only compared with the live set before it is used.
  if (!request.replies || !liveQueues_.count(request.replies)) return;
  // The queue owns the reply only if the push succeeds; otherwise it is freed here.
  if (request.replies->push(reply.get())) reply.release();
}

void QVArtworkCache::notifyDropped(Request const& request) {
  auto reply = std::make_unique<QVArtworkReply>();
  reply->row = request.row;
  reply->key = request.key;
  reply->wantedWidth = request.width;
  reply->wantedHeight = request.height;
  reply->dropped = true;
  deliver(request, std::move(reply));
}

// --- Render thread ---------------------------------------------------------------------------

bool QVArtworkCache::copyOut(QVString const& key, int w, int h, unsigned char*& pixels, int& width, int& height,
                             bool& fourBytes) {
  // The lock is held through the copy so that the entry cannot be evicted under it. Readers share
  // it, which is why lastUse is atomic. The caller owns the pixels and frees them with delete[].
  QVSharedLock hold(mapLock_);
  auto it = pictures_.find(key.toStdString());
  if (it == pictures_.end() || it->second.width != w || it->second.height != h) return false;
  Entry const& e = it->second;
  e.lastUse.store(++useClock_, std::memory_order_relaxed);
  pixels = new unsigned char[e.bytes];
  std::memcpy(pixels, e.pixels.get(), e.bytes);
  width = e.width;
  height = e.height;
  fourBytes = e.fourBytes;
  return true;
}

// Takes ownership of the message. Cancels give way without a notice, as nobody awaits an answer to
// them. The count is approximate, so the limit is too.
void QVArtworkCache::enqueue(Message* message) {
  // When the worker falls behind (a slow server), the oldest waiting requests give way.
  Message* old = nullptr;
  while (requests_.size_approx() >= kMaxQueuedRequests && requests_.try_dequeue(old)) {
    if (!old->cancel) notifyDropped(old->request);
    delete old;
  }
  if (!requests_.push(message)) delete message;
}

bool QVArtworkCache::getArtworkOrSendRequest(QVString const& key, QVString const& url, int row,
                                             QVArtworkReplyQueue* replies, unsigned char*& pixels, int& width,
                                             int& height, bool& fourBytes, int w, int h) {
  if (copyOut(key, w, h, pixels, width, height, fourBytes)) return true;
  enqueue(new Message{false, Request{row, key, url, w, h, replies}});
  return false;
}

void QVArtworkCache::cancelRequest(QVString const& key, int row, QVArtworkReplyQueue* replies, int w, int h) {
  // The cancel travels behind the request it names. A request already being served is no longer in
  // pending_ and still gets its reply.
  enqueue(new Message{true, Request{row, key, QVString(), w, h, replies}});
}

// --- Worker ----------------------------------------------------------------------------------

void QVArtworkCache::processLockFreeRequests() {
  Message* m = nullptr;
  while (requests_.try_dequeue(m)) {
    std::unique_ptr<Message> message(m);
    if (message->cancel) {
      std::erase_if(pending_, [&](Request const& r) { return r.sameAs(message->request); });
      continue;
    }
    pending_.push_back(std::move(message->request));
    if (pending_.size() > kMaxQueuedRequests) {
      notifyDropped(pending_.front());
      pending_.pop_front();
    }
  }
}

void QVArtworkCache::serveOnce() {
  processLockFreeRequests();
  while (!pending_.empty() && !stopping_.load()) {
    // Taken out before it is served, because the drain below may drop or erase entries of
    // pending_.
    Request const request = std::move(pending_.front());
    pending_.pop_front();
    auto reply = std::make_unique<QVArtworkReply>();
    reply->row = request.row;
    reply->key = request.key;
    reply->wantedWidth = request.width;
    reply->wantedHeight = request.height;
    unsigned char* pixels = nullptr;
    if (getArtworkNow(request.key, request.url, pixels, reply->width, reply->height, reply->fourBytes,
                      request.width, request.height)) {
      reply->pixels.reset(pixels);
      deliver(request, std::move(reply));
    }
    // Drained after every picture, so a cancel that arrived during a slow download spares the work
    // queued behind it.
    processLockFreeRequests();
  }
}

bool QVArtworkCache::getArtworkNow(QVString const& key, QVString const& url, unsigned char*& pixels, int& width,
                                   int& height, bool& fourBytes, int w, int h) {
  // Looked up again because an earlier request may have loaded it meanwhile: two waiting requests
  // for one key and size cost one load.
  if (copyOut(key, w, h, pixels, width, height, fourBytes)) return true;
  {
    // Another size of the same picture (the display's scale changed): it is replaced.
    QVExclusiveLock hold(mapLock_);
    auto it = pictures_.find(key.toStdString());
    if (it != pictures_.end() && (it->second.width != w || it->second.height != h)) {
      totalBytes_ -= it->second.bytes;
      pictures_.erase(it);
    }
  }
  std::unique_ptr<char[]> data;
  int size = 0;
  // An empty url means the picture sits in the tag of the file that key names.
  bool const fetched = url.isEmpty() ? readEmbedded(key, data, size) : download(url, data, size);
  if (!fetched) return false;
  int byteCount = 0;
  if (!decode(data.get(), size, w, h, pixels, fourBytes, byteCount)) return false;
  width = w;
  height = h;
  // store makes its own copy; pixels stays with the caller.
  store(key, pixels, (size_t)byteCount, w, h, fourBytes);
  return true;
}

bool QVArtworkCache::readEmbedded(QVString const& key, std::unique_ptr<char[]>& data, int& size) {
  QVTag tag;
  if (!tag.open(key)) return false;
  char* raw = nullptr;
  bool const ok = tag.getPictureData(&raw, &size) && raw && size > 0;
  // Taken over even on failure, so the buffer is freed in either case.
  data.reset(raw);
  tag.close();
  return ok;
}

bool QVArtworkCache::download(QVString const& url, std::unique_ptr<char[]>& data, int& size) {
  std::string const u = url.toStdString();
  if (u.size() > (size_t)kMaxUrlBytes || !isHttpUrl(u)) {
    QVLOG("artwork: refusing a URL that is not http or https (%s)", urlForLog(u).c_str());
    return false;
  }
  // Created at the first download only; stopProcessingThread undoes the global init. The flag lets
  // a stop break off a running transfer.
  if (!curl_) {
    QVCurlGlobalInit();
    curl_ = std::make_unique<QVCurl>();
    curl_->setAbortFlag(&stopping_);
  }
  curl_->setTimeouts(connectTimeoutMs_, totalTimeoutMs_);
  int const result = curl_->Fetch(u, nullptr, HTTP_GET, "", false);
  if (result != 0 || curl_->ContentSize() == 0) {
    if (!stopping_.load()) QVLOG("artwork: download failed (%d) from %s", result, urlForLog(u).c_str());
    return false;
  }
  size = (int)curl_->ContentSize();
  data.reset(new char[size]);
  curl_->GetContentData(data.get());
  return true;
}

bool QVArtworkCache::decode(char const* data, int size, int w, int h, unsigned char*& pixels, bool& fourBytes,
                            int& byteCount) {
  auto const* bytes = reinterpret_cast<uint8_t const*>(data);
  int pw = 0, ph = 0;
  ImageFormat const format = sniffImageFormat(bytes, (size_t)size);
  if (format != ImageFormat::Unknown && readImageDimensions(format, bytes, (size_t)size, pw, ph) &&
      (pw > kMaxPictureSide || ph > kMaxPictureSide)) {
    QVLOG("artwork: refusing a %d x %d picture", pw, ph);
    return false;
  }
  ++decodes_;
  int width = 0, height = 0;
  pixels = nullptr;
  getImageRawData(data, size, false, false, pixels, fourBytes, width, height, byteCount, w, h,
                  QVTexture::isReverseRBNeeded());
  // Accepted only at the exact size asked for, since copyOut matches on it and getArtworkNow
  // reports w and h; anything else is freed, so false leaves the caller nothing to free.
  if (pixels && width == w && height == h && byteCount > 0) return true;
  delete[] pixels;
  pixels = nullptr;
  return false;
}

// --- The map ---------------------------------------------------------------------------------

void QVArtworkCache::store(QVString const& key, unsigned char const* pixels, size_t bytes, int width, int height,
                           bool fourBytes) {
  // Larger than the whole budget: making room would empty the map and still fail.
  if (bytes > budgetBytes_) return;
  auto copy = std::make_unique<unsigned char[]>(bytes);
  std::memcpy(copy.get(), pixels, bytes);
  QVExclusiveLock hold(mapLock_);
  std::string const k = key.toStdString();
  auto old = pictures_.find(k);
  if (old != pictures_.end()) {
    totalBytes_ -= old->second.bytes;
    pictures_.erase(old);
  }
  // Before the insertion, so the new entry cannot be the one evicted.
  evictLocked(bytes);
  Entry& e = pictures_[k];
  e.pixels = std::move(copy);
  e.bytes = bytes;
  e.width = width;
  e.height = height;
  e.fourBytes = fourBytes;
  e.lastUse.store(++useClock_, std::memory_order_relaxed);
  totalBytes_ += bytes;
}

// Needs mapLock_ held exclusively. Drops the entry with the lowest lastUse until the newcomer
// fits: with a budget of 100, 90 held and 30 coming, entries go until at most 70 remain.
void QVArtworkCache::evictLocked(size_t incomingBytes) {
  while (!pictures_.empty() && totalBytes_ + incomingBytes > budgetBytes_) {
    auto oldest = pictures_.begin();
    for (auto it = pictures_.begin(); it != pictures_.end(); ++it)
      if (it->second.lastUse.load(std::memory_order_relaxed) < oldest->second.lastUse.load(std::memory_order_relaxed))
        oldest = it;
    totalBytes_ -= oldest->second.bytes;
    pictures_.erase(oldest);
  }
}

void QVArtworkCache::clearCache() {
  QVExclusiveLock hold(mapLock_);
  pictures_.clear();
  totalBytes_ = 0;
}

void QVArtworkCache::stopProcessingThread() {
  // The flag ends the serving loop, then the worker goes before curl_, which it uses, and before
  // the map is cleared, so it cannot refill it. A second call finds both pointers null and
  // deinitialises nothing twice.
  stopping_.store(true);
  worker_.reset();
  if (curl_) {
    curl_.reset();
    QVCurlGlobalDeinit();
  }
  clearCache();
}

void QVArtworkCache::setDownloadTimeouts(long connectMs, long totalMs) {
  connectTimeoutMs_ = connectMs;
  totalTimeoutMs_ = totalMs;
}

size_t QVArtworkCache::cachedBytes() {
  QVSharedLock hold(mapLock_);
  return totalBytes_;
}

size_t QVArtworkCache::cachedCount() {
  QVSharedLock hold(mapLock_);
  return pictures_.size();
}

bool QVArtworkCache::isCached(QVString const& key, int w, int h) {
  // lastUse is left alone, so asking does not protect a picture from eviction.
  QVSharedLock hold(mapLock_);
  auto it = pictures_.find(key.toStdString());
  return it != pictures_.end() && it->second.width == w && it->second.height == h;
}
