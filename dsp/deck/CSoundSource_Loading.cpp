// Loading: the load request (GUI thread), the open and close (streaming thread) and what they
// do to the state (the requests that report them), the track's stored details going to and
// from the database, and the play state the loads change.
#include <algorithm>
#include <cmath>

#include "codecs/QVMasterCodec.h"
#include "common/FileUtils.h"
#include "common/QVAudioRetireList.h"
#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "common/ThreadCheck.h"
#include "common/UserNotices.h"
#include "database/QVDatabase.h"
#include "dsp/analysis/QVAudioDetection.h"
#include "dsp/deck/CSoundSource.h"

namespace {

std::string text(QVString const& s) { return s.toStdString(); }

}  // namespace

int CSoundSource::OpenFileName(QVCodecBase::OpenStruct const* openRequest, TQVDatabaseTrack* record) {
  std::lock_guard<std::mutex> guard(openRequestLock_);
  if (openRequest == nullptr || loadRequested_.load(std::memory_order_acquire)) return 0;
  // Before the streaming thread hears of the load: its open reports come after this.
  request(TDeckRequest::of(TDeckRequest::kLoadRequested));
  analysis_.complete.store(0, std::memory_order_relaxed);
  analysis_.blocksAnalysed.store(0, std::memory_order_relaxed);
  raiseStatus(kStatusLoadRequested);

  // The streaming thread reads these only after it has seen loadRequested_.
  QVCodecBase::OpenStruct& request = streaming_.request;
  request.path = openRequest->path;
  request.videoPath = openRequest->videoPath;
  request.stream = openRequest->stream;
  request.autoPlay = openRequest->autoPlay;
  request.forWriting = false;
  request.format = TDSPAudioFormat{44100, 2, 32, 32, 0, 0};
  if (record != nullptr) {
    streaming_.desiredDetails = *record;
    streaming_.desiredValid = true;
  } else {
    streaming_.desiredValid =
        QVDatabase::getInstance()->getTrackIdOnlyIfFound(-1, request.path, &streaming_.desiredDetails);
    if (!streaming_.desiredValid) {
      QVLOG("error: desiredSong_Details NOT VALID ! (deck id=%d)", deckIndex_);
      QVDatabase::resetTrack(&streaming_.desiredDetails, true);
    }
  }
  loadRequested_.exchange(true, std::memory_order_acq_rel);
  streaming_.thread->wakeUpNow();
  return 1;
}

QVString CSoundSource::GetFileName() {
  if (streaming_.opened.load(std::memory_order_acquire) == 0) return QVString();
  std::lock_guard<std::mutex> guard(detailsLock_);
  return streaming_.openedPath;
}

QVString CSoundSource::GetArtist() {
  if (streaming_.length.load(std::memory_order_relaxed) <= 0 || !currentValid_.load(std::memory_order_relaxed))
    return QVString();
  std::lock_guard<std::mutex> guard(detailsLock_);
  return currentDetails_.tag(TagFieldTypes::arti);
}

QVString CSoundSource::GetTitle() {
  if (streaming_.length.load(std::memory_order_relaxed) <= 0 || !currentValid_.load(std::memory_order_relaxed))
    return QVString();
  std::lock_guard<std::mutex> guard(detailsLock_);
  return currentDetails_.tag(TagFieldTypes::titl);
}

TQVDatabaseTrack CSoundSource::GetCurrentDetails() {
  TDeckState const s = state();
  std::lock_guard<std::mutex> guard(detailsLock_);
  TQVDatabaseTrack details = currentDetails_;
  // A mix point the user placed is marked at once; the rest of the points reach the record
  // when the track closes.
  if (s.track.open) {
    details.cue_in_user = s.cues.mixInByUser;
    details.cue_out_user = s.cues.mixOutByUser;
  }
  return details;
}

