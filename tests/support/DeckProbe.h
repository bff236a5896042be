// DeckProbe: the tests' one door into a deck's insides. Tests drive a deck through its
// operations and listen to what it renders; the probe adds what that cannot reach: the state
// as the GUI sees it and as the audio thread last published it, a state set up the way the
// audio thread would have left it, the renderer's pieces one at a time, and the internals of
// the streaming and analysis concerns.
//
// What acts on the audio thread's state (edit, the renderer's pieces) plays the audio thread's
// part: it first takes the requests posted so far, as a callback would, and publishes after.
// Use it only while no other thread renders the deck. Reads are safe from any thread.
#pragma once

#include <memory>
#include <mutex>

#include "dsp/deck/CSoundSource.h"

class DeckProbe {
 public:
  explicit DeckProbe(CSoundSource& deck) : d_(deck) {}

  // ---- the state
  // As the GUI sees it: published, with the requests not yet taken applied.
  TDeckState state() { return d_.state(); }
  // As the audio thread last published it.
  TDeckState published() { return d_.published_.read().state; }
  // Requests taken by the audio thread (as published), and made so far.
  uint64_t takenRequests() { return d_.published_.read().takenSeq; }
  uint64_t postedRequests() {
    std::lock_guard<std::mutex> guard(d_.control_.lock);
    return d_.control_.posted;
  }
  // Requests kept to work the view out: posted, not yet taken and not folded.
  static constexpr size_t kRequestLogFoldAt = CSoundSource::kRequestLogFoldAt;
  size_t loggedRequests() {
    std::lock_guard<std::mutex> guard(d_.control_.lock);
    return d_.control_.log.size();
  }
  // The renderer's own values (the test thread renders the deck).
  TDeckRender const& render() const { return d_.render_; }

  // Takes the posted requests, as the start of a callback does, and publishes.
  void takeRequests() {
    d_.takeRequests();
    d_.publish();
  }
  // Changes the audio thread's state after taking the posted requests, and publishes.
  template <class Change>
  void edit(Change&& change) {
    d_.takeRequests();
    change(d_.state_);
    d_.publish();
  }
  template <class Change>
  void editRender(Change&& change) {
    change(d_.render_);
  }
  void setPosition(double frames) {
    edit([frames](TDeckState& s) { s.transport.position = frames; });
  }

  // ---- the renderer's pieces, on the audio thread's state
  bool runLoopAtFrame(double& pos) {
    d_.takeRequests();
    bool const inLoop = d_.runLoopAtFrame(d_.state_, pos);
    d_.publish();
    return inLoop;
  }
  void calculateBeats() {
    d_.takeRequests();
    d_.CalculateNearestBeatsInfo();
  }
  void syncToOtherDeck(int force) {
    d_.takeRequests();
    d_.TryToSyncToOtherDeck(force);
  }
  void advanceDeckPosition(float frames) {
    d_.takeRequests();
    d_.AdvanceDeckPosition(frames);
    d_.publish();
  }
  TDeckBeatInfo beatInfo() const { return d_.beatInfo_.read(); }
  double autoCorrelation(int start, int frames, int lag) const { return d_.AutoCorrelationInternal(start, frames, lag); }
  // A seek announcement as the renderer makes it, from the published state.
  void announceSeek(double target) { d_.announceSeek(d_.published_.read().state, target); }
  void useStretchPath(bool on) { d_.useTimeStretchKeyLock(on); }
  bool holdsStretchPath() const { return d_.stretch_.load() != nullptr; }

  TTrackMarker const* markers() const { return d_.markers_; }

  // ---- status, as the application's tick sees it without taking it
  int statusCode() const { return d_.statusCode_.load(); }
  void setStatusCode(int code) { d_.statusCode_.store(code); }
  int loopStateChanged() const { return d_.loopStateChanged_.load(); }
  void setStreamProgress(float fraction) { d_.streamProgress_.store(fraction); }
  void setLoadError(QVString const& message) {
    std::lock_guard<std::mutex> guard(d_.detailsLock_);
    d_.loadError_ = message;
  }
  bool autoCueEnabled() const { return d_.settings_.autoCueEnabled.load(); }
  float autoCueInThreshold() const { return d_.settings_.autoCueInThreshold.load(); }
  float autoCueOutThreshold() const { return d_.settings_.autoCueOutThreshold.load(); }

  // ---- loading and the block cache
  bool loadRequested() const { return d_.loadRequested_.load(); }
  bool closed() const { return d_.closed_.load(); }
  int opened() const { return d_.streaming_.opened.load(); }
  int blockCount() const { return d_.streaming_.blockCount.load(); }
  int capacityFrames() const { return d_.streaming_.capacityFrames.load(); }
  int keepWholeTrack() const { return d_.streaming_.keepWholeTrack.load(); }
  int displayLength() const { return d_.displayLength_.load(); }
  // A deck that holds a track of `frames` (none with 0) without a file, as the tick and the
  // actions read it; the streaming thread finds no block to decode.
  void pretendTrack(int frames) {
    d_.streaming_.length.store(frames);
    d_.streaming_.opened.store(frames > 0 ? 1 : 0);
    d_.visibleLength_.store(frames);
    edit([frames](TDeckState& s) {
      s.track.frames = frames;
      s.track.open = frames > 0;
    });
  }
  // The open and the close, from the calling thread (they belong to the streaming thread).
  void closeSource(bool saveDetails) { d_.CloseSource(saveDetails); }
  bool openSource() { return d_.OpenSource(); }
  bool isBlockPresent(int index) const { return d_.isBlockPresent(index); }
  CSoundSource::TAudioBlock const* block(int index) const { return d_.getBlock(index); }
  // The tempo the analysis would have written into a cached block.
  void setBlockTempo(int index, float bpm) {
    auto* block = const_cast<CSoundSource::TAudioBlock*>(d_.getBlock(index));
    if (block == nullptr) return;
    block->bpm.store(bpm);
    block->bpmKnown.store(true);
  }
  int pins(int index) const {
    CSoundSource::TAudioBlock const* b = d_.getBlock(index);
    return b != nullptr ? b->pinCount.load() : -1;
  }
  void clearBlock(int index, int force) { d_.ClearBlock(index, force); }
  void pinAround(int frame) { d_.SetCueBuffersAtPos(frame); }
  void unpinAround(int frame) { d_.ClearCueBuffersAtPos(frame); }
  void unpinBlock(int index) { d_.ClearCueBufferNumber(index); }
  // The display arrays, to read or to write values as the analysis would.
  std::shared_ptr<TDeckDisplayArrays> displayArrays() const { return d_.displayArrays_.load(); }

  // ---- analysis
  int analysisComplete() const { return d_.analysis_.complete.load(); }
  int analysisDone() const { return d_.analysis_.done.load(); }
  float bpmResult() const { return d_.analysis_.bpmResult.load(); }

  // The automatic mix points worked out from the display values and posted, as at the end of
  // an analysis.
  void calculateAutoCues(bool soft, float inDb, float outDb) { d_.calculateAutoCueInOutPoints(soft, inDb, outDb); }

  // ---- the opened track's record
  bool currentValid() const { return d_.currentValid_.load(); }
  std::mutex& detailsLock() { return d_.detailsLock_; }
  template <class Change>
  void editDetails(Change&& change) {
    std::lock_guard<std::mutex> guard(d_.detailsLock_);
    change(d_.currentDetails_);
  }

 private:
  CSoundSource& d_;
};
