// The deck's lifecycle and its requests: posting one (control side), working out the view,
// taking them on the audio thread and publishing what it did; the environment a request
// reads besides the state.
#include "dsp/deck/CSoundSource.h"

#include <algorithm>
#include <cmath>

#include "codecs/QVMasterCodec.h"
#include "common/QVAudioRetireList.h"
#include "common/QVThread.h"
#include "common/SharedCells.h"
#include "dsp/analysis/QVAudioDetection.h"

namespace {

constexpr float kFramesPerMinute = 2646000.0f;  // 44100 x 60

bool endsALoad(TDeckRequest::Kind kind) { return kind == TDeckRequest::kTrackOpened || kind == TDeckRequest::kTrackClosed; }

}  // namespace

CSoundSource::CSoundSource(int deckIndex, QVString appDataFolder)
    : CSoundSource(deckIndex, std::move(appDataFolder), defaultCodecMakers()) {}

CSoundSource::CSoundSource(int deckIndex, QVString, QVCodecMakers const& makers) : deckIndex_(deckIndex) {
  // The tempo detector's tables are large: the first load makes it, on the streaming thread,
  // as it does after a change of detector, rather than the start-up's main thread.
  settings_.detectorChanged.store(true, std::memory_order_relaxed);
  streaming_.codec = std::make_unique<QVMasterCodec>(deckIndex, makers);
  // Gives the getters and the streaming thread a complete state to read before any callback has
  // run.
  publish();
  // Last: the thread may run at once and reads everything above.
  auto thread = std::make_unique<QVThread>(&CSoundSource::diskThreadProc, this, 0, kStreamingIntervalMs, "SC-streaming");
  std::lock_guard<std::mutex> hold(streaming_.wakeLock);
  streaming_.thread = std::move(thread);
}

CSoundSource::~CSoundSource() {
  closing_.store(true, std::memory_order_release);
  stopStretchPath();
  std::unique_ptr<QVThread> stopping;
  {
    // An analysis or control thread may be waking the streaming thread right now.
    std::lock_guard<std::mutex> hold(streaming_.wakeLock);
    // The handle is moved out under the lock but joined after it is released, so waiting for a
    // running step does not hold up a thread that wants wakeLock; that thread then finds null.
    stopping = std::move(streaming_.thread);
  }
  stopping.reset();  // joins: no step runs after this
  analysis_.job.thread.reset();
  analysis_.job.run.reset();
  analysis_.leftRunning.clear();  // each joins before its run goes
  // The streaming thread has ended: this thread does its last close.
  streaming_.stepThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  CloseSource();
  streaming_.codec.reset();
  analysis_.detector.reset();
  drainPlayEvents();
  // Comes after CloseSource, because the blocks the close unpublishes go to the retire list.
  QVAudioRetireList::instance().collect();
}

void CSoundSource::createDetector() {
  // Resetting the shared pointer only drops the deck's own reference: an analysis run that still
  // holds the former detector keeps it alive.
  analysis_.detector.reset(QVAudioDetection::create(true, settings_.oldBpmDetection.load(std::memory_order_relaxed)));
  if (analysis_.detector) analysis_.detector->setMarkValues(55, 65);
}

bool CSoundSource::diskThreadProc(void* self) {
  static_cast<CSoundSource*>(self)->UnSyncThreadProc_DISK();
  return true;
}

bool CSoundSource::bpmThreadProc(void* run) {
  auto const* analysed = static_cast<TAnalysisRun const*>(run);
  analysed->deck->UnSyncThreadProc_BPM(*analysed);
  return false;
}

// ---- the control side

int CSoundSource::request(TDeckRequest r) {
  bool changedDetails = false;
  int const answer = requestUnderLock(r, changedDetails);
  // Runs after requestUnderLock has returned, so control_.lock is no longer held while the
  // streaming thread is told.
  if (changedDetails) detailsChanged();
  return answer;
}

