// Loading: the load request (GUI thread), the open and close (streaming thread), and the
// track's stored details going to and from the database.
#include <algorithm>
#include <cmath>

#include "codecs/QVMasterCodec.h"
#include "common/QVAudioRetireList.h"
#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "common/ThreadCheck.h"
#include "database/QVDatabase.h"
#include "dsp/analysis/QVAudioDetection.h"
#include "dsp/deck/CSoundSource.h"

namespace {

std::string text(QVString const& s) { return s.toStdString(); }

}  // namespace

int CSoundSource::OpenFileName(QVCodecBase::OpenStruct const* openRequest, TQVDatabaseTrack* record) {
  std::lock_guard<std::mutex> guard(openRequestLock);
  if (openRequest == nullptr || loadRequested.load(std::memory_order_acquire)) return 0;
  PlayPause(0);
  playedSinceLoad.store(0, std::memory_order_relaxed);
  ready.store(0, std::memory_order_relaxed);
  analysisComplete.store(0, std::memory_order_relaxed);
  blocksAnalysedCount.store(0, std::memory_order_relaxed);
  raiseStatus(kStatusLoadRequested);

  // The streaming thread reads these only after it has seen loadRequested.
  request.path = openRequest->path;
  request.videoPath = openRequest->videoPath;
  request.stream = openRequest->stream;
  request.autoPlay = openRequest->autoPlay;
  request.forWriting = false;
  request.format = TDSPAudioFormat{44100, 2, 32, 32, 0, 0};
  if (record != nullptr) {
    desiredSong_Details = *record;
    desiredValid = true;
  } else {
    desiredValid = QVDatabase::getInstance()->getTrackIdOnlyIfFound(-1, request.path, &desiredSong_Details);
    if (!desiredValid) {
      QVLOG("error: desiredSong_Details NOT VALID ! (deck id=%d)", deckIndex);
      QVDatabase::resetTrack(&desiredSong_Details, true);
    }
  }
  seekRequested.store(0, std::memory_order_relaxed);
  jogSearchSum.store(0, std::memory_order_relaxed);
  jogScratchMode.store(0, std::memory_order_relaxed);
  loadRequested.exchange(true, std::memory_order_acq_rel);
  streamingThread->wakeUpNow();
  return 1;
}

QVString CSoundSource::GetFileName() {
  if (opened.load(std::memory_order_acquire) == 0) return QVString();
  std::lock_guard<std::mutex> guard(detailsLock);
  return openedPath;
}

QVString CSoundSource::GetArtist() {
  if (length.load(std::memory_order_relaxed) <= 0 || !currentValid.load(std::memory_order_relaxed)) return QVString();
  std::lock_guard<std::mutex> guard(detailsLock);
  return currentSong_Details.tag(TagFieldTypes::arti);
}

QVString CSoundSource::GetTitle() {
  if (length.load(std::memory_order_relaxed) <= 0 || !currentValid.load(std::memory_order_relaxed)) return QVString();
  std::lock_guard<std::mutex> guard(detailsLock);
  return currentSong_Details.tag(TagFieldTypes::titl);
}

void CSoundSource::GetEqGainValues(float& low, float& mid, float& high, float& gain) {
  low = mid = high = gain = 0.0f;
  if (opened.load(std::memory_order_acquire) == 0) return;
  std::lock_guard<std::mutex> guard(detailsLock);
  low = currentSong_Details.eql;
  mid = currentSong_Details.eqm;
  high = currentSong_Details.eqh;
  if (currentSong_Details.pgainValid) gain = currentSong_Details.pgain;
}

void CSoundSource::SetEqGainValues(float low, float mid, float high, float gain) {
  if (opened.load(std::memory_order_acquire) == 0 || ready.load(std::memory_order_relaxed) == 0) return;
  std::lock_guard<std::mutex> guard(detailsLock);
  if (low > -100) currentSong_Details.eql = low;
  if (mid > -100) currentSong_Details.eqm = mid;
  if (high > -100) currentSong_Details.eqh = high;
  if (gain > -100) {
    currentSong_Details.pgain = gain;
    currentSong_Details.pgainValid = true;
  }
}

void CSoundSource::CloseSource(bool saveDetails) {
  QV_CHECK_THREAD(onStreamingStep(), "CSoundSource::CloseSource off the streaming thread");
  if (opened.load(std::memory_order_acquire) == 0) return;
  if (isStreamTrack.load(std::memory_order_relaxed)) {
    playEvents.try_push({3, int(std::lrint(position.load(std::memory_order_relaxed))), -1});
  }
  isStreamTrack.store(false, std::memory_order_relaxed);
  exitLoopAtOnce();
  if (saveDetails) saveDetailsToDatabase();
  opened.store(0, std::memory_order_release);
  // The analysis writes into the blocks and the display arrays: it must end before they go.
  analysisThread.reset();
  analysisRunning.store(false, std::memory_order_relaxed);
  codec->close();
  for (int i = 0, n = blockCount.load(std::memory_order_relaxed); i < n; ++i) ClearBlock(i, 1);
  blockCount.store(0, std::memory_order_relaxed);
  length.store(0, std::memory_order_relaxed);
  playedSinceLoad.store(0, std::memory_order_relaxed);
  freeDisplayArrays();
  if (onOpenClose) onOpenClose(0, this);
  closed.store(true, std::memory_order_release);
}