void CSoundSource::clearTrackTexts() {
  std::lock_guard<std::mutex> guard(detailsLock_);
  currentDetails_.tag(TagFieldTypes::arti) = QVString();
  currentDetails_.tag(TagFieldTypes::titl) = QVString();
  currentDetails_.tag(TagFieldTypes::year) = QVString();
  currentDetails_.mediatype = -1;
}

QVString CSoundSource::takeLoadError() {
  std::lock_guard<std::mutex> guard(detailsLock_);
  QVString message = loadError_;
  loadError_ = QVString();
  return message;
}

void CSoundSource::GetEqGainValues(float& low, float& mid, float& high, float& gain) {
  low = mid = high = gain = 0.0f;
  if (streaming_.opened.load(std::memory_order_acquire) == 0) return;
  std::lock_guard<std::mutex> guard(detailsLock_);
  low = currentDetails_.eql;
  mid = currentDetails_.eqm;
  high = currentDetails_.eqh;
  if (currentDetails_.pgainValid) gain = currentDetails_.pgain;
}

void CSoundSource::SetEqGainValues(float low, float mid, float high, float gain) {
  // Not while a load pends: the values would go to the track being replaced.
  if (streaming_.opened.load(std::memory_order_acquire) == 0 || loadRequested_.load(std::memory_order_acquire)) return;
  {
    std::lock_guard<std::mutex> guard(detailsLock_);
    if (low > -100) currentDetails_.eql = low;
    if (mid > -100) currentDetails_.eqm = mid;
    if (high > -100) currentDetails_.eqh = high;
    if (gain > -100) {
      currentDetails_.pgain = gain;
      currentDetails_.pgainValid = true;
    }
  }
  detailsChanged();
}

void CSoundSource::CloseSource(bool saveDetails) {
  QV_CHECK_THREAD(onStreamingStep(), "CSoundSource::CloseSource off the streaming thread");
  if (streaming_.opened.load(std::memory_order_acquire) == 0) return;
  if (isStreamTrack_.load(std::memory_order_relaxed)) {
    playEvents_.try_push({3, int(std::lrint(head_.read().position)), -1});
  }
  isStreamTrack_.store(false, std::memory_order_relaxed);
  if (saveDetails) saveDetailsToDatabase();
  streaming_.opened.store(0, std::memory_order_release);
  // From here on an analysis of this track publishes nothing: the blocks can go.
  leaveAnalysisRunning();
  streaming_.codec->close();
  for (int i = 0, n = streaming_.blockCount.load(std::memory_order_relaxed); i < n; ++i) ClearBlock(i, 1);
  streaming_.blockCount.store(0, std::memory_order_relaxed);
  streaming_.length.store(0, std::memory_order_relaxed);
  freeDisplayArrays();
  closed_.store(true, std::memory_order_release);
}

