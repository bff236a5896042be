// Track analysis ("SC-bpm2", once per track once every block was fed), forcing a tempo, and
// the automatic mix-in and mix-out cues placed from the analysed levels.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "common/SharedCells.h"
#include "database/QVDatabase.h"
#include "dsp/analysis/QVAudioDetection.h"
#include "dsp/base/FastLog.h"
#include "dsp/deck/CSoundSource.h"

namespace {

// The analysis marks beats in the envelope by adding 55, 65 or 75 to a value below 5.
float withoutBeatMark(float v) {
  if (v > 50 && v < 60) v -= 55;
  if (v > 60 && v < 70) v -= 65;
  if (v > 70 && v < 80) v -= 75;
  return v;
}

float levelDb(float v) {
  if (v > 40) v = withoutBeatMark(v);
  return v <= 0 ? -318.7f : fastLinearToDb(v);
}

constexpr int kAutoCueMinFrames = 2646000;   // 60 s
constexpr int kAnalysisMinValues = 1323;     // 3 s of display values

}  // namespace

void CSoundSource::setOldBpmDetectionMode(bool on) {
  if (settings_.oldBpmDetection.exchange(on, std::memory_order_relaxed) != on) {
    settings_.detectorChanged.store(true, std::memory_order_relaxed);
  }
}

void CSoundSource::setAutoCueDetectParams(bool soft, float inThresholdDb, float outThresholdDb) {
  settings_.autoCueSoft.store(soft, std::memory_order_relaxed);
  settings_.autoCueInThreshold.store(inThresholdDb, std::memory_order_relaxed);
  settings_.autoCueOutThreshold.store(outThresholdDb, std::memory_order_relaxed);
}

void CSoundSource::SetForceLockBPM(float bpm) {
  QVLOG("CSoundSource::SetForceLockBPM -- value=%f", double(bpm));
  forcedBPM_.store(bpm, std::memory_order_relaxed);
  // The analyser and the blocks belong to the streaming thread (and to a running analysis):
  // the restart is carried out there, once no analysis runs.
  streaming_.forceTempoRequested.store(true, std::memory_order_release);
  // Wakes the streaming thread, which also gives the record the new suggested tempo.
  detailsChanged();
}

void CSoundSource::applyForcedTempo() {
  if (std::shared_ptr<TDeckDisplayArrays> const arrays = displayArrays_.load()) {
    float* envelope = arrays->envelope.get();
    for (int i = 0; i < arrays->count; ++i) shared_cells::store(envelope, i, withoutBeatMark(shared_cells::load(envelope, i)));
  }
  for (int i = 0, n = streaming_.blockCount.load(std::memory_order_relaxed); i < n; ++i) {
    if (TAudioBlock* block = cache_.blocks[i].load(std::memory_order_acquire)) {
      block->bpm.store(0.0f, std::memory_order_relaxed);
      block->bpmKnown.store(false, std::memory_order_relaxed);
    }
  }
  if (analysis_.detector) analysis_.detector->resetForBpmSuggested();
  analysis_.started.store(0, std::memory_order_relaxed);
  analysis_.done.store(0, std::memory_order_relaxed);
  streaming_.reanalysisForForcedTempo = true;
}

void CSoundSource::startAnalysisWhenComplete() {
  if (analysis_.done.load(std::memory_order_relaxed) || loadRequested_.load(std::memory_order_acquire) ||
      GetLoadingProgressPercent() < 100 || analysis_.started.load(std::memory_order_relaxed)) {
    return;
  }
  analysis_.started.store(1, std::memory_order_relaxed);
  if (closing_.load(std::memory_order_acquire)) return;
  // An earlier run for this track has ended (running is clear).
  analysis_.job.thread.reset();
  analysis_.job.run.reset();
  auto run = std::make_unique<TAnalysisRun>();
  run->deck = this;
  run->opens = streaming_.opens;
  run->detector = analysis_.detector;
  run->arrays = displayArrays_.load();
  run->frames = streaming_.length.load(std::memory_order_relaxed);
  run->keepGain = streaming_.reanalysisForForcedTempo;
  run->forcedBpm = forcedBPM_.load(std::memory_order_relaxed);
  streaming_.reanalysisForForcedTempo = false;
  analysis_.running.store(true, std::memory_order_release);
  analysis_.job.run = std::move(run);
  analysis_.job.thread =
      std::make_unique<QVThread>(&CSoundSource::bpmThreadProc, analysis_.job.run.get(), 1, -1, "SC-bpm2");
}