bool CSoundSource::OpenSource() {
  QV_CHECK_THREAD(onStreamingStep(), "CSoundSource::OpenSource off the streaming thread");
  if (opened.load(std::memory_order_acquire) != 0) return false;
  playedSinceLoad.store(0, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> guard(detailsLock);
    currentSong_Details = desiredSong_Details;
    openedPath = request.path;
  }
  // Only now, after the old track was saved under its own validity.
  currentValid.store(desiredValid, std::memory_order_relaxed);

  if (!codec->openFileOrStream(&request, kLargestReadFrames)) {
    raiseStatus(kStatusFailed);
    length.store(0, std::memory_order_relaxed);
    return false;
  }
  pendingPosition.store(-1.0, std::memory_order_relaxed);
  pendingAnalysisCue.store(-1.0, std::memory_order_relaxed);
  int const frames = request.format.frames;
  length.store(frames, std::memory_order_relaxed);
  if (frames < 1 || frames >= kMaxTrackFrames) {
    // The cues and loops in memory still belong to the previous track: nothing is saved.
    opened.store(1, std::memory_order_release);
    CloseSource(false);
    raiseStatus(kStatusFailed);
    return false;
  }
  isStreamTrack.store(request.stream != nullptr, std::memory_order_relaxed);
  int const count = (frames + kBlockFrames - 1) / kBlockFrames;
  blockCount.store(count, std::memory_order_relaxed);

  if (detectorChanged.exchange(false, std::memory_order_relaxed)) createDetector();
  if (detector) detector->resetAndStartProcessing(frames, 0);

  forcedBPM.store(-1.0f, std::memory_order_relaxed);
  forceTempoRequested.store(false, std::memory_order_relaxed);
  reanalysisForForcedTempo = false;
  bool const whole = frames < kKeepWholeBelowFrames;
  keepWholeTrack.store(whole ? 1 : 0, std::memory_order_relaxed);
  if (!whole) bpmResult.store(0.0f, std::memory_order_relaxed);
  analysisComplete.store(0, std::memory_order_relaxed);
  blocksAnalysedCount.store(0, std::memory_order_relaxed);
  analysisDone.store(0, std::memory_order_relaxed);
  analysisStarted.store(0, std::memory_order_relaxed);

  capacityFrames.store(count * kBlockFrames, std::memory_order_relaxed);
  allocateDisplayArrays();

  for (auto& cue : cues) cue.store(0, std::memory_order_relaxed);
  selectedCue.store(0, std::memory_order_relaxed);
  cues[kMixOutSlot].store(frames, std::memory_order_relaxed);
  for (auto& loop : savedLoops) {
    loop.start.store(-1, std::memory_order_relaxed);
    loop.end.store(-1, std::memory_order_relaxed);
  }
  cuePreviewHeld.store(0, std::memory_order_relaxed);

  loadDetailsFromDatabase();
  tempoFixed.store(false, std::memory_order_relaxed);
  for (int i = 0; i < count; ++i) blockAnalysed[i].store(0, std::memory_order_relaxed);

  resetTransportForOpen();

  FillBlock(0);
  if (!whole) {
    for (auto const& slot : cues) {
      int cue = slot.load(std::memory_order_relaxed);
      if (cue <= 0) continue;
      int b = cue / kBlockFrames;
      FillBlock(b - 1);
      FillBlock(b);
      FillBlock(b + 1);
      SetCueBuffersAtPos(cue);
    }
  }
  if (tempoFixed.load(std::memory_order_relaxed)) {
    calculateAutoCueInOutPoints(autoCueSoft, autoCueInThreshold, autoCueOutThreshold);
  }
  positionAtOpen.store(0.0, std::memory_order_relaxed);
  if (autoCueEnabled.load(std::memory_order_relaxed)) {
    double const cue = cues[kMixInSlot].load(std::memory_order_relaxed);
    positionAtOpen.store(cue, std::memory_order_relaxed);
    pendingPosition.store(cue, std::memory_order_release);
  }
  fadeLevel.store(fadeLength, std::memory_order_relaxed);
  opened.store(1, std::memory_order_release);
  ready.store(1, std::memory_order_relaxed);
  raiseStatus(kStatusOpened);
  if (!whole) {
    // A long track is playable before its analysis, which needs every block decoded once.
    QVThread::sleep_ms(100);
    raiseStatus(kStatusReady);
  }
  if (onOpenClose) onOpenClose(1, this);
  return true;
}

