// The time-stretch key lock: "SC-dsp" runs the track through a Rubber Band stretcher ahead
// of the play head into one of two 16-second buffers, and the renderer reads the buffer at
// the play head. It is complete but idle: only tests switch it on, and the granular key lock
// is the one heard. The buffers and "SC-dsp" exist only once the path is chosen and key lock
// asked for.
//
// Threads: the stretcher, the rings and the writing into the buffers belong to "SC-dsp";
// the renderer (audio thread) only reads a buffer up to its published frame count and swaps
// nothing. The step reads cached blocks under the cache lock, so a block cannot be evicted
// while it is copied, and follows the play head through the published head.
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/QVLogging.h"
#include "common/QVRingBuffer.h"
#include "common/QVThread.h"
#include "dsp/deck/CSoundSource.h"

namespace {

constexpr int kRingBytes = 352800;
constexpr int kStepFrames = 22050;  // produced per step
constexpr int kDspIntervalMs = 110;
constexpr int kDspPriority = 5;
constexpr int kSwitchCrossfadeFrames = 88;
constexpr int kFeedFrames = 1024;

}  // namespace

struct CSoundSource::StretchPath {
  struct Buffer {
    std::vector<float> frames = std::vector<float>(2 * size_t(kStretchBufferFrames), 0.0f);
    QVRingBuffer ring{kRingBytes, false};
    std::atomic<double> start{0.0};  // source frame of output frame 0
    std::atomic<double> speed{0.0};  // source frames per output frame; 0 until started
    std::atomic<int> produced{0};    // output frames written
    double scale = 1.0;

    // The source frame that output frame i plays, and the output frame at a source frame.
    double coveredEnd() const {
      return start.load(std::memory_order_relaxed) + produced.load(std::memory_order_acquire) * speed.load(std::memory_order_relaxed);
    }
  };

  RubberBand::RubberBandStretcher stretcher{44100, 2,
                                            RubberBand::RubberBandStretcher::OptionProcessRealTime |
                                                RubberBand::RubberBandStretcher::OptionThreadingNever |
                                                RubberBand::RubberBandStretcher::OptionChannelsTogether,
                                            1.0, 1.0};
  Buffer buffers[2];
  std::atomic<int> active{0};
  std::atomic<bool> wakeLogged{false};  // the audio thread asked for a wake-up
  double fedTo = 0.0;                    // next source frame for the stretcher
  std::vector<float> planarIn[2];
  std::vector<float> planarOut[2];
  std::vector<float> interleaved;
  // Audio thread only.
  int readingBuffer = 0;
  int switchFramesLeft = 0;
};

bool CSoundSource::dspThreadProc(void* self) {
  static_cast<CSoundSource*>(self)->UnSyncThreadProc_DSP();
  return true;
}

void CSoundSource::useTimeStretchKeyLock(bool on) {
  if (on && settings_.keyLockAsked.load(std::memory_order_acquire)) prepareStretchPath();
  settings_.highQualityKeyLock.store(on, std::memory_order_release);
}

// 11 MB of buffers a deck, and a thread: most sets never switch the path on.
void CSoundSource::prepareStretchPath() {
  std::lock_guard<std::mutex> guard(stretchStartLock_);
  if (stretch_.load(std::memory_order_acquire) != nullptr || closing_.load(std::memory_order_acquire)) return;
  auto path = std::make_unique<StretchPath>();
  for (auto& v : path->planarIn) v.resize(kFeedFrames);
  for (auto& v : path->planarOut) v.resize(kFeedFrames);
  path->interleaved.resize(2 * size_t(kFeedFrames));
  // The thread first: the audio thread wakes it once it sees the path, and its steps wait
  // for the path.
  dspThread_ = std::make_unique<QVThread>(&CSoundSource::dspThreadProc, this, kDspPriority, kDspIntervalMs, "SC-dsp");
  stretch_.store(path.release(), std::memory_order_release);
}

