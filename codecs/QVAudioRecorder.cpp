#include "codecs/QVAudioRecorder.h"

#include <algorithm>

#include "codecs/QVDecoderAiff.h"
#include "codecs/QVDecoderWav.h"
#include "codecs/QVEncoderLame.h"
#include "common/QVLogging.h"
#include "common/QVRingBuffer.h"
#include "common/QVThread.h"
#include "platform/system/PlatformSemaphore.h"

namespace {

constexpr int kWriterCodecId = 100;
constexpr int kMp3CodecId = 101;
constexpr int kMp3BitrateKbps = 128;
constexpr int kThreadLevel = 1;

// Marks the producer as inside putSamples for the length of the call. The stores and the
// loads of `recording` are sequentially consistent, so either the producer sees the recording
// ended, or close() sees the producer inside and waits for it.
class ProducerScope {
 public:
  explicit ProducerScope(std::atomic<bool>& inside) : inside_(inside) { inside_.store(true); }
  ~ProducerScope() { inside_.store(false); }
  ProducerScope(ProducerScope const&) = delete;
  ProducerScope& operator=(ProducerScope const&) = delete;

 private:
  std::atomic<bool>& inside_;
};

}  // namespace

QVAudioRecorder::QVAudioRecorder(int async, int mono)
    : QVAudioRecorder(async, mono, QVEncoderLame::defaultLibraryPaths()) {}

QVAudioRecorder::QVAudioRecorder(int async, int mono, std::vector<std::string> const& lamePaths,
                                 int drainIntervalMs)
    : wavWriter(std::make_unique<QVDecoderWav>(kWriterCodecId)),
      aiffWriter(std::make_unique<QVDecoderAiff>(kWriterCodecId)),
      mp3Writer(std::make_unique<QVEncoderLame>(kMp3CodecId, lamePaths)),
      mono(mono != 0),
      channels(mono != 0 ? 1 : 2),
      async(async != 0),
      convertBuffer(new int16_t[kBufferSamples]),
      drainBuffer(new int16_t[kBufferSamples]),
      queue(async != 0 ? std::make_unique<QVRingBuffer>(kQueueBytes, false) : nullptr),
      wakeWorker(std::make_unique<platform::Semaphore>()),
      drainIntervalMs(drainIntervalMs) {
  mp3Writer->setBitrate(kMp3BitrateKbps);
  mp3Writer->setIsVBR(1);
}

QVAudioRecorder::~QVAudioRecorder() { close(); }

QVAudioRecorder::FileKind QVAudioRecorder::kindForName(QVString const& path, bool mp3Available) {
  FileKind kind = kNone;
  // In this order, a later match overriding an earlier one.
  if (path.endsWithAsciiNoCase("wav")) kind = kWav;
  if (path.endsWithAsciiNoCase("aif")) kind = kAiff;
  if (path.endsWithAsciiNoCase("aiff")) kind = kAiff;
  if (path.endsWithAsciiNoCase("ogg")) kind = kOgg;
  if (mp3Available && path.endsWithAsciiNoCase("mp3")) kind = kMp3;
  return kind;
}

bool QVAudioRecorder::writesMp3() const { return mp3Writer && mp3Writer->isOk(); }

int16_t QVAudioRecorder::convertSample(float value) {
  float scaled = value * kScale;
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  if (scaled != scaled) return 0;  // NaN
  return int16_t(scaled);
}

bool QVAudioRecorder::open(QVString const& path) {
  if (recording.load()) return false;
  fileKind = kindForName(path, mp3Writer->isOk());
  QVCodecBase* chosen = nullptr;
  if (fileKind == kMp3) chosen = mp3Writer.get();
  if (fileKind == kAiff) chosen = aiffWriter.get();
  if (fileKind == kWav) chosen = wavWriter.get();
  if (chosen == nullptr) {
    QVLOG("error - cannot record to '%s': names ending in .wav, .aif, .aiff%s are recorded", path.toStdString().c_str(),
          mp3Writer->isOk() ? " or .mp3" : "");
    fileKind = kNone;
    return false;
  }

  format = TDSPAudioFormat{kSampleRate, channels, 16, 16, 0, 0};
  // No producer is in the ring: the last close waited for it to leave, and it stays out
  // while `recording` is false.
  if (async) queue->clear();
  writeError = 0;
  framesWritten = 0;
  queueOverflowed = false;
  overflowLogged = false;
  fileName = path;
  swapBytes = fileKind == kAiff;

  QVCodecBase::OpenStruct request;
  request.path = path;
  request.forWriting = true;
  request.format = format;
  if (!chosen->open(&request)) {
    fileKind = kNone;
    return false;
  }
  writer = chosen;
  if (async) {
    wakeWorker->clear();
    wakeArmed = true;
    stopWorker = false;
    // Run once: the body loops on a wait the producer can end without a lock, which the
    // thread's own interval wait takes.
    thread = std::make_unique<QVThread>(&QVAudioRecorder::recording_thread_function, this, kThreadLevel, -1,
                                        "recording");
  }
  recording.store(true);
  return true;
}

