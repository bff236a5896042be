// The block cache and the streaming step ("SC-streaming"): decoding one-second blocks
// nearest the play head first, pins, eviction, and the pending requests the step carries out.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codecs/QVMasterCodec.h"
#include "common/QVAudioRetireList.h"
#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "dsp/analysis/QVAudioDetection.h"
#include "dsp/deck/CSoundSource.h"
#include "dsp/deck/SharedCells.h"

namespace {

// The floor under a block's pins: the first and the last two blocks stay for the whole track.
int basePins(int index, int count) { return index == 0 || index == count - 1 || index == count - 2 ? 1 : 0; }

}  // namespace

bool CSoundSource::isBlockPresent(int index) const {
  return index >= 0 && index < kMaxBlocks && blocks[index].load(std::memory_order_acquire) != nullptr;
}

CSoundSource::TAudioBlock const* CSoundSource::getBlock(int index) const {
  return index >= 0 && index < kMaxBlocks ? blocks[index].load(std::memory_order_acquire) : nullptr;
}

bool CSoundSource::isBlockLoaded(int index) const {
  return isBlockPresent(index) || (index >= 0 && index < kMaxBlocks && blockAnalysed[index].load(std::memory_order_relaxed));
}

int CSoundSource::GetLoadingProgressPercent() {
  int const count = blockCount.load(std::memory_order_relaxed);
  if (count < 1) return 0;
  int loaded = 0;
  for (int i = 0; i < count; ++i) loaded += isBlockLoaded(i) ? 1 : 0;
  return loaded * 100 / count;
}

int CSoundSource::playHeadBlock() const {
  // A head parked at the very end of a track would name the block after the last one.
  int const block = int(std::floor(position.load(std::memory_order_relaxed))) / kBlockFrames;
  return std::clamp(block, 0, std::max(blockCount.load(std::memory_order_relaxed) - 1, 0));
}

bool CSoundSource::FillBlock(int index) {
  int const count = blockCount.load(std::memory_order_relaxed);
  if (index < 0 || index >= count || isBlockPresent(index)) return false;
  auto* block = new TAudioBlock;
  int const first = index * kBlockFrames;
  int const wanted = std::min(kBlockFrames, length.load(std::memory_order_relaxed) - first);
  // The codec refuses reads below its minimum; the block has room for a whole second.
  int const asked = std::max(wanted, QVMasterCodec::kMinReadFrames);
  int const got = std::clamp(codec->getSamplesShort(block->samples, asked, first), 0, std::max(wanted, 0));
  std::fill(block->samples + 2 * got, block->samples + 2 * kBlockFrames, short(0));
  block->framesRead = got;
  if (analysisDone.load(std::memory_order_relaxed) || tempoFixed.load(std::memory_order_relaxed)) {
    block->bpm.store(bpmResult.load(std::memory_order_relaxed), std::memory_order_relaxed);
    block->bpmKnown.store(true, std::memory_order_relaxed);
  }
  block->pinCount.store(basePins(index, count), std::memory_order_relaxed);

  if (!blockAnalysed[index].load(std::memory_order_relaxed) && !tempoFixed.load(std::memory_order_relaxed) &&
      !analysisComplete.load(std::memory_order_relaxed)) {
    if (detector && got > 0) {
      int const at = index * kValuesPerBlock;
      float cells[kValuesPerBlock];
      shared_cells::copyOut(envelope, at, kValuesPerBlock, cells);
      detector->process(block->samples, got, 2, onset + at, second + at, cells, 0);
      shared_cells::copyIn(envelope, at, kValuesPerBlock, cells);
    }
    blockAnalysed[index].store(1, std::memory_order_relaxed);
    if (blocksAnalysedCount.fetch_add(1, std::memory_order_relaxed) >= count) {
      QVLOG("ERROR -- reporting more blocks processed than there are!");
    }
  }
  if (keepWholeTrack.load(std::memory_order_relaxed)) {
    raiseProgress();
  }
  blocks[index].store(block, std::memory_order_release);
  return true;
}

void CSoundSource::ClearBlock(int index, int force) {
  if (index < 0 || index >= kMaxBlocks || index >= blockCount.load(std::memory_order_relaxed)) return;
  // A forced clear (the close) frees the block whatever is pending: it would leak otherwise.
  if (!force && seekRequested.load(std::memory_order_relaxed) != 0) return;
  std::lock_guard<std::mutex> guard(cacheLock);
  TAudioBlock* block = blocks[index].load(std::memory_order_acquire);
  if (block == nullptr) return;
  if (!force) {
    if (block->pinCount.load(std::memory_order_relaxed) > 0) return;
    int const seekBlock = int(std::floor(seekTarget.load(std::memory_order_relaxed))) / kBlockFrames;
    if (scratching.load(std::memory_order_relaxed) != 0 && std::abs(index - seekBlock) <= 30) return;
    if (keepWholeTrack.load(std::memory_order_relaxed) != 0) return;
  }
  blocks[index].store(nullptr, std::memory_order_release);
  // The audio thread may have taken the pointer just before: it is freed after its callback.
  QVAudioRetireList::instance().retire(block);
}