// Applies the request to a private view to get the answer, then posts it for the audio thread to
// apply again on the real state. While a load is pending, the request's kind decides whether it is
// parked, refused or handled as usual; a parked one answers 1 at once, whatever it does later.
int CSoundSource::requestUnderLock(TDeckRequest r, bool& changedDetails) {
  std::lock_guard<std::mutex> guard(control_.lock);
  TDeckState view = viewLocked();
  if (view.track.loadPending && !endsALoad(r.kind)) {
    switch (TDeckRequest::whileLoading(r.kind)) {
      case TDeckRequest::WhileLoading::Wait:
        control_.waiting.push_back(r);
        return 1;
      case TDeckRequest::WhileLoading::Refuse:
        return 0;
      case TDeckRequest::WhileLoading::Take:
        break;
    }
  }
  TDeckLoops const before = view.loops;
  // storedDetailsOf takes detailsLock_ while control_.lock is held. Code that holds detailsLock_
  // must therefore not make a request or ask for a view, or the two locks would be taken in
  // opposite orders.
  TStoredDetails const detailsBefore = storedDetailsOf(view);
  int const answer = apply(view, r, false);
  // The GUI reads the loops as the requests leave them: their buttons change now.
  if (loopsShownDiffer(before, view.loops)) loopStateChanged_.store(1, std::memory_order_relaxed);
  // Refused as it is made, it is refused for good: taken later, when the renderer may have
  // moved on (a pending loop change taken), it could do what the caller was told it did not.
  if (answer == 0 && TDeckRequest::refusalChangesNothing(r.kind)) return 0;
  changedDetails = storedDetailsOf(view) != detailsBefore;
  post(r);
  // The open or close is posted first and so gets the lower number: if it is 41, two parked
  // requests become 42 and 43, in the order they were made, and act on the state it leaves.
  if (endsALoad(r.kind)) {
    for (TDeckRequest const& waiting : control_.waiting) post(waiting);
    control_.waiting.clear();
  }
  return answer;
}

// Needs control_.lock. The number is stamped before both pushes, so the log and the queue carry
// the same one; numbering starts at 1, which leaves a takenSeq of 0 to mean that nothing was
// taken.
void CSoundSource::post(TDeckRequest r) {
  r.seq = ++control_.posted;
  control_.log.push_back(r);
  control_.queue.push(r);
  if (control_.log.size() >= kRequestLogFoldAt) foldRequestLog();
}

// Only the log is emptied; the queue still holds each request for the audio thread. The view must
// be worked out before foldedSeq and the log change, since it is built from both. If 256 requests
// pile up untaken, the fold stands for requests 1 to 256, and request 257 is the first in the new
// log.
void CSoundSource::foldRequestLog() {
  // Until the audio thread has taken the last folded request, views start from the fold: the
  // published state then lacks requests the log no longer holds.
  control_.folded = viewLocked();
  control_.foldedSeq = control_.posted;
  control_.log.clear();
}

void CSoundSource::PlayPause(int mode) { request(TDeckRequest::of(TDeckRequest::kPlayPause, mode)); }

void CSoundSource::SetPositionAsync(double frames) { request(TDeckRequest::at(TDeckRequest::kSetPosition, frames)); }

TDeckState CSoundSource::state() {
  std::lock_guard<std::mutex> guard(control_.lock);
  return viewLocked();
}

// The saved loops and the loop mode are not compared, so a change to those alone does not count as
// a difference.
bool CSoundSource::loopsShownDiffer(TDeckLoops const& a, TDeckLoops const& b) {
  return a.active != b.active || a.inPending != b.inPending || !(a.current == b.current) || !(a.next == b.next);
}