void CSoundSource::stopStretchPath() {
  std::lock_guard<std::mutex> guard(stretchStartLock_);
  dspThread_.reset();  // joins: no step runs after this
  delete stretch_.exchange(nullptr, std::memory_order_acq_rel);
}

void CSoundSource::UnSyncThreadProc_DSP() {
  if (!settings_.highQualityKeyLock.load(std::memory_order_relaxed) ||
      streaming_.opened.load(std::memory_order_acquire) == 0 || loadRequested_.load(std::memory_order_acquire) ||
      streaming_.length.load(std::memory_order_relaxed) <= 0 || stretch_.load(std::memory_order_acquire) == nullptr) {
    return;
  }
  StretchPath& path = *stretch_.load(std::memory_order_acquire);
  if (path.wakeLogged.exchange(false, std::memory_order_relaxed)) QVLOG("dsp thread wake now");
  TDeckState const s = published_.read().state;
  double const at = s.transport.position;
  double wanted = s.transport.desiredSpeed;
  if (std::fabs(wanted) < 0.5) wanted = 0.5 * s.transport.direction;
  wanted = std::fabs(wanted);  // the path only runs forward
  double const scale = s.transport.pitchKeyScale;

  int index = path.active.load(std::memory_order_relaxed);
  bool restart = false;
  if (path.buffers[index].speed.load(std::memory_order_relaxed) != wanted || path.buffers[index].scale != scale) {
    index = 1 - index;
    restart = true;
  } else {
    StretchPath::Buffer const& current = path.buffers[index];
    if (current.start.load(std::memory_order_relaxed) <= at && current.coveredEnd() >= at + kBlockFrames) return;
  }
  StretchPath::Buffer& buffer = path.buffers[index];
  if (restart || at < buffer.start.load(std::memory_order_relaxed) || at > buffer.coveredEnd() + kStepFrames) {
    buffer.produced.store(0, std::memory_order_release);
    buffer.ring.clear();
    std::fill(buffer.frames.begin(), buffer.frames.end(), 0.0f);
    double const start = std::max(0.0, at - 0.25 * kStepFrames * wanted);
    buffer.start.store(start, std::memory_order_relaxed);
    buffer.speed.store(wanted, std::memory_order_relaxed);
    buffer.scale = scale;
    path.fedTo = start;
    path.stretcher.reset();
    path.stretcher.setTimeRatio(1.0 / wanted);
    path.stretcher.setPitchScale(scale);
  }

  int const len = streaming_.length.load(std::memory_order_relaxed);
  int made = 0;
  while (made < kStepFrames && !closing_.load(std::memory_order_relaxed)) {
    int const asked = std::clamp(int(path.stretcher.getSamplesRequired()), 0, kFeedFrames);
    if (asked > 0) {
      std::lock_guard<std::mutex> guard(cacheLock_);
      for (int i = 0; i < asked; ++i) {
        int const frame = int(path.fedTo) + i;
        float left = 0.0f;
        float right = 0.0f;
        if (frame < len) readFrame(frame, left, right);
        path.planarIn[0][size_t(i)] = left;
        path.planarIn[1][size_t(i)] = right;
      }
      path.fedTo += asked;
      float const* channels[2] = {path.planarIn[0].data(), path.planarIn[1].data()};
      path.stretcher.process(channels, size_t(asked), path.fedTo >= len);
    }
    int const available = std::min(path.stretcher.available(), kFeedFrames);
    if (available <= 0) {
      if (asked == 0 || path.fedTo >= len) break;
      continue;
    }
    float* outChannels[2] = {path.planarOut[0].data(), path.planarOut[1].data()};
    int const got = int(path.stretcher.retrieve(outChannels, size_t(available)));
    for (int i = 0; i < got; ++i) {
      path.interleaved[2 * size_t(i)] = path.planarOut[0][size_t(i)];
      path.interleaved[2 * size_t(i) + 1] = path.planarOut[1][size_t(i)];
    }
    int const bytes = got * 2 * int(sizeof(float));
    if (!buffer.ring.putBlock(path.interleaved.data(), bytes) || !buffer.ring.getBlock(path.interleaved.data(), bytes, 0)) break;
    int const produced = buffer.produced.load(std::memory_order_relaxed);
    for (int i = 0; i < got; ++i) {
      size_t const slot = size_t((produced + i) % kStretchBufferFrames);
      buffer.frames[2 * slot] = path.interleaved[2 * size_t(i)];
      buffer.frames[2 * slot + 1] = path.interleaved[2 * size_t(i) + 1];
    }
    buffer.produced.store(produced + got, std::memory_order_release);
    made += got;
  }
  path.active.store(index, std::memory_order_release);
}

