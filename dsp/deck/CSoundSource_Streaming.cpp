// The block cache and the streaming step ("SC-streaming"): the load it carries out, decoding
// one-second blocks nearest the play head first, pins, eviction, and the seek announcements it
// forwards to the codec. It follows the play head through what the audio thread publishes.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codecs/QVMasterCodec.h"
#include "common/QVAudioRetireList.h"
#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "common/SharedCells.h"
#include "dsp/analysis/QVAudioDetection.h"
#include "dsp/deck/CSoundSource.h"

namespace {

// The floor under a block's pins: the first and the last two blocks stay for the whole track.
int basePins(int index, int count) { return index == 0 || index == count - 1 || index == count - 2 ? 1 : 0; }

// A scratching deck keeps the blocks within this reach of the block of the last seek target.
// Nothing in this system posts a seek target, so the reach is counted from block 0.
constexpr int kScratchKeepsBlocks = 30;
constexpr int kSeekTargetBlock = 0;

}  // namespace

bool CSoundSource::isBlockPresent(int index) const {
  return index >= 0 && index < kMaxBlocks && cache_.blocks[index].load(std::memory_order_acquire) != nullptr;
}

CSoundSource::TAudioBlock const* CSoundSource::getBlock(int index) const {
  return index >= 0 && index < kMaxBlocks ? cache_.blocks[index].load(std::memory_order_acquire) : nullptr;
}

bool CSoundSource::isBlockLoaded(int index) const {
  return isBlockPresent(index) ||
         (index >= 0 && index < kMaxBlocks && cache_.analysed[index].load(std::memory_order_relaxed));
}

int CSoundSource::GetLoadingProgressPercent() {
  int const count = streaming_.blockCount.load(std::memory_order_acquire);
  if (count < 1) return 0;
  int loaded = 0;
  for (int i = 0; i < count; ++i) loaded += isBlockLoaded(i) ? 1 : 0;
  return loaded * 100 / count;
}

TDeckHead CSoundSource::followedHead() const {
  TDeckHead head = head_.read();
  if (head.opens == streaming_.opens) return head;
  // The audio thread still plays (or holds) the previous track: decoding and eviction follow
  // the new one from where its open puts it, at rest.
  TDeckHead opened;
  opened.position = streaming_.openedAt;
  opened.frames = streaming_.length.load(std::memory_order_relaxed);
  opened.opens = streaming_.opens;
  return opened;
}

int CSoundSource::playHeadBlock() const {
  // A head parked at the very end of a track would name the block after the last one.
  int const block = int(std::floor(followedHead().position)) / kBlockFrames;
  return std::clamp(block, 0, std::max(streaming_.blockCount.load(std::memory_order_relaxed) - 1, 0));
}