bool CSoundSource::OpenSource() {
  QV_CHECK_THREAD(onStreamingStep(), "CSoundSource::OpenSource off the streaming thread");
  if (streaming_.opened.load(std::memory_order_acquire) != 0) return false;
  QVCodecBase::OpenStruct& request = streaming_.request;
  {
    std::lock_guard<std::mutex> guard(detailsLock_);
    currentDetails_ = streaming_.desiredDetails;
    streaming_.openedPath = request.path;
  }
  // Only now, after the old track was saved under its own validity.
  currentValid_.store(streaming_.desiredValid, std::memory_order_relaxed);
  auto failed = [this] {
    this->request(TDeckRequest::of(TDeckRequest::kTrackClosed));
    return false;
  };

  if (!streaming_.codec->openFileOrStream(&request, kLargestReadFrames)) {
    streaming_.length.store(0, std::memory_order_relaxed);
    // A file that is there and still cannot be opened is one no decoder understands.
    if (request.stream == nullptr && IsRegularFile(request.path.toStdString().c_str())) {
      reportUndecodable(request.path);
    }
    return failed();
  }
  int const frames = request.format.frames;
  streaming_.length.store(frames, std::memory_order_relaxed);
  if (frames < 1 || frames >= kMaxTrackFrames) {
    // The cues and loops in memory still belong to the previous track: nothing is saved.
    streaming_.opened.store(1, std::memory_order_release);
    CloseSource(false);
    return failed();
  }
  isStreamTrack_.store(request.stream != nullptr, std::memory_order_relaxed);
  int const count = (frames + kBlockFrames - 1) / kBlockFrames;
  // The previous track's flags go before the count shows: the progress counts them.
  for (int i = 0; i < count; ++i) cache_.analysed[i].store(0, std::memory_order_relaxed);
  streaming_.blockCount.store(count, std::memory_order_release);

  // A new detector too when the last one went with the closed track's analysis, still running.
  if (settings_.detectorChanged.exchange(false, std::memory_order_relaxed) || !analysis_.detector) createDetector();
  if (analysis_.detector) analysis_.detector->resetAndStartProcessing(frames, 0);

  forcedBPM_.store(-1.0f, std::memory_order_relaxed);
  streaming_.forceTempoRequested.store(false, std::memory_order_relaxed);
  streaming_.reanalysisForForcedTempo = false;
  bool const whole = frames < kKeepWholeBelowFrames;
  streaming_.keepWholeTrack.store(whole ? 1 : 0, std::memory_order_relaxed);
  if (!whole) analysis_.bpmResult.store(0.0f, std::memory_order_relaxed);
  analysis_.complete.store(0, std::memory_order_relaxed);
  analysis_.blocksAnalysed.store(0, std::memory_order_relaxed);
  analysis_.done.store(0, std::memory_order_relaxed);
  analysis_.started.store(0, std::memory_order_relaxed);

  streaming_.capacityFrames.store(count * kBlockFrames, std::memory_order_relaxed);
  allocateDisplayArrays();

  // At open every cue is 0 but the mix-out point at the end, and no loop is saved, before the
  // record's points are taken.
  TDeckRequest opened = TDeckRequest::of(TDeckRequest::kTrackOpened);
  TDeckOpenedTrack& track = opened.opened;
  track.frames = frames;
  track.stream = request.stream != nullptr;
  track.detailsValid = streaming_.desiredValid;
  track.cues[kMixOutSlot] = frames;
  for (auto& loop : track.saved) loop = {-1, -1};
  loadDetailsFromDatabase(track);

  FillBlock(0);
  // A file that opens but decodes to nothing would play as silence, however long it claims
  // to be.
  if (streaming_.length.load(std::memory_order_relaxed) < 1) {
    reportUndecodable(request.path);
    streaming_.opened.store(1, std::memory_order_release);
    CloseSource(false);
    return failed();
  }
  int const found = streaming_.length.load(std::memory_order_relaxed);
  track.frames = found;
  track.cues[kMixOutSlot] = std::min(track.cues[kMixOutSlot], found);
  if (streaming_.desiredDetails.unreadable) QVDatabase::getInstance()->setUnreadable(request.path, false);
  if (!whole) {
    for (int cue : track.cues) {
      if (cue <= 0) continue;
      int b = cue / kBlockFrames;
      FillBlock(b - 1);
      FillBlock(b);
      FillBlock(b + 1);
      SetCueBuffersAtPos(cue);
    }
  }
  // The cue slots from here on are followed by the pins (a track kept whole needs none).
  std::copy(std::begin(track.cues), std::end(track.cues), std::begin(streaming_.pinnedCues));
  streaming_.pinnedOpens = ++streaming_.opens;
  {
    std::lock_guard<std::mutex> publish(analysis_.publishLock);
    analysis_.publishFor = streaming_.opens;
  }
  if (settings_.autoCueEnabled.load(std::memory_order_relaxed)) track.startAt = track.cues[kMixInSlot];
  streaming_.openedAt = std::max(track.startAt, 0.0);
  streaming_.storedDetails = storedDetailsOf(track);
  streaming_.opened.store(1, std::memory_order_release);
  this->request(opened);
  return true;
}