void CSoundSource::SetCueBuffersAtPos(int frame) {
  if (frame < 1) return;
  int const b = frame / kBlockFrames;
  int const count = blockCount.load(std::memory_order_relaxed);
  std::lock_guard<std::mutex> guard(cacheLock);
  auto pin = [this](int i) {
    if (TAudioBlock* block = blocks[i].load(std::memory_order_acquire)) block->pinCount.fetch_add(1, std::memory_order_relaxed);
  };
  if (b < count) pin(b);
  if (b > 0 && b - 1 < count) pin(b - 1);
  if (b + 1 < count) pin(b + 1);
}

void CSoundSource::ClearCueBuffersAtPos(int frame) {
  if (frame <= 0) return;
  int const b = frame / kBlockFrames;
  ClearCueBufferNumber(b);
  ClearCueBufferNumber(b - 1);
  ClearCueBufferNumber(b + 1);
}

void CSoundSource::ClearCueBufferNumber(int index) {
  int const count = blockCount.load(std::memory_order_relaxed);
  if (index < 0 || index >= kMaxBlocks || index >= count) return;
  std::lock_guard<std::mutex> guard(cacheLock);
  TAudioBlock* block = blocks[index].load(std::memory_order_acquire);
  if (block == nullptr) return;
  int const floor = basePins(index, count);
  int const pins = block->pinCount.load(std::memory_order_relaxed);
  block->pinCount.store(floor < pins ? pins - 1 : floor, std::memory_order_relaxed);
}

void CSoundSource::announceSeek(double target) {
  if (std::fabs(position.load(std::memory_order_relaxed) - target) <= 1.0) return;
  announcedSeekInLoop.store(loopActive.load(std::memory_order_relaxed) != 0, std::memory_order_relaxed);
  announcedSeekFrame.store(int(std::lrint(target)), std::memory_order_release);
  if (isStreamTrack.load(std::memory_order_relaxed) && playing.load(std::memory_order_relaxed) != 0) {
    playEvents.try_push({2, int(std::lrint(position.load(std::memory_order_relaxed))), int(std::lrint(target))});
  }
  // Never blocks: a wake-up lost now is made good by the next interval.
  if (streamingThread) streamingThread->tryWakeUpNow();
}

void CSoundSource::forwardAnnouncedSeek() {
  int const frame = announcedSeekFrame.exchange(-1, std::memory_order_acq_rel);
  if (frame >= 0) codec->announceSeekToSample(frame, announcedSeekInLoop.load(std::memory_order_relaxed));
}

void CSoundSource::drainPlayEvents() {
  // The reports are for a streaming-service loader, which this system never creates.
  TQueueItemPlayEvent event;
  while (playEvents.try_dequeue(event)) {
  }
}