bool CSoundSource::FillBlock(int index) {
  int const count = streaming_.blockCount.load(std::memory_order_relaxed);
  if (index < 0 || index >= count || isBlockPresent(index)) return false;
  auto* block = new TAudioBlock;
  int const first = index * kBlockFrames;
  int const wanted = std::min(kBlockFrames, streaming_.length.load(std::memory_order_relaxed) - first);
  // The codec refuses reads below its minimum; the block has room for a whole second.
  int const asked = std::max(wanted, QVMasterCodec::kMinReadFrames);
  int const delivered = streaming_.codec->getSamplesShort(block->samples, asked, first);
  int const got = std::clamp(delivered, 0, std::max(wanted, 0));
  std::fill(block->samples + 2 * got, block->samples + 2 * kBlockFrames, short(0));
  block->framesRead = got;
  if (analysis_.done.load(std::memory_order_relaxed)) {
    block->bpm.store(analysis_.bpmResult.load(std::memory_order_relaxed), std::memory_order_relaxed);
    block->bpmKnown.store(true, std::memory_order_relaxed);
  }
  block->pinCount.store(basePins(index, count), std::memory_order_relaxed);

  if (!cache_.analysed[index].load(std::memory_order_relaxed) && !analysis_.complete.load(std::memory_order_relaxed)) {
    std::shared_ptr<TDeckDisplayArrays> const arrays = displayArrays_.load();
    if (analysis_.detector && arrays && got > 0) {
      // The audio thread reads the envelope and the render thread draws the onset curve
      // meanwhile: the analyser works on a copy of the block's envelope cells and on the
      // onset curve's own working array, and the results go to the shared cells.
      int const at = index * kValuesPerBlock;
      float envelope[kValuesPerBlock];
      shared_cells::copyOut(arrays->envelope.get(), at, kValuesPerBlock, envelope);
      analysis_.detector->process(block->samples, got, 2, arrays->onsetWork.get() + at, arrays->second.get() + at,
                                  envelope, 0);
      shared_cells::copyIn(arrays->onset.get(), at, kValuesPerBlock, arrays->onsetWork.get() + at);
      shared_cells::copyIn(arrays->envelope.get(), at, kValuesPerBlock, envelope);
    }
    cache_.analysed[index].store(1, std::memory_order_relaxed);
    if (analysis_.blocksAnalysed.fetch_add(1, std::memory_order_relaxed) >= count) {
      QVLOG("ERROR -- reporting more blocks processed than there are!");
    }
  }
  if (streaming_.keepWholeTrack.load(std::memory_order_relaxed)) {
    raiseProgress();
  }
  cache_.blocks[index].store(block, std::memory_order_release);
  // A negative count is a read error, not the end: the block stays silent and the length holds.
  if (delivered >= 0 && got < wanted) noteDecodedEnd(first + got);
  return true;
}

void CSoundSource::noteDecodedEnd(int frame) {
  int const length = streaming_.length.load(std::memory_order_relaxed);
  if (frame >= length) return;
  QVLOG("the decoder ended at frame %d of the %d the file declares: the track is that long", frame, length);
  int const count = (frame + kBlockFrames - 1) / kBlockFrames;
  int const before = streaming_.blockCount.load(std::memory_order_relaxed);
  // The blocks past the end hold only silence: out before the count shrinks past them.
  for (int i = std::max(count, 1); i < before; ++i) ClearBlock(i, 1);
  streaming_.length.store(frame, std::memory_order_relaxed);
  streaming_.blockCount.store(std::max(count, 1), std::memory_order_release);
  streaming_.capacityFrames.store(std::max(count, 1) * kBlockFrames, std::memory_order_relaxed);
  // During the open nothing has heard of the track yet: the open reports the length found.
  if (streaming_.opened.load(std::memory_order_acquire) == 0) return;
  request(TDeckRequest::of(TDeckRequest::kTrackShortened, frame, int(streaming_.opens)));
  if (!loadRequested_.load(std::memory_order_acquire)) visibleLength_.store(frame, std::memory_order_release);
}

