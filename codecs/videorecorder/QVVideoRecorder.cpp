/*
 * Passes frames and sound from the threads that produce them to one writer thread, which feeds the
 * encoder. Frames travel as heap pointers through a lock-free queue, sound as bytes through a
 * ring, and recording_ is the gate both producers check. The first frame's size opens the file.
 * Stopping closes the gate and drops the writer thread before the main thread touches encoder_, so
 * the encoder has one user at a time.
 */
#include "codecs/videorecorder/QVVideoRecorder.h"

#include <vector>

#include "codecs/QVFFMpegLib.h"
#include "codecs/QVVideoFileEncoder.h"
#include "common/QVLogging.h"
#include "common/QVRingBuffer.h"
#include "common/QVThread.h"

namespace {
// One stereo frame is 8 bytes, so the ring's 352800 bytes hold 44100 frames, one second of sound.
constexpr int kBytesPerFrame = 2 * static_cast<int>(sizeof(float));
// Sound is taken from the ring in pieces of this many frames.
constexpr int kSoundChunkFrames = 4096;
}  // namespace

// The queue carries raw pointers: whoever dequeues a frame must delete it and lower queued_.
struct QVVideoRecorder::Frame {
  std::unique_ptr<uint8_t[]> pixels;
  int width = 0;
  int height = 0;
  bool flipped = false;
  double seconds = 0.0;
};

QVVideoRecorder::QVVideoRecorder() : audioRing_(std::make_unique<QVRingBuffer>(kAudioRingBytes, false)) {
  initFFmpegLib();
}

QVVideoRecorder::~QVVideoRecorder() {
  close();
  // A render pass that saw recording_ still true may push a frame after close() has emptied the
  // queue.
  discardQueued();
  deinitFFmpegLib();
}

bool QVVideoRecorder::start(std::string const& fileName) {
  close();
  // Frames a render pass handed over while the last recording was closing.
  discardQueued();
  discardSound();
  fileName_ = fileName;
  encoder_ = std::make_unique<QVVideoFileEncoder>();
  encoder_->allowH264(allowH264_);
  encoderFailed_ = false;
  framesRecorded_.store(0);
  framesDropped_.store(0);
  // Raised before the release store to recording_, so a render thread that sees the recording
  // running also sees its new session number.
  session_.fetch_add(1, std::memory_order_relaxed);
  recording_.store(true, std::memory_order_release);
  writerThread_ = std::make_unique<QVThread>(&QVVideoRecorder::writerStep, this, 0, kWriterIntervalMs, "videoRecorder");
  QVLOG("video recording started: '%s'", fileName.c_str());
  return true;
}

void QVVideoRecorder::putVideoFrame(std::unique_ptr<uint8_t[]> pixels, int width, int height, int flipped) {
  if (!isRecording() || pixels == nullptr) return;
  int const session = session_.load(std::memory_order_relaxed);
  // start() never touches the timer, which belongs to the render thread; a changed session number
  // makes this thread restart it, so each recording's times begin anew.
  if (timedSession_ != session) {
    frameTimer_ = QVHighPrecisionTimeCounter();
    timedSession_ = session;
  }
  frameTimer_.takeNewMeasurement();
  double const seconds = static_cast<double>(frameTimer_.latest - frameTimer_.first) / 1000.0;
  putVideoFrameAt(std::move(pixels), width, height, flipped != 0, seconds);
}