void CSoundSource::allocateDisplayArrays() {
  int const count = int(std::lrint(streaming_.capacityFrames.load(std::memory_order_relaxed) * 0.01));
  replaceDisplayArrays(std::make_shared<TDeckDisplayArrays>(count));
}

void CSoundSource::freeDisplayArrays() { replaceDisplayArrays(nullptr); }

// The audio thread reads the envelope for the beat information without holding the arrays:
// the deck's own reference to the replaced arrays is dropped only once the callback that may
// read them has ended. Readers elsewhere hold their own reference.
void CSoundSource::replaceDisplayArrays(std::shared_ptr<TDeckDisplayArrays> arrays) {
  beatMarks_.store(nullptr, std::memory_order_release);
  displayLength_.store(arrays ? arrays->count : 0, std::memory_order_release);
  if (arrays) beatMarks_.store(arrays->envelope.get(), std::memory_order_release);
  std::shared_ptr<TDeckDisplayArrays> old = displayArrays_.exchange(std::move(arrays));
  if (old) QVAudioRetireList::instance().retire(new std::shared_ptr<TDeckDisplayArrays>(std::move(old)));
}

void CSoundSource::loadDetailsFromDatabase(TDeckOpenedTrack& opened) {
  if (!currentValid_.load(std::memory_order_relaxed)) {
    QVLOG("error: loadDetailsFromDatabase: not valid");
    return;
  }
  std::lock_guard<std::mutex> guard(detailsLock_);
  TQVDatabaseTrack const& record = currentDetails_;
  forcedBPM_.store(record.suggested_bpm, std::memory_order_relaxed);
  for (int i = 0; i < kSavedLoops; ++i) opened.saved[i] = {record.loops[i].in, record.loops[i].out};
  for (int i = 0; i < TQVDatabaseTrack::kCueCount; ++i) opened.cues[i] = record.cues[i];
  if (record.cue_in > 0) opened.cues[kMixInSlot] = record.cue_in;
  if (record.cue_out > 0) opened.cues[kMixOutSlot] = record.cue_out;
  opened.selectedCue = record.current_cue >= 0 && record.current_cue <= 9 ? record.current_cue : 0;
  opened.mixInByUser = record.cue_in_user;
  opened.mixOutByUser = record.cue_out_user;
  QVLOG("loadDetailsFromDatabase: '%s' cueSel=%d; cue0=%d, cue1=%d, cue2=%d (currentSong_Details.current_cue=%d)",
        text(record.tag(TagFieldTypes::titl)).c_str(), opened.selectedCue, opened.cues[0], opened.cues[1],
        opened.cues[2], record.current_cue);
}

void CSoundSource::saveDetailsToDatabase() {
  if (streaming_.opened.load(std::memory_order_acquire) == 0) return;
  if (!currentValid_.load(std::memory_order_relaxed)) {
    QVLOG("error: saveDetailsToDatabase: not valid");
    return;
  }
  // The points as the requests made so far leave them.
  TDeckState const s = state();
  TQVDatabaseTrack copy;
  {
    std::lock_guard<std::mutex> guard(detailsLock_);
    TQVDatabaseTrack& record = currentDetails_;
    record.suggested_bpm = forcedBPM_.load(std::memory_order_relaxed);
    for (int i = 0; i < kSavedLoops; ++i) {
      record.loops[i].in = s.loops.saved[i].start;
      record.loops[i].out = s.loops.saved[i].end;
    }
    for (int i = 0; i < TQVDatabaseTrack::kCueCount; ++i) record.cues[i] = s.cues.frames[i];
    record.cue_in = s.cues.frames[kMixInSlot];
    record.cue_out = s.cues.frames[kMixOutSlot];
    record.cue_in_user = s.cues.mixInByUser;
    record.cue_out_user = s.cues.mixOutByUser;
    int const selected = s.cues.selected;
    record.current_cue = selected < 10 ? selected : 0;
    QVLOG("saveDetailsToDatabase: '%s' cueSel=%d; cue0=%d, cue1=%d, cue2=%d (currentSong_Details.current_cue=%d)",
          text(record.tag(TagFieldTypes::titl)).c_str(), selected, record.cues[0], record.cues[1], record.cues[2],
          record.current_cue);
    copy = record;
  }
  streaming_.storedDetails = storedDetailsOf(s);
  QVDatabase::getInstance()->updateTrackMerge(&copy);
}

