// Track analysis ("SC-bpm2", once per track once every block was fed), forcing a tempo, and
// the automatic mix-in and mix-out cues placed from the analysed levels.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "database/QVDatabase.h"
#include "dsp/FastLog.h"
#include "dsp/analysis/QVAudioDetection.h"
#include "dsp/deck/CSoundSource.h"
#include "dsp/deck/SharedCells.h"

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
  if (oldBpmDetection.exchange(on, std::memory_order_relaxed) != on) {
    detectorChanged.store(true, std::memory_order_relaxed);
  }
}

void CSoundSource::setAutoCueDetectParams(bool soft, float inThresholdDb, float outThresholdDb) {
  autoCueSoft.store(soft, std::memory_order_relaxed);
  autoCueInThreshold.store(inThresholdDb, std::memory_order_relaxed);
  autoCueOutThreshold.store(outThresholdDb, std::memory_order_relaxed);
}

void CSoundSource::SetForceLockBPM(float bpm) {
  QVLOG("CSoundSource::SetForceLockBPM -- value=%f", double(bpm));
  forcedBPM.store(bpm, std::memory_order_relaxed);
  // The analyser and the blocks belong to the streaming thread (and to a running analysis):
  // the restart is carried out there, once no analysis runs.
  forceTempoRequested.store(true, std::memory_order_release);
  streamingThread->wakeUpNow();
}

void CSoundSource::applyForcedTempo() {
  for (int i = 0, n = displayLength.load(std::memory_order_relaxed); envelope != nullptr && i < n; ++i) {
    shared_cells::store(envelope, i, withoutBeatMark(shared_cells::load(envelope, i)));
  }
  for (int i = 0, n = blockCount.load(std::memory_order_relaxed); i < n; ++i) {
    if (TAudioBlock* block = blocks[i].load(std::memory_order_acquire)) {
      block->bpm.store(0.0f, std::memory_order_relaxed);
      block->bpmKnown.store(false, std::memory_order_relaxed);
    }
  }
  if (detector) detector->resetForBpmSuggested();
  analysisStarted.store(0, std::memory_order_relaxed);
  tempoFixed.store(false, std::memory_order_relaxed);
  analysisDone.store(0, std::memory_order_relaxed);
  reanalysisForForcedTempo = true;
}

void CSoundSource::UnSyncThreadProc_BPM() {
  struct Finished {
    std::atomic<bool>& running;
    ~Finished() { running.store(false, std::memory_order_release); }
  } finished{analysisRunning};
  if (!detector) return;
  raiseStatus(kStatusAnalysing);
  bpmResult.store(0.0f, std::memory_order_relaxed);
  bool const keepGain = reanalysisForForcedTempo;
  reanalysisForForcedTempo = false;
  float const forced = forcedBPM.load(std::memory_order_relaxed);
  {
    // The record's key is left alone: decks analyse no key, and a 0 here would be merged over
    // the key the whole-file analysis stored.
    std::lock_guard<std::mutex> guard(detailsLock);
    if (!keepGain) {
      currentSong_Details.pgain = 0;
      currentSong_Details.pgainValid = false;
    }
    currentSong_Details.suggested_bpm = forced;
  }

  int const count = displayLength.load(std::memory_order_relaxed);
  bool ok = false;
  if (count > kAnalysisMinValues) {
    std::vector<float> cells(size_t(count) + 1);
    shared_cells::copyOut(envelope, 0, count + 1, cells.data());
    ok = detector->detectAudioFeatures(onset, second, cells.data(), count, int(lrintf(forced)), cells.data()) != 0;
    shared_cells::copyIn(envelope, 0, count + 1, cells.data());
  }
  if (ok) {
    float const bpm = detector->getAverageBPM();
    bpmResult.store(bpm, std::memory_order_relaxed);
    int const lengthMs = int(lrintf(float(length.load(std::memory_order_relaxed)) / 44.1f));
    bool gainValid;
    float gain;
    QVString path;
    {
      std::lock_guard<std::mutex> guard(detailsLock);
      TQVDatabaseTrack& record = currentSong_Details;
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
      path = openedPath;
    }
    QVDatabase::getInstance()->updateTrack(path, bpm, lengthMs, false, nullptr, gainValid, gain);
  } else {
    QVLOG("error: detectAudioFeatures failed");
  }
  if (bpmResult.load(std::memory_order_relaxed) < 0) bpmResult.store(0.0f, std::memory_order_relaxed);
  {
    // Eviction holds the same lock, so no block is freed under this write.
    std::lock_guard<std::mutex> guard(cacheLock);
    for (int i = 0, n = blockCount.load(std::memory_order_relaxed); i < n; ++i) {
      if (TAudioBlock* block = blocks[i].load(std::memory_order_acquire)) {
        block->bpm.store(detector->getBPM(i * kBlockFrames), std::memory_order_relaxed);
        block->bpmKnown.store(true, std::memory_order_relaxed);
      }
    }
  }
  analysisDone.store(1, std::memory_order_relaxed);
  calculateAutoCueInOutPoints(autoCueSoft, autoCueInThreshold, autoCueOutThreshold);
  if (autoCueEnabled.load(std::memory_order_relaxed)) {
    pendingAnalysisCue.store(cues[kMixInSlot].load(std::memory_order_relaxed), std::memory_order_release);
  }
  blocksAnalysedCount.store(blockCount.load(std::memory_order_relaxed), std::memory_order_relaxed);
  analysisComplete.store(1, std::memory_order_release);
  raiseStatus(kStatusReady);
}

void CSoundSource::calculateAutoCueInOutPoints(bool soft, float inThresholdDb, float outThresholdDb) {
  int const frames = length.load(std::memory_order_relaxed);
  if (frames < kAutoCueMinFrames) return;
  if (!analysisDone.load(std::memory_order_relaxed) && !tempoFixed.load(std::memory_order_relaxed)) return;
  float const* values = soft ? envelope : onset;
  int const n = displayLength.load(std::memory_order_relaxed);
  if (values == nullptr) return;
  bool inUser, outUser;
  {
    std::lock_guard<std::mutex> guard(detailsLock);
    inUser = currentSong_Details.cue_in_user;
    outUser = currentSong_Details.cue_out_user;
  }
  bool const valid = currentValid.load(std::memory_order_relaxed);

  if (!(inUser && cues[kMixInSlot].load(std::memory_order_relaxed) >= 1)) {
    int mixIn = 0;
    for (int j = 0; n >= 2 && j < n / 2; ++j) {
      if (levelDb(shared_cells::load(values, j)) > inThresholdDb) {
        mixIn = 100 * j;
        break;
      }
    }
    cues[kMixInSlot].store(mixIn, std::memory_order_relaxed);
    if (valid) {
      std::lock_guard<std::mutex> guard(detailsLock);
      currentSong_Details.cue_in_user = false;
    }
  }
  int const storedOut = cues[kMixOutSlot].load(std::memory_order_relaxed);
  if (!(outUser && storedOut > 0 && storedOut < frames - 1)) {
    int mixOut = 100 * (n - 1);
    for (int j = n - 1; j > n / 2; --j) {
      if (levelDb(shared_cells::load(values, j)) > outThresholdDb) {
        mixOut = 100 * j;
        break;
      }
    }
    // The display values cover whole blocks: the last one may lie past a partial last block.
    cues[kMixOutSlot].store(std::min(mixOut, frames - 1), std::memory_order_relaxed);
    if (valid) {
      std::lock_guard<std::mutex> guard(detailsLock);
      currentSong_Details.cue_out_user = false;
    }
  }
}