void QVVideoRecorder::putVideoFrameAt(std::unique_ptr<uint8_t[]> pixels, int width, int height, bool flipped,
                                      double seconds) {
  if (width < 0) width = kDefaultWidth;
  if (height < 0) height = kDefaultHeight;
  if (!isRecording() || pixels == nullptr || width < kMinimumSize || height < kMinimumSize) return;
  // The place is reserved before the push, so the writer's decrement cannot take the count below
  // zero. With 192 frames waiting, fetch_add returns 192 and the reservation is undone.
  if (queued_.fetch_add(1, std::memory_order_acq_rel) >= kQueueFrames) {
    queued_.fetch_sub(1, std::memory_order_acq_rel);
    framesDropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  auto* frame = new Frame{std::move(pixels), width, height, flipped, seconds};
  if (!frameQueue_.push(frame)) {
    delete frame;
    queued_.fetch_sub(1, std::memory_order_acq_rel);
    framesDropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // Counts frames accepted into the queue, whether or not they are encoded later.
  framesRecorded_.fetch_add(1, std::memory_order_relaxed);
}

void QVVideoRecorder::putAudioSamples(float const* frames, int count) {
  // The upper bound is the ring's whole capacity, 44100 frames; it also keeps the byte count below
  // from overflowing.
  if (!isRecording() || frames == nullptr || count <= 0 || count > kAudioRingBytes / kBytesPerFrame) return;
  audioRing_->putBlock(frames, count * kBytesPerFrame);
}

bool QVVideoRecorder::writerStep(void* self) {
  auto* recorder = static_cast<QVVideoRecorder*>(self);
  if (!recorder->writerHeld_.load()) recorder->writeQueued();
  return true;
}

// Runs on the writer thread, and once more on the main thread from close() after that thread is
// dropped.
void QVVideoRecorder::writeQueued() {
  Frame* frame = nullptr;
  while (frameQueue_.try_dequeue(frame)) {
    queued_.fetch_sub(1, std::memory_order_acq_rel);
    std::unique_ptr<Frame> owned(frame);
    writeFrame(*owned);
    // The sound keeps pace with the pictures even when frames arrive as fast as they go.
    writeSound();
  }
  writeSound();
}

void QVVideoRecorder::writeFrame(Frame& frame) {
  // After a failure frames are still dequeued and freed, just not encoded, so the queue keeps
  // draining.
  if (encoderFailed_ || !encoder_) return;
  if (!encoder_->isOpen() && !encoder_->open(fileName_, frame.width, frame.height, kFps)) {
    QVLOG("error: video recording: cannot record into '%s'", fileName_.c_str());
    encoderFailed_ = true;
    return;
  }
  if (!encoder_->writePicture(frame.pixels.get(), frame.width, frame.height, frame.flipped, frame.seconds))
    encoderFailed_ = true;
}

void QVVideoRecorder::writeSound() {
  // Sound waits in the ring until the first frame has opened the file.
  if (encoderFailed_ || !encoder_ || !encoder_->isOpen()) return;
  std::vector<float> chunk(static_cast<size_t>(kSoundChunkFrames) * 2);
  for (;;) {
    // Only whole stereo frames are taken. With 80000 bytes waiting, the rounds take 4096, 4096 and
    // 1808 frames, and the next finds none.
    int const frames = std::min(audioRing_->getUsed() / kBytesPerFrame, kSoundChunkFrames);
    if (frames <= 0 || !audioRing_->getBlock(chunk.data(), frames * kBytesPerFrame, 0)) return;
    if (!encoder_->writeSound(chunk.data(), frames)) {
      encoderFailed_ = true;
      return;
    }
  }
}

bool QVVideoRecorder::stopFeeding() {
  // The exchange lets one caller through per recording; a second close() or abandon() returns
  // without doing anything.
  if (!recording_.exchange(false, std::memory_order_acq_rel)) return false;
  writerThread_.reset();
  return true;
}

bool QVVideoRecorder::close() {
  if (!stopFeeding()) return false;
  writeQueued();
  // If no frame ever opened the encoder, finish() returns false and so does close(): sound alone
  // makes no file.
  bool const written = !encoderFailed_ && encoder_ && encoder_->finish();
  encoder_.reset();
  discardSound();
  QVLOG("video recording %s: '%s', %d frames, %d dropped", written ? "written" : "failed", fileName_.c_str(),
        framesRecorded_.load(), framesDropped_.load());
  framesRecorded_.store(0);
  return written;
}

void QVVideoRecorder::abandon() {
  if (!stopFeeding()) return;
  // Destroying an encoder that is still open abandons its file.
  encoder_.reset();
  discardQueued();
  discardSound();
  framesRecorded_.store(0);
}

void QVVideoRecorder::discardQueued() {
  Frame* frame = nullptr;
  while (frameQueue_.try_dequeue(frame)) {
    queued_.fetch_sub(1, std::memory_order_acq_rel);
    delete frame;
  }
}

void QVVideoRecorder::discardSound() {
  // From the consumer's side, so a block the audio thread is putting right now stays whole.
  int const used = audioRing_->getUsed();
  if (used > 0) audioRing_->getBlock(nullptr, used, 0);
}