DeckDisplaySnapshot CSoundSource::displaySnapshot() {
  DeckDisplaySnapshot snap;
  TDeckPublished published;
  {
    std::lock_guard<std::mutex> guard(control_.lock);
    // Read once, under the lock, and handed to viewLocked, so the position, the sequence number
    // and the state all come from the same callback.
    published = published_.read();
    snap.state = viewLocked(published);
    snap.lengthFrames = visibleLength_.load(std::memory_order_acquire);
  }
  // The position is the published callback's, as GetCurrentPos reads it from the head that
  // callback published with the state.
  TDeckTransport const& t = published.state.transport;
  snap.takenSeq = published.takenSeq;
  // Taking off a half before rounding gives the lower frame for a position between two: 100.7
  // becomes 100.2, then 100.
  snap.positionFrames = int(std::lrint(t.position - 0.5));
  snap.smoothedPositionFrames = smoothedPosition(t.position, t.playing, t.speed, published.audioClockNs);
  // Called after the control lock is released, as it takes the cache lock.
  snap.bpm = bpmUnderHead(t.position, !published.state.track.loadPending && published.state.track.ready);
  return snap;
}

TDeckState CSoundSource::viewLocked() { return viewLocked(published_.read()); }

// Needs control_.lock, and `published` must be read under that same hold. Taken requests are
// dropped from the log for good, so an older copy of the state, used after a newer one trimmed the
// log, would lack them.
TDeckState CSoundSource::viewLocked(TDeckPublished const& published) {
  std::deque<TDeckRequest>& log = control_.log;
  while (!log.empty() && log.front().seq <= published.takenSeq) log.pop_front();
  // With foldedSeq 256 and takenSeq 200 the published state lacks requests 201 to 256, which the
  // log no longer holds, so the fold is the base. From takenSeq 256 on, the published state
  // contains them all and takes over.
  TDeckState view = published.takenSeq < control_.foldedSeq ? control_.folded : published.state;
  for (TDeckRequest const& r : log) apply(view, r, false);
  return view;
}