void CSoundSource::leaveAnalysisRunning() {
  {
    std::lock_guard<std::mutex> publish(analysis_.publishLock);
    analysis_.publishFor = 0;
  }
  analysis_.running.store(false, std::memory_order_relaxed);
  if (!analysis_.job.thread) return;
  if (analysis_.job.thread->isStopped()) {
    analysis_.job.thread.reset();
    analysis_.job.run.reset();
    return;
  }
  // It keeps the detector it was fed with; the next open makes another.
  analysis_.leftRunning.push_back(std::move(analysis_.job));
  analysis_.detector.reset();
}

void CSoundSource::reapFinishedAnalyses() {
  for (TAnalysisJob& job : analysis_.leftRunning) {
    if (!job.thread->isStopped()) continue;
    job.thread.reset();
    job.run.reset();
  }
  std::erase_if(analysis_.leftRunning, [](TAnalysisJob const& job) { return !job.thread; });
}

void CSoundSource::UnSyncThreadProc_BPM(TAnalysisRun const& run) {
  QVAudioDetection* const detector = run.detector.get();
  if (detector == nullptr) {
    std::lock_guard<std::mutex> publish(analysis_.publishLock);
    if (run.opens == analysis_.publishFor) analysis_.running.store(false, std::memory_order_release);
    return;
  }
  // The hook hears the start outside the lock, which the close takes, so that a hook never
  // holds up a load; the code itself is raised only for a track still open.
  if (onStatus_) onStatus_(kStatusAnalysing);
  {
    std::lock_guard<std::mutex> publish(analysis_.publishLock);
    if (run.opens != analysis_.publishFor) return;  // closed before it began
    statusCode_.store(kStatusAnalysing, std::memory_order_release);
    // The record's key is left alone: decks analyse no key, and a 0 here would be merged over
    // the key the whole-file analysis stored.
    std::lock_guard<std::mutex> guard(detailsLock_);
    if (!run.keepGain) {
      currentDetails_.pgain = 0;
      currentDetails_.pgainValid = false;
    }
    currentDetails_.suggested_bpm = run.forcedBpm;
  }

  // A track found shorter than declared keeps its arrays; the values past its end are not its.
  int const valuesOfTrack = int(std::lrint(run.frames * 0.01));
  int const count = run.arrays ? std::min(run.arrays->count, valuesOfTrack) : 0;
  bool ok = false;
  if (count > kAnalysisMinValues) {
    // The detector normalises both curves in place while they are drawn: it works on a copy of
    // the envelope and on the onset curve's working array, and the results go to the cells.
    std::vector<float> cells(size_t(count) + 1);
    shared_cells::copyOut(run.arrays->envelope.get(), 0, count + 1, cells.data());
    ok = detector->detectAudioFeatures(run.arrays->onsetWork.get(), run.arrays->second.get(), cells.data(), count,
                                       int(lrintf(run.forcedBpm)), cells.data()) != 0;
    shared_cells::copyIn(run.arrays->onset.get(), 0, count + 1, run.arrays->onsetWork.get());
    shared_cells::copyIn(run.arrays->envelope.get(), 0, count + 1, cells.data());
  }
  if (!ok) QVLOG("error: detectAudioFeatures failed");
  publishAnalysis(run, ok);
}

