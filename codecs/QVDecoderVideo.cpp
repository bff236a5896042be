#include "codecs/QVDecoderVideo.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "common/FileUtils.h"
#include "common/QVLogging.h"

namespace {

// Zero-initialised before any constructor runs, so no "inited" flag is needed.
std::atomic<QVDecoderVideo*> codecArray[QVDecoderVideo::kRegistrySize];

bool inRegistry(int playerId) { return playerId >= 0 && playerId < QVDecoderVideo::kRegistrySize; }

// The sound of a karaoke pair: the .mp3 beside the .cdg, else the .wav. The extension's case
// follows the .cdg's, as pairs copied from discs are often upper case throughout.
QVString karaokeSoundPath(QVString const& cdgPath) {
  QVString const base = cdgPath.left(cdgPath.len() - 3);
  bool const upper = cdgPath.endsWith("CDG");
  QVString const mp3 = base + QVString(upper ? "MP3" : "mp3");
  if (FileExists(codecSourcePath(mp3))) return mp3;
  return base + QVString(upper ? "WAV" : "wav");
}

}  // namespace

QVDecoderVideo::QVDecoderVideo(int playerId) : QVCodecBase(playerId) {
  if (inRegistry(playerId)) codecArray[playerId].store(this);
}

QVDecoderVideo::~QVDecoderVideo() {
  close();
  // A renderer made later looks its decoder up by id: it must not find this one once gone.
  if (inRegistry(codecId)) {
    QVDecoderVideo* self = this;
    codecArray[codecId].compare_exchange_strong(self, nullptr);
  }
}

QVDecoderVideo* QVDecoderVideo::getCodecById(int playerId) {
  return inRegistry(playerId) ? codecArray[playerId].load() : nullptr;
}

bool QVDecoderVideo::acceptsPath(QVString const& path) {
  static char const* const kExtensions[] = {"avi", "asf", "flv",  "mkv", "mpg", "mpe", "mpeg",
                                            "divx", "mov", "m4v", "mp4", "wmv", "cdg"};
  for (char const* extension : kExtensions) {
    if (path.endsWithAsciiNoCase(extension)) return true;
  }
  return false;
}

namespace {
int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void QVDecoderVideo::noteRenderPass() { lastRenderPassNs.store(steadyNowNs()); }

bool QVDecoderVideo::renderSideDraws(int64_t nowNs) const {
  int64_t const last = lastRenderPassNs.load();
  return last != 0 && nowNs - last < int64_t{kRenderPassGapMs} * 1000000;
}

void QVDecoderVideo::waitForRenderSide(char const* change) {
  // The limit is on the clock: a loaded machine oversleeps every step, and counting steps
  // let a close wait half as long again as promised.
  auto const start = std::chrono::steady_clock::now();
  auto const deadline = start + std::chrono::milliseconds(kHandshakeTimeoutMs);
  while (renderHandshake.load() != 0 && !noWait.load()) {
    auto const now = std::chrono::steady_clock::now();
    // A render side that does not draw would never take it: the bits wait in the word for
    // the next pass, which takes them in order.
    if (!renderSideDraws(steadyNowNs())) {
      QVLOG("QVDecoderVideo %d - no video pass is drawing: the %s goes on without the render side", codecId, change);
      return;
    }
    if (now >= deadline) {
      long long const waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
      QVLOG("warning: QVDecoderVideo %d - the render side did not take the %s within %lld ms, going on", codecId,
            change, waitedMs);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kHandshakeStepMs));
  }
}

void QVDecoderVideo::beforeOpen(OpenStruct const& request) {
  if (opened.load()) return;
  if (request.videoPath.isEmpty() && !acceptsPath(request.path)) return;
  waitForRenderSide("last change");
}

void QVDecoderVideo::afterClose() {
  if (isDeck()) waitForRenderSide("close");
}