CSoundSource::TStoredDetails CSoundSource::storedDetailsOf(TDeckState const& s) {
  TStoredDetails details;
  std::copy(std::begin(s.cues.frames), std::end(s.cues.frames), std::begin(details.cues));
  details.selectedCue = s.cues.selected;
  details.mixInByUser = s.cues.mixInByUser;
  details.mixOutByUser = s.cues.mixOutByUser;
  std::copy(std::begin(s.loops.saved), std::end(s.loops.saved), std::begin(details.saved));
  details.suggestedBpm = forcedBPM_.load(std::memory_order_relaxed);
  std::lock_guard<std::mutex> guard(detailsLock_);
  details.eq[0] = currentDetails_.eql;
  details.eq[1] = currentDetails_.eqm;
  details.eq[2] = currentDetails_.eqh;
  details.gain = currentDetails_.pgain;
  details.gainValid = currentDetails_.pgainValid;
  return details;
}

CSoundSource::TStoredDetails CSoundSource::storedDetailsOf(TDeckOpenedTrack const& opened) {
  TDeckState s;
  std::copy(std::begin(opened.cues), std::end(opened.cues), std::begin(s.cues.frames));
  s.cues.selected = opened.selectedCue;
  s.cues.mixInByUser = opened.mixInByUser;
  s.cues.mixOutByUser = opened.mixOutByUser;
  std::copy(std::begin(opened.saved), std::end(opened.saved), std::begin(s.loops.saved));
  return storedDetailsOf(s);
}

// Compared, not counted: a path that changes a detail and changes it back (a cue moved while
// scratching) costs nothing, and no path can change one unseen, the audio thread's own included.
void CSoundSource::storeChangedDetails() {
  if (streaming_.opened.load(std::memory_order_acquire) == 0 || !currentValid_.load(std::memory_order_relaxed) ||
      loadRequested_.load(std::memory_order_acquire)) {
    return;
  }
  TDeckState const s = state();
  // Only once the state holds the track this thread opened last: before, its points are the
  // previous track's.
  if (!s.track.open || s.track.loadPending || s.track.opens != streaming_.opens) return;
  if (storedDetailsOf(s) == streaming_.storedDetails) return;
  saveDetailsToDatabase();
}

void CSoundSource::detailsChanged() {
  streaming_.detailsTouched.store(true, std::memory_order_relaxed);
  std::lock_guard<std::mutex> hold(streaming_.wakeLock);
  if (streaming_.thread) streaming_.thread->wakeUpNow();
}

void CSoundSource::reportUndecodable(QVString const& path) {
  QVLOG("error: nothing can be decoded from '%s'", text(path).c_str());
  {
    std::lock_guard<std::mutex> guard(detailsLock_);
    loadError_ = QVString("Unreadable file: not loaded");
  }
  if (QVDatabase::getInstance()->setUnreadable(path, true)) {
    postUserNotice("\"" + text(path) + "\" cannot be decoded: it is marked unreadable in the library.");
  }
}

// The hook hears the code before the tick can: whoever takes a code knows the hook has it.
void CSoundSource::raiseStatus(int code) {
  if (onStatus_) onStatus_(code);
  statusCode_.store(code, std::memory_order_release);
}

void CSoundSource::raiseProgress() {
  int expected = kStatusNone;
  if (statusCode_.compare_exchange_strong(expected, kStatusLoading, std::memory_order_acq_rel) && onStatus_)
    onStatus_(kStatusLoading);
}

// ---- what the loads and the play button do to the state (on the audio thread or a view)