void CSoundSource::allocateDisplayArrays() {
  int const count = int(std::lrint(capacityFrames.load(std::memory_order_relaxed) * 0.01));
  QVExclusiveLock guard(displayLock);
  beatMarks.store(nullptr, std::memory_order_release);
  for (float** array : {&envelope, &onset, &second, &spare}) {
    retireDisplayArray(*array);
    *array = new float[size_t(count) + 1];
    std::fill_n(*array, count + 1, 0.0f);
  }
  displayLength.store(count, std::memory_order_release);
  beatMarks.store(envelope, std::memory_order_release);
}

// The audio thread reads the envelope for the beat information: a replaced array is freed
// only once the callback that may hold it has ended.
void CSoundSource::retireDisplayArray(float* array) {
  if (array != nullptr) QVAudioRetireList::instance().retireRaw(array, [](void* p) { delete[] static_cast<float*>(p); });
}

void CSoundSource::freeDisplayArrays() {
  QVExclusiveLock guard(displayLock);
  beatMarks.store(nullptr, std::memory_order_release);
  for (float** array : {&envelope, &onset, &second, &spare}) {
    retireDisplayArray(*array);
    *array = nullptr;
  }
  displayLength.store(0, std::memory_order_relaxed);
  capacityFrames.store(0, std::memory_order_relaxed);
}

void CSoundSource::loadDetailsFromDatabase() {
  if (!currentValid.load(std::memory_order_relaxed)) {
    QVLOG("error: loadDetailsFromDatabase: not valid");
    return;
  }
  std::lock_guard<std::mutex> guard(detailsLock);
  TQVDatabaseTrack const& record = currentSong_Details;
  forcedBPM.store(record.suggested_bpm, std::memory_order_relaxed);
  for (int i = 0; i < kSavedLoops; ++i) {
    savedLoops[i].start.store(record.loops[i].in, std::memory_order_relaxed);
    savedLoops[i].end.store(record.loops[i].out, std::memory_order_relaxed);
  }
  for (int i = 0; i < TQVDatabaseTrack::kCueCount; ++i) cues[i].store(record.cues[i], std::memory_order_relaxed);
  if (record.cue_in > 0) cues[kMixInSlot].store(record.cue_in, std::memory_order_relaxed);
  if (record.cue_out > 0) cues[kMixOutSlot].store(record.cue_out, std::memory_order_relaxed);
  int const selected = record.current_cue >= 0 && record.current_cue <= 9 ? record.current_cue : 0;
  selectedCue.store(selected, std::memory_order_relaxed);
  QVLOG("loadDetailsFromDatabase: '%s' cueSel=%d; cue0=%d, cue1=%d, cue2=%d (currentSong_Details.current_cue=%d)",
        text(record.tag(TagFieldTypes::titl)).c_str(), selected, cues[0].load(), cues[1].load(), cues[2].load(),
        record.current_cue);
}

void CSoundSource::saveDetailsToDatabase() {
  if (opened.load(std::memory_order_acquire) == 0) return;
  if (!currentValid.load(std::memory_order_relaxed)) {
    QVLOG("error: saveDetailsToDatabase: not valid");
    return;
  }
  TQVDatabaseTrack copy;
  {
    std::lock_guard<std::mutex> guard(detailsLock);
    TQVDatabaseTrack& record = currentSong_Details;
    record.suggested_bpm = forcedBPM.load(std::memory_order_relaxed);
    for (int i = 0; i < kSavedLoops; ++i) {
      record.loops[i].in = savedLoops[i].start.load(std::memory_order_relaxed);
      record.loops[i].out = savedLoops[i].end.load(std::memory_order_relaxed);
    }
    for (int i = 0; i < TQVDatabaseTrack::kCueCount; ++i) record.cues[i] = cues[i].load(std::memory_order_relaxed);
    record.cue_in = cues[kMixInSlot].load(std::memory_order_relaxed);
    record.cue_out = cues[kMixOutSlot].load(std::memory_order_relaxed);
    int const selected = selectedCue.load(std::memory_order_relaxed);
    record.current_cue = selected < 10 ? selected : 0;
    QVLOG("saveDetailsToDatabase: '%s' cueSel=%d; cue0=%d, cue1=%d, cue2=%d (currentSong_Details.current_cue=%d)",
          text(record.tag(TagFieldTypes::titl)).c_str(), selected, record.cues[0], record.cues[1], record.cues[2],
          record.current_cue);
    copy = record;
  }
  QVDatabase::getInstance()->updateTrackMerge(&copy);
}