bool QVDecoderVideo::open(OpenStruct* request) {
  if (opened.load()) {
    QVLOG("warning: QVDecoderVideo::Open - already opened (1)");
    return false;
  }
  if (request == nullptr) return false;
  // Other names are the audio codec's business: refused without a word.
  if (request->videoPath.isEmpty() && !acceptsPath(request->path)) return false;
  bool const cdg = request->path.endsWithAsciiNoCase("cdg");
  silentAudio.store(false);

  QVString const videoPath = request->videoPath.isEmpty() ? request->path : request->videoPath;
  QVString const soundPath = cdg ? karaokeSoundPath(request->path) : request->path;
  bool videoOpened;
  {
    std::lock_guard<std::mutex> lock(videoLock);
    videoOpened = video.openVideoStream(videoPath, request->stream, cdg);
  }
  if (!videoOpened) {
    QVLOG("error - OpenVideoStream");
    return false;
  }

  TDSPAudioFormat format = request->format;
  if (audio.openAudioStream(codecSourcePath(soundPath), request->stream, &format)) {
    soundRate.store(audio.getSampleRate());
  } else {
    QVLOG("video without an audio stream/track - generating silence");
    silentAudio.store(true);
    float seconds;
    {
      std::lock_guard<std::mutex> lock(videoLock);
      seconds = video.getSeconds();
    }
    format = TDSPAudioFormat{kSilentSampleRate, 2, 16, 16, 0, int(std::lround(double(seconds) * kSilentSampleRate))};
    soundRate.store(kSilentSampleRate);
  }
  soundPtsStart.store(0);
  request->format = format;
  request->videoPath = videoPath;
  opened.store(true);
  renderHandshake.fetch_or(kHandshakeOpened);
  return true;
}

void QVDecoderVideo::close() {
  if (!opened.load()) return;
  opened.store(false);
  renderHandshake.fetch_or(kHandshakeClosed);
  // Only the decks' renderers answer the handshake; nobody would clear the word for others.
  if (!isDeck()) renderHandshake.store(0);
  {
    std::lock_guard<std::mutex> lock(videoLock);
    video.closeVideoStream();
  }
  audio.closeAudioStream();
}

int QVDecoderVideo::getSamples(char* buffer, int frames, int startFrame) {
  if (!opened.load() || buffer == nullptr || frames <= 0) return 0;
  if (silentAudio.load()) {
    std::memset(buffer, 0, size_t(frames) * 4);
    return frames;
  }
  int const got = audio.getSamples(buffer, frames, startFrame);
  soundPtsStart.store(audio.getAudioPtsStart());
  return got;
}

float QVDecoderVideo::getSeconds() {
  if (silentAudio.load()) {
    std::lock_guard<std::mutex> lock(videoLock);
    return video.getSeconds();
  }
  return audio.getSeconds();
}

// The call is made under the lock, so that once SetOnAnnounceSeekToSampleCallBack has taken a
// listener off, no call to it is still on its way: its owner may be destroyed right after.
void QVDecoderVideo::announceSeekToSample(int sample, bool flag) {
  int const rate = soundRate.load();
  std::lock_guard<std::mutex> lock(callbackLock);
  if (seekCallback != nullptr && rate > 0) seekCallback(seekCallbackUser, float(sample) / float(rate), flag ? 1 : 0);
}

void QVDecoderVideo::SetOnAnnounceSeekToSampleCallBack(SeekCallback callback, void* user) {
  std::lock_guard<std::mutex> lock(callbackLock);
  seekCallback = callback;
  seekCallbackUser = user;
}

int QVDecoderVideo::GetSampleRate() { return soundRate.load(); }

double QVDecoderVideo::GetFrameRate() {
  std::lock_guard<std::mutex> lock(videoLock);
  return video.getFrameRate();
}

int QVDecoderVideo::GetFrameWidth() {
  std::lock_guard<std::mutex> lock(videoLock);
  return video.getFrameWidth();
}

int QVDecoderVideo::GetFrameHeight() {
  std::lock_guard<std::mutex> lock(videoLock);
  return video.getFrameHeight();
}

double QVDecoderVideo::GetFirstFramePts() {
  std::lock_guard<std::mutex> lock(videoLock);
  return video.getFirstFramePts();
}

bool QVDecoderVideo::IsCDG() {
  std::lock_guard<std::mutex> lock(videoLock);
  return video.isOpened() && video.isCDG();
}

bool QVDecoderVideo::GetNextFrame(void* picture, double* pts, int seekSample) {
  std::lock_guard<std::mutex> lock(videoLock);
  if (!opened.load()) return false;
  return video.getNextFrame(picture, pts, seekSample, soundRate.load(), soundPtsStart.load(), false);
}