bool CSoundSource::onStreamingStep() const {
  return diskStepThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void CSoundSource::UnSyncThreadProc_DISK() {
  if (diskBusy.exchange(true, std::memory_order_acquire)) return;
  diskStepThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  struct Release {
    std::atomic<bool>& busy;
    std::atomic<std::thread::id>& thread;
    ~Release() {
      thread.store(std::thread::id(), std::memory_order_relaxed);
      busy.store(false, std::memory_order_release);
    }
  } release{diskBusy, diskStepThread};

  QVAudioRetireList::instance().collect();
  drainPlayEvents();
  if (closing.load(std::memory_order_acquire) != 0) return;

  if (loadRequested.load(std::memory_order_acquire)) {
    std::string const path = request.path.toStdString();
    QVLOG(" *|* requesting loading track '%s', CloseSource", path.c_str());
    CloseSource();
    if (!(request.path == lastStreamPath)) {
      QVLOG(" *|* requesting different track (cancel any currently loaded/loading song)");
    }
    if (request.path.contains("pulselocker://song/")) {
      if (request.stream == nullptr || !(request.path == lastStreamPath)) {
        // Fetching the song is the streaming-service loader's work; there is none, so the
        // request ends here with status 1.
        lastStreamPath = request.path;
        loadRequested.exchange(false, std::memory_order_acq_rel);
        QVLOG(" *|* requesting Pulselocker track '%s'", path.c_str());
        return;
      }
      lastStreamPath = QVString();
      QVLOG(" *|* loading same Pulselocker track '%s'", path.c_str());
    }
    QVLOG(" *|* OpenSource track stream=%d", request.stream != nullptr ? 1 : 0);
    OpenSource();
    bool const autoPlay = request.autoPlay;
    request.autoPlay = false;
    loadRequested.exchange(false, std::memory_order_acq_rel);
    if (autoPlay) PlayPause(1);
  }
  if (opened.load(std::memory_order_acquire) == 0) return;
  forwardAnnouncedSeek();
  if (!analysisRunning.load(std::memory_order_acquire) && forceTempoRequested.exchange(false, std::memory_order_acq_rel)) {
    applyForcedTempo();
  }

  int const count = blockCount.load(std::memory_order_relaxed);
  if (seekRequested.load(std::memory_order_relaxed) != 0 && scratching.load(std::memory_order_relaxed) == 0 &&
      ready.load(std::memory_order_relaxed) != 0 && !loadRequested.load(std::memory_order_acquire)) {
    double const target = seekTarget.load(std::memory_order_relaxed);
    int const t = int(std::floor(target)) / kBlockFrames;
    FillBlock(t);
    if (closing.load(std::memory_order_acquire) != 0) return;
    FillBlock(desiredSpeed.load(std::memory_order_relaxed) > 0 ? t + 1 : t - 1);
    exitLoopAtOnce();
    if (target < length.load(std::memory_order_relaxed)) {
      announceSeek(target);
      position.store(target, std::memory_order_relaxed);
    }
    seekRequested.store(0, std::memory_order_relaxed);
    QVThread::sleep_ms(5);
    for (int i = 1; i <= count - 4; ++i) {
      if (i < t - 1 || i > t + 1) ClearBlock(i, 0);
    }
    return;
  }

  int const m = playHeadBlock();
  FillBlock(m);
  if (closing.load(std::memory_order_acquire) != 0) return;
  double const wantedSpeed = desiredSpeed.load(std::memory_order_relaxed);
  bool const noLoop = loopActive.load(std::memory_order_relaxed) == 0 && loopInPending.load(std::memory_order_relaxed) == 0;
  bool const moving = std::fabs(wantedSpeed) > 0.1;
  if (wantedSpeed > 0) {
    if (moving && noLoop) ClearBlock(m - 2, 0);
    FillBlock(m + 1);
  } else {
    if (moving && noLoop) ClearBlock(m + 2, 0);
    FillBlock(m - 1);
  }
  Walk walk = walkBlocks(m, count);
  if (walk == Walk::EndStep) return;
  if (walk == Walk::Done && walkBlocks(0, m) == Walk::EndStep) return;
  startAnalysisWhenComplete();
}

CSoundSource::Walk CSoundSource::walkBlocks(int from, int to) {
  int const count = blockCount.load(std::memory_order_relaxed);
  for (int b = from; b < to; ++b) {
    if (closing.load(std::memory_order_acquire) != 0) return Walk::EndStep;
    int c = playHeadBlock();
    bool const evicting = std::fabs(desiredSpeed.load(std::memory_order_relaxed)) > 0.1 &&
                          playing.load(std::memory_order_relaxed) != 0;
    // A far block of a playing long track that the analysis has had would be freed again at
    // once: decoding it once more per step would keep the disk thread decoding forever.
    bool const wouldBeEvicted = evicting && !keepWholeTrack.load(std::memory_order_relaxed) &&
                                blockAnalysed[b].load(std::memory_order_relaxed) && (b < c - 1 || b > c + 1);
    if (!isBlockPresent(b) && !wouldBeEvicted) {
      FillBlock(b);
      if (loadOrSeekPending()) return Walk::Left;
    }
    c = playHeadBlock();
    if (evicting) {
      if (b < c - 1 || b > c + 1) ClearBlock(b, 0);
      if (!isBlockPresent(c) || (c > 0 && !isBlockPresent(c - 1)) || (c + 1 < count && !isBlockPresent(c + 1))) {
        return Walk::Left;
      }
    }
  }
  return Walk::Done;
}

void CSoundSource::startAnalysisWhenComplete() {
  if (analysisDone.load(std::memory_order_relaxed) || loadOrSeekPending() || GetLoadingProgressPercent() < 100 ||
      analysisStarted.load(std::memory_order_relaxed)) {
    return;
  }
  if (tempoFixed.load(std::memory_order_relaxed)) {
    analysisDone.store(1, std::memory_order_relaxed);
    raiseStatus(kStatusReady);
    return;
  }
  analysisStarted.store(1, std::memory_order_relaxed);
  if (closing.load(std::memory_order_acquire) != 0) return;
  analysisThread.reset();  // an earlier run for this track has ended (analysisRunning is clear)
  analysisRunning.store(true, std::memory_order_release);
  analysisThread = std::make_unique<QVThread>(&CSoundSource::bpmThreadProc, this, 1, -1, "SC-bpm2");
}
