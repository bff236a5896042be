/*
 * Runs the control side of a sample slot: GUI calls become atomic values and requests that the
 * renderer picks up at its next block. Each successful load ends in publish, and closeLocked
 * undoes it; in between, a length above zero marks the slot as loaded, which the transport calls
 * test before they act. gTableLock covers changes to the slot table and controlLock_ one slot's
 * control state; closeLocked, publish and syncLocked expect the caller to hold the latter. The
 * recording tap reaches recorders through the table alone, so a slot built directly with a
 * constructor gets no program output.
 */
#include "dsp/players/QVSamplerPlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "codecs/QVAudioRecorder.h"
#include "codecs/QVMasterCodec.h"
#include "common/QVAudioRetireList.h"
#include "dsp/filters/CIIRFilter.h"

namespace {

// The slot table the recording tap walks on the audio thread: entries are published with a
// release store; creation and removal are serialised by tableLock.
std::atomic<QVSamplerPlayer*> gSamplers[QVSamplerPlayer::kMaxSamplers];
std::atomic<int> gTotalSamplers{0};
std::mutex gTableLock;
// SetPlaying calls the provider with controlLock_ held, so it must not call back into a method of
// the same slot that takes that lock.
std::atomic<QVSamplerPlayer::MasterDeckProvider> gMasterDeck{nullptr};

// NaN can mark "no request" because no real position equals it; test it with isnan, since NaN
// compares unequal even to itself.
constexpr double kNoRequest = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Takes the first free entry, which may be one a destroyed slot left behind. The index is only
// stored in the slot and need not match its place in the table.
QVSamplerPlayer* QVSamplerPlayer::create(int index) {
  std::lock_guard<std::mutex> lock(gTableLock);
  for (auto& entry : gSamplers) {
    if (entry.load(std::memory_order_relaxed) != nullptr) continue;
    auto* slot = new QVSamplerPlayer(index);
    entry.store(slot, std::memory_order_release);
    gTotalSamplers.fetch_add(1, std::memory_order_relaxed);
    return slot;
  }
  return nullptr;
}

int QVSamplerPlayer::getTotalSamplers() { return gTotalSamplers.load(std::memory_order_relaxed); }

// Looks up by table place, not by slot index. Destroyed slots leave gaps, so a walk over all slots
// must run to kMaxSamplers and skip nulls rather than stop at getTotalSamplers.
QVSamplerPlayer* QVSamplerPlayer::getSampler(int tableIndex) {
  if (tableIndex < 0 || tableIndex >= kMaxSamplers) return nullptr;
  return gSamplers[tableIndex].load(std::memory_order_acquire);
}

void QVSamplerPlayer::setMasterDeckProvider(MasterDeckProvider provider) {
  gMasterDeck.store(provider, std::memory_order_release);
}

void QVSamplerPlayer::audioRecCallback(float* frames, int count, int channels) {
  // The recorders are stereo: a block of another width would be read past its end.
  if (frames == nullptr || count <= 0 || channels != 2) return;
  for (auto& entry : gSamplers) {
    QVSamplerPlayer* slot = entry.load(std::memory_order_acquire);
    if (slot == nullptr) continue;
    // A recorder that is not recording takes nothing and returns at once.
    if (QVAudioRecorder* recorder = slot->recorder_.load(std::memory_order_acquire)) recorder->putSamples(frames, count);
  }
}

QVSamplerPlayer::QVSamplerPlayer(int index) : QVSamplerPlayer(index, defaultCodecMakers()) {}

QVSamplerPlayer::QVSamplerPlayer(int index, QVCodecMakers const& makers)
    : slotIndex_(index),
      codec_(std::make_unique<QVMasterCodec>(kCodecPlayerId, makers)),
      filter_(std::make_unique<CIIRFilter>()),
      requestedPosition_(kNoRequest) {}

// Leaves the table before anything is torn down, so a tap that starts its walk later no longer
// finds the slot or its recorder.
QVSamplerPlayer::~QVSamplerPlayer() {
  {
    std::lock_guard<std::mutex> lock(gTableLock);
    for (auto& entry : gSamplers) {
      if (entry.load(std::memory_order_relaxed) != this) continue;
      entry.store(nullptr, std::memory_order_release);
      gTotalSamplers.fetch_sub(1, std::memory_order_relaxed);
    }
  }
  Close();
  delete recorder_.exchange(nullptr);
}

void QVSamplerPlayer::Close() {
  std::lock_guard<std::mutex> lock(controlLock_);
  closeLocked();
}

// The exchange comes first and the retire last: once the pointer is gone no new block can pick the
// sample up, and only then may the list have it. An empty slot returns before anything is reset.
// Speed is left to publish.
void QVSamplerPlayer::closeLocked() {
  Sample* old = sample_.exchange(nullptr, std::memory_order_acq_rel);
  if (old == nullptr) return;
  setPlayingBit(false);
  syncRequested_.store(0, std::memory_order_relaxed);
  length_.store(0, std::memory_order_relaxed);
  totalBeats_.store(0, std::memory_order_relaxed);
  pitch_.store(0, std::memory_order_relaxed);
  name_ = QVString();
  QVAudioRetireList::instance().retire(old);
}

// The release store of the sample stays last, so a renderer that sees the new sample also sees its
// rewind and speed. Looping, auto-sync and filter settings carry over from the sample before.
void QVSamplerPlayer::publish(std::unique_ptr<Sample> sample) {
  requestPosition(0.0);
  speed_.store(1.0, std::memory_order_relaxed);
  usedSpeed_.store(1.0, std::memory_order_relaxed);
  pitch_.store(0, std::memory_order_relaxed);
  syncRequested_.store(0, std::memory_order_relaxed);
  length_.store(sample->length, std::memory_order_relaxed);
  sample_.store(sample.release(), std::memory_order_release);
}

// Sets the bit and bumps the count in one step, retrying if the audio thread ended a one-shot
// meanwhile. Stopping a word of 7 (count 3, playing) gives 6 + 2 = 8 (count 4, stopped); starting
// again gives 11.
void QVSamplerPlayer::setPlayingBit(bool on) {
  uint64_t old = control_.load(std::memory_order_relaxed);
  uint64_t desired;
  do {
    desired = ((old & ~kPlayingBit) + kGenerationStep) | (on ? kPlayingBit : 0);
  } while (!control_.compare_exchange_weak(old, desired, std::memory_order_acq_rel, std::memory_order_relaxed));
}

void QVSamplerPlayer::requestPosition(double frame) {
  requestedPosition_.store(frame, std::memory_order_relaxed);
  // The bump publishes the request and tells a renderer ending a one-shot in this very block
  // that the GUI has moved the slot since.
  control_.fetch_add(kGenerationStep, std::memory_order_acq_rel);
}

void QVSamplerPlayer::SetPlaying(int on) {
  std::lock_guard<std::mutex> lock(controlLock_);
  bool const loaded = length_.load(std::memory_order_relaxed) > 0;
  if (on == 0) {
    filterClearRequested_.store(true, std::memory_order_release);
    if (!loaded) return;
    // The bit falls before the rewind is posted. The other way round, a block still playing could
    // take the rewind and sound the sample's beginning instead of fading out.
    setPlayingBit(false);
    requestPosition(0.0);
    return;
  }
  if (!loaded) return;
  // Posted before the playing bit is set, so the first block starts at frame 0. A looping slot
  // goes on from its current or requested position.
  if (looping_.load(std::memory_order_relaxed) == 0) requestPosition(0.0);
  if (autoSync_.load(std::memory_order_relaxed) != 0) {
    MasterDeckProvider provider = gMasterDeck.load(std::memory_order_acquire);
    // syncLocked may give up, with no deck, an unknown tempo or too wide a pitch change; the slot
    // then starts at the speed it already has.
    syncLocked(provider != nullptr ? provider() : nullptr);
  }
  setPlayingBit(true);
}

int QVSamplerPlayer::GetPlaying() const { return (control_.load(std::memory_order_acquire) & kPlayingBit) != 0; }

// The frame is not clamped: when the slot plays, renderBlock ends a one-shot or wraps a loop whose
// position lies outside the sample.
void QVSamplerPlayer::SetCurrentPos(int frame) {
  std::lock_guard<std::mutex> lock(controlLock_);
  if (length_.load(std::memory_order_relaxed) > 0) requestPosition(frame);
}

void QVSamplerPlayer::SetSpeed(double speed) { speed_.store(speed, std::memory_order_relaxed); }

QVString QVSamplerPlayer::GetName() {
  std::lock_guard<std::mutex> lock(controlLock_);
  return name_;
}

std::vector<float> QVSamplerPlayer::peakEnvelope(int framesPerCell) {
  std::vector<float> peaks;
  std::lock_guard<std::mutex> lock(controlLock_);  // a close under way waits: the sample stays
  Sample const* sample = sample_.load(std::memory_order_acquire);
  if (sample == nullptr || framesPerCell < 1) return peaks;
  // Rounds up so a partial last cell counts: 10 frames at 4 per cell give (10 + 3) / 4 = 3 cells,
  // the last covering 2 frames.
  peaks.assign(static_cast<size_t>((sample->length + framesPerCell - 1) / framesPerCell), 0.0f);
  for (int f = 0; f < sample->length; ++f) {
    float const level = std::max(std::fabs(sample->frames[2 * size_t(f)]), std::fabs(sample->frames[2 * size_t(f) + 1]));
    float& peak = peaks[static_cast<size_t>(f / framesPerCell)];
    peak = std::min(1.0f, std::max(peak, level));
  }
  return peaks;
}

int QVSamplerPlayer::GetCurrentPos() {
  if (length_.load(std::memory_order_relaxed) <= 0) return 0;
  // A position the renderer has not taken yet is already the slot's position for the GUI.
  double requested = requestedPosition_.load(std::memory_order_relaxed);
  // After a stop this already gives 0 while the fade still sounds from the old position.
  return int(std::lrint(std::isnan(requested) ? position_.load(std::memory_order_relaxed) : requested));
}

int QVSamplerPlayer::GetLength() { return length_.load(std::memory_order_relaxed); }

// 88200 frames holding 4 beats make 22050 frames a beat, and 2646000 / 22050 = 120 BPM. Zero means
// the tempo is unknown, and syncLocked then leaves the speed alone.
float QVSamplerPlayer::GetCurrentBPM() {
  int const beats = totalBeats_.load(std::memory_order_relaxed);
  int const length = length_.load(std::memory_order_relaxed);
  if (beats <= 0 || length <= 0) return 0.0f;
  return kFramesPerMinute / (float(length) / float(beats));
}

// The flag is raised last with release order, so when filterBlock takes it, all three values are
// there. A frequency of zero or less bypasses the filter.
void QVSamplerPlayer::setCutoffFilter(bool lowPass, float frequency, float resonance) {
  filterLowPass_.store(lowPass, std::memory_order_relaxed);
  filterFrequency_.store(frequency, std::memory_order_relaxed);
  filterResonance_.store(resonance, std::memory_order_relaxed);
  filterChanged_.store(true, std::memory_order_release);
}

// The recorder is made at the first start and kept until the slot is destroyed; a stop only closes
// it, so the tap and getRecordingTime can use the pointer without the lock.
bool QVSamplerPlayer::startStopRecordingFromAudioRecCallback(bool start, QVString const& path) {
  std::lock_guard<std::mutex> lock(controlLock_);
  QVAudioRecorder* recorder = recorder_.load(std::memory_order_relaxed);
  if (!start) {
    // A slot that never recorded is already stopped.
    if (recorder != nullptr) recorder->close();
    return true;
  }
  if (recorder == nullptr) {
    recorder = new QVAudioRecorder(1, 0);
    recorder_.store(recorder, std::memory_order_release);
  }
  return recorder->open(path);
}

float QVSamplerPlayer::getRecordingTime() {
  QVAudioRecorder* recorder = recorder_.load(std::memory_order_acquire);
  return recorder != nullptr ? recorder->getSeconds() : 0.0f;
}

// The lock keeps another GUI thread from starting or stopping the recording while the name is
// read.
QVString QVSamplerPlayer::getRecordingFilename() {
  std::lock_guard<std::mutex> lock(controlLock_);
  QVAudioRecorder* recorder = recorder_.load(std::memory_order_relaxed);
  return recorder != nullptr ? recorder->getFilename() : QVString();
}