void CSoundSource::ClearBlock(int index, int force) {
  if (index < 0 || index >= kMaxBlocks || index >= streaming_.blockCount.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> guard(cacheLock_);
  TAudioBlock* block = cache_.blocks[index].load(std::memory_order_acquire);
  if (block == nullptr) return;
  // A forced clear (the close) frees the block whatever holds it: it would leak otherwise.
  if (!force) {
    if (block->pinCount.load(std::memory_order_relaxed) > 0) return;
    if (followedHead().scratching != 0 && std::abs(index - kSeekTargetBlock) <= kScratchKeepsBlocks) return;
    if (streaming_.keepWholeTrack.load(std::memory_order_relaxed) != 0) return;
  }
  cache_.blocks[index].store(nullptr, std::memory_order_release);
  // The audio thread may have taken the pointer just before: it is freed after its callback.
  QVAudioRetireList::instance().retire(block);
}

void CSoundSource::SetCueBuffersAtPos(int frame) {
  if (frame < 1) return;
  int const b = frame / kBlockFrames;
  int const count = streaming_.blockCount.load(std::memory_order_relaxed);
  std::lock_guard<std::mutex> guard(cacheLock_);
  auto pin = [this](int i) {
    if (TAudioBlock* block = cache_.blocks[i].load(std::memory_order_acquire)) block->pinCount.fetch_add(1, std::memory_order_relaxed);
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
  int const count = streaming_.blockCount.load(std::memory_order_relaxed);
  if (index < 0 || index >= kMaxBlocks || index >= count) return;
  std::lock_guard<std::mutex> guard(cacheLock_);
  TAudioBlock* block = cache_.blocks[index].load(std::memory_order_acquire);
  if (block == nullptr) return;
  int const floor = basePins(index, count);
  int const pins = block->pinCount.load(std::memory_order_relaxed);
  block->pinCount.store(floor < pins ? pins - 1 : floor, std::memory_order_relaxed);
}

// A cue moved since the last step moves its pins: its old blocks lose one, its new ones gain
// one. Only for the cue slots of the track this thread opened last, once the audio thread has
// taken that open.
void CSoundSource::followCuePins() {
  TDeckState const s = published_.read().state;
  if (!s.track.open || s.track.opens != streaming_.pinnedOpens) return;
  for (int slot = 0; slot < kCueSlots; ++slot) {
    int const frame = s.cues.frames[slot];
    if (frame == streaming_.pinnedCues[slot]) continue;
    ClearCueBuffersAtPos(streaming_.pinnedCues[slot]);
    SetCueBuffersAtPos(frame);
    streaming_.pinnedCues[slot] = frame;
  }
}

void CSoundSource::announceSeek(TDeckState const& s, double target) {
  if (std::fabs(s.transport.position - target) <= 1.0) return;
  streaming_.announcedSeekInLoop.store(s.loops.active != 0, std::memory_order_relaxed);
  streaming_.announcedSeekFrame.store(int(std::lrint(target)), std::memory_order_release);
  if (s.track.stream && s.transport.playing != 0) {
    playEvents_.try_push({2, int(std::lrint(s.transport.position)), int(std::lrint(target))});
  }
  // Never blocks: a wake-up lost now is made good by the next interval.
  if (streaming_.thread) streaming_.thread->tryWakeUpNow();
}

void CSoundSource::forwardAnnouncedSeek() {
  int const frame = streaming_.announcedSeekFrame.exchange(-1, std::memory_order_acq_rel);
  if (frame >= 0) {
    streaming_.codec->announceSeekToSample(frame, streaming_.announcedSeekInLoop.load(std::memory_order_relaxed));
  }
}

void CSoundSource::drainPlayEvents() {
  // The reports are for a streaming-service loader, which this system never creates.
  TQueueItemPlayEvent event;
  while (playEvents_.try_dequeue(event)) {
  }
}

bool CSoundSource::onStreamingStep() const {
  return streaming_.stepThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

// The load path of the step: the old track closes, the new one opens, and the request ends.
void CSoundSource::takeLoadInStep() {
  QVCodecBase::OpenStruct& request = streaming_.request;
  std::string const path = request.path.toStdString();
  QVLOG(" *|* requesting loading track '%s', CloseSource", path.c_str());
  CloseSource();
  if (!(request.path == streaming_.lastStreamPath)) {
    QVLOG(" *|* requesting different track (cancel any currently loaded/loading song)");
  }
  bool opened = false;
  bool const pulselocker = request.path.contains("pulselocker://song/");
  bool const forTheLoader = pulselocker && (request.stream == nullptr || !(request.path == streaming_.lastStreamPath));
  if (forTheLoader) {
    // Fetching the song is the streaming-service loader's work; there is none, so the request
    // ends here with status 1 and no track.
    streaming_.lastStreamPath = request.path;
    QVLOG(" *|* requesting Pulselocker track '%s'", path.c_str());
    this->request(TDeckRequest::of(TDeckRequest::kTrackClosed));
  } else {
    if (pulselocker) {
      streaming_.lastStreamPath = QVString();
      QVLOG(" *|* loading same Pulselocker track '%s'", path.c_str());
    }
    QVLOG(" *|* OpenSource track stream=%d", request.stream != nullptr ? 1 : 0);
    opened = OpenSource();
    if (request.autoPlay) this->request(TDeckRequest::of(TDeckRequest::kPlayPause, 1));
    request.autoPlay = false;
  }
  // The request ends before its outcome shows (the length, the code): whoever sees the deck
  // loaded or empty may load at once, and is not refused for the request that did it.
  loadRequested_.exchange(false, std::memory_order_acq_rel);
  visibleLength_.store(opened ? streaming_.length.load(std::memory_order_relaxed) : 0, std::memory_order_release);
  if (forTheLoader) return;
  raiseStatus(opened ? kStatusOpened : kStatusFailed);
  if (opened && streaming_.keepWholeTrack.load(std::memory_order_relaxed) == 0) {
    // A long track is playable before its analysis, which needs every block decoded once.
    QVThread::sleep_ms(100);
    raiseStatus(kStatusReady);
  }
}

void CSoundSource::UnSyncThreadProc_DISK() {
  if (streaming_.busy.exchange(true, std::memory_order_acquire)) return;
  streaming_.stepThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  struct Release {
    std::atomic<bool>& busy;
    std::atomic<std::thread::id>& thread;
    ~Release() {
      thread.store(std::thread::id(), std::memory_order_relaxed);
      busy.store(false, std::memory_order_release);
    }
  } release{streaming_.busy, streaming_.stepThread};

  QVAudioRetireList::instance().collect();
  reapFinishedAnalyses();
  drainPlayEvents();
  if (closing_.load(std::memory_order_acquire)) return;

  if (loadRequested_.load(std::memory_order_acquire)) takeLoadInStep();
  if (streaming_.opened.load(std::memory_order_acquire) == 0) return;
  forwardAnnouncedSeek();
  followCuePins();
  streaming_.detailsTouched.store(false, std::memory_order_relaxed);
  storeChangedDetails();
  if (!analysis_.running.load(std::memory_order_acquire) &&
      streaming_.forceTempoRequested.exchange(false, std::memory_order_acq_rel)) {
    applyForcedTempo();
  }

  int const count = streaming_.blockCount.load(std::memory_order_relaxed);
  int const m = playHeadBlock();
  FillBlock(m);
  if (closing_.load(std::memory_order_acquire)) return;
  TDeckHead const head = followedHead();
  double const wantedSpeed = head.desiredSpeed;
  bool const noLoop = head.looping == 0;
  bool const moving = std::fabs(wantedSpeed) > 0.1;
  int const ahead = wantedSpeed > 0 ? 1 : -1;
  if (moving && noLoop) ClearBlock(m - 2 * ahead, 0);
  // Both neighbours, the one ahead first: the walk goes on only while the play head's block
  // and both of its neighbours are in memory, and a head that jumped or outran the decoder and
  // then stays (a loop, the track's end) would otherwise never see the one behind it decoded.
  FillBlock(m + ahead);
  FillBlock(m - ahead);
  Walk walk = walkBlocks(m, count);
  if (walk == Walk::EndStep) return;
  if (walk == Walk::Done && walkBlocks(0, m) == Walk::EndStep) return;
  startAnalysisWhenComplete();
}

CSoundSource::Walk CSoundSource::walkBlocks(int from, int to) {
  int const count = streaming_.blockCount.load(std::memory_order_relaxed);
  for (int b = from; b < to; ++b) {
    if (closing_.load(std::memory_order_acquire)) return Walk::EndStep;
    int c = playHeadBlock();
    TDeckHead const head = followedHead();
    bool const evicting = std::fabs(head.desiredSpeed) > 0.1 && head.playing != 0;
    // A far block of a playing long track that the analysis has had would be freed again at
    // once: decoding it once more per step would keep the disk thread decoding forever.
    bool const wouldBeEvicted = evicting && !streaming_.keepWholeTrack.load(std::memory_order_relaxed) &&
                                cache_.analysed[b].load(std::memory_order_relaxed) && (b < c - 1 || b > c + 1);
    if (!isBlockPresent(b) && !wouldBeEvicted) {
      FillBlock(b);
      if (loadRequested_.load(std::memory_order_acquire)) return Walk::Left;
      // A first walk decodes the whole track, seconds of it: a cue set meanwhile goes now.
      if (streaming_.detailsTouched.exchange(false, std::memory_order_relaxed)) storeChangedDetails();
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