// Runs on the audio thread's state and on views alike, so both reach the same result from the same
// request. Many kinds return 0 even though they took effect; requestUnderLock therefore treats 0
// as a refusal only for kinds where refusalChangesNothing says so.
int CSoundSource::apply(TDeckState& s, TDeckRequest const& r, bool live) {
  using R = TDeckRequest;
  switch (r.kind) {
    case R::kLoadRequested:
      takeLoadRequest(s, r.seq, live);
      return 1;
    case R::kTrackOpened:
      takeOpen(s, r, live);
      return 1;
    case R::kTrackClosed:
      takeClose(s, live);
      return 1;
    case R::kTrackShortened:
      takeShortened(s, r);
      return 1;
    case R::kPlayPause:
      setPlay(s, r.a, live);
      return 0;
    case R::kSetPosition:
      // Only notes the target; the play head itself is not moved here, and a later request
      // overwrites one still pending.
      s.transport.pendingPosition = r.x;
      return 0;
    case R::kSetPitch:
      setPitch(s, r.a);
      return 0;
    case R::kSetDirection:
      setDirection(s, r.a, live);
      return 0;
    case R::kSetSpeed:
      s.transport.desiredSpeed = r.x;
      return 0;
    case R::kSetBrake:
      setBrake(s, r.a);
      return 0;
    case R::kSetPitchKey:
      setPitchKey(s, r.a);
      return 0;
    case R::kSetKeyLock:
      s.transport.keyLock = r.a != 0 ? 1 : 0;
      return 0;
    case R::kMatch:
      return matchTo(s, r, live);
    case R::kSync:
      return syncTo(s, r, live);
    case R::kNoteBeatFrames:
      return to64ths(s, live, r.a, r.b != 0);
    case R::kBendDownClick:
      bendClick(s, false);
      return 0;
    case R::kBendDownUnClick:
      bendUnClick(s, false);
      return 0;
    case R::kBendUpClick:
      bendClick(s, true);
      return 0;
    case R::kBendUpUnClick:
      bendUnClick(s, true);
      return 0;
    case R::kCancelBends:
      s.bend.downActive = 0;
      s.bend.upActive = 0;
      return 0;
    case R::kSearchClick:
      // A counter of -1 is idle and 0 starts a search, so a click in one direction also stops a
      // search in the other.
      s.bend.backCounter = r.a < 0 ? 0 : -1;
      s.bend.forwardCounter = r.a < 0 ? -1 : 0;
      return 0;
    case R::kSearchUnClick:
      (r.a < 0 ? s.bend.backCounter : s.bend.forwardCounter) = -1;
      return 0;
    case R::kBendSearchTick:
      bendAndSearchTick(s);
      return 0;
    case R::kCueClick:
      cueClick(s, live);
      return 0;
    case R::kCueUnClick:
      cueUnClick(s, live);
      return 0;
    case R::kCue:
      cue(s, live);
      return 0;
    case R::kCuePlay:
      cuePlay(s, live);
      return 0;
    case R::kBackToTop:
      backToTop(s, live);
      return 0;
    case R::kSetCuePos:
      setCue(s, r.a, r.b);
      return 0;
    case R::kSetCueHere:
      s.cues.mayBeSet = 0;
      // The frame comes from the play head of the state at hand: the audio thread sets the cue
      // where its head is when it takes the request, not where it was when the request was made.
      setCue(s, int(std::floor(s.transport.position)), -1);
      return 0;
    case R::kSetCurrentCue:
      if (r.a >= 0 && r.a < kCueSlots) s.cues.selected = r.a;
      return 0;
    case R::kAutoCues:
      takeAutoCues(s, r);
      return 0;
    case R::kLoopInEnd:
      return loopInEnd(s, live);
    case R::kLoopFixed:
      return loopFixed(s, live, r.a, r.b != 0);
    case R::kInstantLoop:
      return instantLoop(s, live, r.a);
    case R::kResizeLoop:
      return resizeLoop(s, live, r.a);
    case R::kMoveLoop:
      return moveLoop(s, r.a);
    case R::kReLoop:
      return reLoop(s, live);
    case R::kExitLoop:
      exitLoop(s, live, r.a);
      return 0;
    case R::kSaveOrRecallLoop:
      saveOrRecallLoop(s, live, r.a);
      return 0;
    case R::kSetLoopNo:
      // An index outside the saved slots, or a state that cannot loop, leaves the slot as it was,
      // and the answer is 0 either way.
      if (r.a >= 0 && r.a < kSavedLoops && canLoop(s)) s.loops.saved[r.a] = {r.b, r.c};
      return 0;
    case R::kSetLoopMode:
      s.loops.mode = r.a;
      return 0;
    case R::kJumpBeats:
      // Each pass works on the state the one before left; a count of 0 or less does nothing.
      for (int i = 0; i < r.a; ++i) jumpOneBeat(s, live, r.b != 0);
      return 0;
    case R::kScratchMouseBegin:
      scratchMouseBegin(s, r.a, r.b);
      return 0;
    case R::kScratchMouseMove:
      scratchMouseMove(s, r.a);
      return 0;
    case R::kScratchMouseEnd:
      scratchMouseEnd(s);
      return 0;
    case R::kJogHold:
      jogHold(s, r.a);
      return 0;
    case R::kJogBegin:
      jogBegin(s);
      return 0;
    case R::kJogMove:
      jogMove(s, r.a, r.b, r.c, r.d, r.e);
      return 0;
    case R::kJogSearchMove:
      jogSearchMove(s, live, r.a, r.b);
      return 0;
    case R::kScratchTick:
      scratchTick(s, r.a);
      return 0;
    case R::kToggleJogScratchMode:
      s.scratch.jogScratchMode = s.scratch.jogScratchMode != 0 ? 0 : 1;
      return 0;
  }
  return 0;
}

// ---- the audio thread's side

void CSoundSource::takeRequests() {
  TDeckRequest r;
  while (control_.queue.try_pop(r)) {
    apply(state_, r, true);
    // Views go on replaying these requests until publish() hands out the new state together with
    // this number.
    takenSeq_ = r.seq;
  }
}