bool CSoundSource::publishAnalysis(TAnalysisRun const& run, bool ok) {
  QVAudioDetection* const detector = run.detector.get();
  float const bpm = ok ? std::max(detector->getAverageBPM(), 0.0f) : 0.0f;
  int const lengthMs = int(lrintf(float(run.frames) / 44.1f));
  bool gainValid = false;
  float gain = 0.0f;
  QVString path;
  {
    std::lock_guard<std::mutex> publish(analysis_.publishLock);
    if (run.opens != analysis_.publishFor) return false;
    analysis_.bpmResult.store(bpm, std::memory_order_relaxed);
    if (ok) {
      std::lock_guard<std::mutex> guard(detailsLock_);
      TQVDatabaseTrack& record = currentDetails_;
      record.bpm = bpm;
      record.duration_ms = lengthMs;
      record.playedInThisSession = true;
      record.tag(TagFieldTypes::bpmt) = tracktext::bpmText(bpm);
      record.tag(TagFieldTypes::time) = tracktext::lengthText(lengthMs);
      // A second pass after a forced tempo measures no loudness: the first pass's gain stays.
      if (detector->featuresProcessed && detector->isAutoGainValid()) {
        record.pgain = detector->getStoredAutoGain();
        record.pgainValid = true;
      }
      gainValid = record.pgainValid;
      gain = record.pgain;
      path = streaming_.openedPath;
    }
  }
  // Outside the lock: the library's write never holds up a load. The record is the file's own.
  if (ok) QVDatabase::getInstance()->updateTrack(path, bpm, lengthMs, false, nullptr, gainValid, gain);

  std::lock_guard<std::mutex> publish(analysis_.publishLock);
  if (run.opens != analysis_.publishFor) return false;
  {
    // Eviction holds the same lock, so no block is freed under this write.
    std::lock_guard<std::mutex> guard(cacheLock_);
    for (int i = 0, n = streaming_.blockCount.load(std::memory_order_relaxed); i < n; ++i) {
      if (TAudioBlock* block = cache_.blocks[i].load(std::memory_order_acquire)) {
        block->bpm.store(detector->getBPM(i * kBlockFrames), std::memory_order_relaxed);
        block->bpmKnown.store(true, std::memory_order_relaxed);
      }
    }
  }
  analysis_.done.store(1, std::memory_order_relaxed);
  calculateAutoCueInOutPoints(settings_.autoCueSoft, settings_.autoCueInThreshold, settings_.autoCueOutThreshold);
  analysis_.blocksAnalysed.store(streaming_.blockCount.load(std::memory_order_relaxed), std::memory_order_relaxed);
  analysis_.complete.store(1, std::memory_order_release);
  analysis_.running.store(false, std::memory_order_release);
  raiseStatus(kStatusReady);
  return true;
}

// Works out the mix points from the analysed levels and posts them: the state keeps a point
// the user placed, and a paused deck goes to the mix-in point when automatic cueing is on.
void CSoundSource::calculateAutoCueInOutPoints(bool soft, float inThresholdDb, float outThresholdDb) {
  TDeckRequest r = TDeckRequest::of(TDeckRequest::kAutoCues);
  r.d = settings_.autoCueEnabled.load(std::memory_order_relaxed) ? 1 : 0;
  int const frames = streaming_.length.load(std::memory_order_relaxed);
  std::shared_ptr<TDeckDisplayArrays> const arrays = displayArrays_.load();
  if (frames >= kAutoCueMinFrames && analysis_.done.load(std::memory_order_relaxed) && arrays) {
    float const* values = soft ? arrays->envelope.get() : arrays->onset.get();
    int const n = arrays->count;
    int mixIn = 0;
    for (int j = 0; n >= 2 && j < n / 2; ++j) {
      if (levelDb(shared_cells::load(values, j)) > inThresholdDb) {
        mixIn = 100 * j;
        break;
      }
    }
    int mixOut = 100 * (n - 1);
    for (int j = n - 1; j > n / 2; --j) {
      if (levelDb(shared_cells::load(values, j)) > outThresholdDb) {
        mixOut = 100 * j;
        break;
      }
    }
    r.a = mixIn;
    // The display values cover whole blocks: the last one may lie past a partial last block.
    r.b = std::min(mixOut, frames - 1);
    r.c = 1;
  }
  request(r);
}

void CSoundSource::takeAutoCues(TDeckState& s, TDeckRequest const& r) {
  int* const cues = s.cues.frames;
  if (r.c != 0) {
    if (!(s.cues.mixInByUser && cues[kMixInSlot] >= 1)) {
      cues[kMixInSlot] = r.a;
      if (s.track.detailsValid) s.cues.mixInByUser = false;
    }
    int const storedOut = cues[kMixOutSlot];
    if (!(s.cues.mixOutByUser && storedOut > 0 && storedOut < s.track.frames - 1)) {
      cues[kMixOutSlot] = r.b;
      if (s.track.detailsValid) s.cues.mixOutByUser = false;
    }
  }
  // The open's own move to its cue is nobody's move: the analysis's better cue replaces it,
  // but never a move made since, nor a deck that played or was scratched.
  TDeckTransport& t = s.transport;
  double const head = t.pendingPosition >= 0 ? t.pendingPosition : t.position;
  bool const untouched = head == s.track.startAt && t.playing == 0 && t.scratching == 0;
  if (r.d != 0 && untouched) t.pendingPosition = cues[kMixInSlot];
}