void CSoundSource::setPlay(TDeckState& s, int mode, bool live) {
  int const was = s.transport.playing;
  // Play pressed during a held CUE preview: the deck plays on and the release leaves it be.
  if (was != 0 && s.cues.previewHeld != 0) {
    s.cues.previewHeld = 0;
    return;
  }
  int const now = mode < 0 ? (was != 0 ? 0 : 1) : (mode != 0 ? 1 : 0);
  s.transport.playing = now;
  if (now != 0) {
    s.cues.mayBeSet = 0;
  } else {
    s.scratch.jogScratchMode = 0;
    if (s.cues.mode == 1) setCue(s, int(std::floor(s.transport.position)), -1);
  }
  if (now != was) playStatusChanged(s, now, live);
}

void CSoundSource::playStatusChanged(TDeckState& s, int nowPlaying, bool live) {
  if (nowPlaying != 0) s.track.playedSinceLoad = true;
  if (live && s.track.stream) {
    playEvents_.try_push({nowPlaying == 0 ? 1 : 0, int(std::lrint(s.transport.position)), -1});
  }
}

void CSoundSource::takeLoadRequest(TDeckState& s, uint64_t seq, bool live) {
  setPlay(s, 0, live);
  s.track.playedSinceLoad = false;
  s.track.ready = false;
  s.track.loadPending = true;
  s.track.loadSeq = seq;
  s.scratch.jogSearchSum = 0;
  s.scratch.jogScratchMode = 0;
}

void CSoundSource::takeOpen(TDeckState& s, TDeckRequest const& r, bool live) {
  TDeckOpenedTrack const& opened = r.opened;
  s.track.frames = opened.frames;
  s.track.open = true;
  s.track.stream = opened.stream;
  s.track.detailsValid = opened.detailsValid;
  s.track.playedSinceLoad = false;
  ++s.track.opens;
  std::copy(std::begin(opened.cues), std::end(opened.cues), std::begin(s.cues.frames));
  s.cues.selected = opened.selectedCue;
  s.cues.mixInByUser = opened.mixInByUser;
  s.cues.mixOutByUser = opened.mixOutByUser;
  s.cues.previewHeld = 0;
  std::copy(std::begin(opened.saved), std::end(opened.saved), std::begin(s.loops.saved));
  resetTransportForOpen(s, live);
  s.transport.pendingPosition = opened.startAt;
  s.track.startAt = std::max(opened.startAt, 0.0);
  s.transport.fadeLevel = kFadeFrames;
  s.track.ready = true;
  s.track.loadPending = false;
}

void CSoundSource::takeClose(TDeckState& s, bool live) {
  exitLoopAtOnce(s, live);
  s.track.frames = 0;
  s.track.open = false;
  s.track.stream = false;
  s.track.playedSinceLoad = false;
  s.track.loadPending = false;
}

void CSoundSource::takeShortened(TDeckState& s, TDeckRequest const& r) {
  // Meant for the track open when it was found: a track opened since has its own length.
  if (!s.track.open || s.track.opens != uint32_t(r.b) || r.a >= s.track.frames) return;
  s.track.frames = r.a;
  int& mixOut = s.cues.frames[kMixOutSlot];
  if (mixOut > r.a) mixOut = r.a;
}

void CSoundSource::resetTransportForOpen(TDeckState& s, bool live) {
  TDeckTransport& t = s.transport;
  if (t.playing != 0) {
    playStatusChanged(s, 0, live);
    t.playing = 0;
  }
  t.position = 0.0;
  t.scratching = 0;
  exitLoopAtOnce(s, live);
  s.scratch.jogSearchSum = 0;
  s.scratch.jogScratchMode = 0;
  s.cues.holdCounter = -1;
  t.direction = 1;
  t.pitch = 0;
  setPitchKey(s, 0);
  t.targetSpeed = 1.0;
  t.desiredSpeed = 1.0;
  t.speed = 1.0;
  resetCuesLoopsAndScratchForOpen(s);
}