void CSoundSource::publish() {
  TDeckPublished published;
  published.state = state_;
  // The number travels in the same write as the state. Were they published apart, a view could
  // apply a request twice or miss it.
  published.takenSeq = takenSeq_;
  published.audioClockNs = audioClockNs_;
  published_.write(published);
  TDeckTransport const& t = state_.transport;
  // A smaller record for readers that need only the play head. It is a second write, so a reader
  // of both records may get them from different callbacks.
  TDeckHead head;
  head.position = t.position;
  head.speed = t.speed;
  head.desiredSpeed = t.desiredSpeed;
  head.playing = t.playing;
  head.scratching = t.scratching;
  head.looping = state_.loops.active != 0 || state_.loops.inPending != 0 ? 1 : 0;
  head.frames = state_.track.frames;
  head.movable = !state_.track.loadPending && state_.track.ready;
  head.opens = state_.track.opens;
  head.audioClockNs = audioClockNs_;
  head_.write(head);
}

// ---- what a request reads besides the state

bool CSoundSource::movable(TDeckState const& s) const {
  // closing_ is tested as well, so requests that depend on this stop acting once the destructor
  // has begun.
  return !s.track.loadPending && !closing_.load(std::memory_order_relaxed) && s.track.ready;
}

float CSoundSource::bpmAt(TDeckState const& s, bool live) const {
  if (!movable(s)) return 0.0f;
  return bpmOfBlockAt(s.transport.position, live);
}

float CSoundSource::beatFramesAt(TDeckState const& s, bool live) const {
  if (!movable(s)) return 0.0f;
  float const bpm = bpmAt(s, live);
  // At 120 BPM a beat is 2646000 / 120 = 22050 frames, which is also the length used when the
  // tempo is unknown, that is 1 or less.
  return bpm > 1.0f ? kFramesPerMinute / bpm : float(kDefaultBeatFrames);
}

// Returns the first marked cell in a window around the play head, scanning from its start, not the
// mark closest to the head. With the head at 10000, back 2000 and forward -1 (the same reach
// ahead), cells 80 to 119 are scanned, and a mark in cell 93 gives frame 9300.
int CSoundSource::nearestBeat(TDeckState const& s, bool live, int back, int forward) const {
  int const len = s.track.frames;
  if (!movable(s) || len < 1) return 0;
  double const at = s.transport.position;
  int const p = int(std::lrint(at - 0.5));
  int const cells = len / 100;
  int const ahead = forward == -1 ? back : forward;
  // Clamping keeps a window that reaches past either end of the track within its cells; near the
  // start, the scan simply begins at cell 0.
  int const from = std::clamp((p - back) / 100, 0, cells);
  int const to = std::clamp((p + ahead) / 100, 0, cells) - 1;
  auto firstMark = [&](float const* marks, int stored) {
    for (int cell = from; marks != nullptr && cell <= to && cell <= stored; ++cell) {
      if (shared_cells::load(marks, cell) > 50.0f) return std::clamp(int(std::lrintf(float(cell) * 100.0f)), 0, len - 1);
    }
    return -1;
  };
  int found = -1;
  if (live) {
    // Read in this order, the length is never that of a longer array than the one held.
    int const stored = displayLength_.load(std::memory_order_acquire);
    found = firstMark(beatMarks_.load(std::memory_order_acquire), stored);
  } else if (std::shared_ptr<TDeckDisplayArrays const> const arrays = displayArrays()) {
    // The local pointer keeps the arrays alive for the whole scan, even if the streaming thread
    // replaces them meanwhile.
    found = firstMark(arrays->envelope.get(), arrays->count);
  }
  // With no mark in the window, or no arrays, the answer is the frame under the play head.
  return found >= 0 ? found : int(std::lrint(std::floor(at)));
}