void CSoundSource::GetSamplesNew(TDeckState& s, float* out, int frames) {
  std::fill_n(out, 2 * size_t(frames), 0.0f);
  render_.rolling = false;  // the granular path, when it comes back, rises from the last frame
  StretchPath* const prepared = stretch_.load(std::memory_order_acquire);
  if (prepared == nullptr || streaming_.opened.load(std::memory_order_acquire) == 0 || frames > kMaxFramesPerCall) return;
  StretchPath& path = *prepared;
  TDeckTransport& t = s.transport;
  double at = t.position;
  applyLoopAndJumpRequests(s, at);
  double const pending = t.pendingPosition;
  t.pendingPosition = -1.0;
  if (pending >= 0) {
    announceSeek(s, pending);
    at = pending;
  }
  int const index = path.active.load(std::memory_order_acquire);
  if (index != path.readingBuffer) {
    path.switchFramesLeft = kSwitchCrossfadeFrames;
    path.readingBuffer = index;
  }
  auto read = [&](StretchPath::Buffer const& buffer, double source, float& left, float& right) {
    double const step = buffer.speed.load(std::memory_order_relaxed);
    int const produced = buffer.produced.load(std::memory_order_acquire);
    if (step <= 0) return false;
    long const i = std::lrint((source - buffer.start.load(std::memory_order_relaxed)) / step);
    if (i < 0 || i >= produced || i < produced - kStretchBufferFrames) return false;
    size_t const slot = size_t(i % kStretchBufferFrames);
    left = buffer.frames[2 * slot];
    right = buffer.frames[2 * slot + 1];
    return true;
  };
  int const len = streaming_.length.load(std::memory_order_relaxed);
  double const v = t.speed;
  float heldLeft = t.lastLeft;
  float heldRight = t.lastRight;
  for (int k = 0; k < frames && t.playing != 0; ++k) {
    float left = 0.0f;
    float right = 0.0f;
    if (!read(path.buffers[index], at, left, right)) {
      // Not produced yet: silence, and "SC-dsp" logs the wake-up (the audio thread never logs).
      path.wakeLogged.store(true, std::memory_order_relaxed);
      if (dspThread_) dspThread_->tryWakeUpNow();
      break;
    }
    if (path.switchFramesLeft > 0) {
      float oldLeft = 0.0f;
      float oldRight = 0.0f;
      if (read(path.buffers[1 - index], at, oldLeft, oldRight)) {
        float const w = float(path.switchFramesLeft) / kSwitchCrossfadeFrames;
        left = left * (1.0f - w) + oldLeft * w;
        right = right * (1.0f - w) + oldRight * w;
      }
      --path.switchFramesLeft;
    }
    out[2 * k] = heldLeft = left;
    out[2 * k + 1] = heldRight = right;
    at += v;
    bool const inLoop = runLoopAtFrame(s, at);
    if (!inLoop && at > len - 1) {
      at = len - 1;
      break;
    }
  }
  t.position = at;
  t.lastLeft = heldLeft;
  t.lastRight = heldRight;
}
