// The worker side of a deck's picture: keeping the ring of decoded frames just ahead of the
// deck's position, seeking the decoder when the position jumped away from what is buffered.
#include <cmath>

#include "gui_nodes/video/QVVideoFrameDecoder.h"
#include "gui_nodes/video/QVVideoSourceRenderer.h"

void QVVideoSourceRenderer::workerCycle() {
  if (!decoder_ || ring_.count() == 0) return;
  std::atomic<uint32_t>& handshake = decoder_->handshake();
  if (handshake.load() != 0) return;  // an open or close is pending
  // The ring was sized for the picture at the start; another size waits for the next start.
  if (decoder_->frameWidth() != frameWidth_ || decoder_->frameHeight() != frameHeight_) return;
  bool const cdg = decoder_->isCDG();
  double const lookAhead = cdg ? kLookAheadCDGSeconds : kLookAheadSeconds;
  double pos = 0.0;
  double len = 0.0;
  positionAndLength(pos, len);
  double target = pos + lookAhead;
  if (len > 0.0 && target > len) target -= len;  // the look-ahead wraps to the start
  double const previous = lastSourcePos_;
  lastSourcePos_ = pos;

  double smallest = 0.0;
  double largest = 0.0;
  ring_.range(smallest, largest);
  bool const buffered = target > smallest && target <= largest;
  bool const due = cdg ? target > largest : !buffered;
  if (!due && !seekAnnounced_.load()) return;

  double pts = 0.0;
  int attempts = 1;
  int const first = decodeInto(seekSampleFor(pos, previous, cdg), pos, pts);
  decodedOnce_ = true;
  if (first == kRingFull) return;
  double lastPts = first >= 0 ? pts : -1.0;
  while (lastPts < pos + lookAhead / 2.0 && attempts < kMaxAttemptsPerCycle) {
    if (handshake.load() != 0) return;
    ++attempts;
    int const index = decodeInto(-1, pos, pts);
    if (index == kRingFull) return;
    if (index >= 0) lastPts = pts;
  }
}

// The decoder's seek position for this cycle's first frame, or -1 for none; resets the ring
// when it seeks.
int QVVideoSourceRenderer::seekSampleFor(double pos, double previous, bool cdg) {
  if (ring_.hasFrameWithin(pos, kShownWithinSeconds)) return -1;
  bool const announced = seekAnnounced_.load();
  if (!decodedOnce_ || (cdg && !announced)) return -1;
  seekAnnounced_.store(false);
  int const rate = decoder_->sampleRate();
  long const sample = std::lround(rate * pos);
  writeIndex_ = -1;
  lastSourcePos_ = -1.0;
  ring_.clear();
  // Backwards (or CD+G, whose picture builds up) from one second before, else just before.
  long const before = cdg || previous > pos ? rate : std::lround(rate / 10.0);
  return sample > before ? static_cast<int>(sample - before) : 0;
}

// Decodes into the entry after the last written one (skipping entries without memory and the
// one being uploaded); the entry's index, kDecodeFailed, or kRingFull when that entry still
// holds a frame the deck at `pos` shows now or soon: a ring shorter than the look-ahead keeps
// the picture in step rather than running ahead of the sound.
int QVVideoSourceRenderer::decodeInto(int seekSample, double pos, double& pts) {
  int const count = ring_.count();
  for (int step = 1; step <= count; ++step) {
    int const index = (writeIndex_ + step) % count;
    if (ring_.isNeeded(index, pos)) return kRingFull;
    uint8_t* const pixels = ring_.beginWrite(index);
    if (pixels == nullptr) continue;
    if (!decoder_->nextFrame(pixels, &pts, seekSample)) return kDecodeFailed;
    if (selfId_ >= 2) pts -= decoder_->firstFramePts();
    ring_.publish(index, pts);
    writeIndex_ = index;
    return index;
  }
  return kDecodeFailed;
}