int QVAudioRecorder::putSamples(float* frames, int count) {
  ProducerScope inside(producerInside);
  if (!recording.load() || frames == nullptr || count <= 0) return 0;
  int const framesPerPiece = kBufferSamples / channels;
  for (int done = 0; done < count;) {
    int piece = std::min(count - done, framesPerPiece);
    int samples = piece * channels;
    float const* in = frames + int64_t(done) * channels;
    int16_t* out = convertBuffer.get();
    for (int i = 0; i < samples; ++i) out[i] = convertSample(in[i]);
    if (swapBytes) {
      for (int i = 0; i < samples; ++i) out[i] = int16_t(uint16_t(out[i]) << 8 | uint16_t(out[i]) >> 8);
    }
    if (!async) {
      writeFrames(out, piece);
    } else if (!queue->putBlock(out, samples * 2)) {
      // The worker logs it: the audio thread never does.
      queueOverflowed.store(true);
      writeError = 1;
    }
    done += piece;
  }
  if (async) wakeWorkerWhenFilling();
  return writeError.load() != 0 ? 0 : count;
}

void QVAudioRecorder::wakeWorkerWhenFilling() {
  if (queue->getUsed() >= kWakeBytes && wakeArmed.exchange(false)) wakeWorker->post();
}

void QVAudioRecorder::writeFrames(int16_t const* samples, int frames) {
  QVCodecBase* w = writer.load();
  int written = w != nullptr ? w->putSamples(reinterpret_cast<char const*>(samples), frames) : 0;
  if (written > 0) framesWritten += written;
  if (written < frames) writeError = 1;
}

int QVAudioRecorder::drainQueue() {
  int const frameBytes = channels * 2;
  int const framesPerPiece = kBufferSamples / channels;
  // Only what is there now: a producer that outpaces the disk must not hold the drain forever.
  int available = queue->getUsed() / frameBytes;
  int moved = 0;
  while (moved < available) {
    int piece = std::min(available - moved, framesPerPiece);
    if (!queue->getBlock(drainBuffer.get(), piece * frameBytes, 0)) break;
    writeFrames(drainBuffer.get(), piece);
    moved += piece;
  }
  return moved;
}

void QVAudioRecorder::reportOverflow() {
  if (queueOverflowed.exchange(false) && !overflowLogged) {
    QVLOG("error - recording '%s': the disk did not keep up and audio was dropped", fileName.toStdString().c_str());
    overflowLogged = true;
  }
}

bool QVAudioRecorder::recording_thread_function(void* recorder) {
  if (recorder != nullptr) static_cast<QVAudioRecorder*>(recorder)->asyncRecordingFunction();
  return false;
}

void QVAudioRecorder::asyncRecordingFunction() {
  while (true) {
    bool const woken = wakeWorker->waitFor(drainIntervalMs);
    if (stopWorker.load()) return;
    drainOnWorker(woken);
  }
}

void QVAudioRecorder::drainOnWorker(bool woken) {
  if (!recording.load()) return;
  reportOverflow();
  // Armed before the ring is read: a fill that passes the mark during this drain wakes the
  // next one rather than waiting out the interval.
  wakeArmed = true;
  // A whole interval without audio means the source stopped feeding: report it too. A drain
  // the producer asked for may find nothing when the one before took what it posted for.
  if (drainQueue() == 0 && !woken) writeError = 1;
}

void QVAudioRecorder::close() {
  QVCodecBase* w = writer.load();
  if (!recording.load() || w == nullptr) return;
  recording.store(false);
  while (producerInside.load()) QVThread::sleep_ms(1);
  if (async) {
    stopWorker = true;
    wakeWorker->post();
  }
  thread.reset();  // joins a drain in progress
  if (async) {
    reportOverflow();
    drainQueue();
  }
  w->close();
  writer = nullptr;
  fileKind = kNone;
  writeError = 0;
  framesWritten = 0;
}

float QVAudioRecorder::getSeconds() {
  if (!recording.load()) return 0.0f;
  return float(framesWritten.load()) / float(kSampleRate);
}
