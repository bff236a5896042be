// Helpers for driving a deck in tests: a codec that plays made-up tracks of any length (huge
// ones cost nothing: they read as silence), gates that hold an open or a read so that a test
// can look at the deck in between, a thread that stands in for the audio callback, and a
// poller that plays the application's part with the status code.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codecs/QVCodecBase.h"
#include "codecs/QVCodecMakers.h"
#include "common/QVAudioEpoch.h"
#include "common/RealtimeCheck.h"
#include "dsp/deck/CSoundSource.h"
#include "tests/support/DeckProbe.h"
#include "tests/support/DrumPatterns.h"
#include "tests/support/SanitizerSlowdown.h"
#include "tests/support/TempDir.h"

namespace deck_test {

struct TestTrack {
  int frames = 0;
  std::vector<short> pcm;  // interleaved stereo; frames past its end read as silence
  int deliverFrames = 0;   // > 0: every read delivers at most this many frames
  bool garbageBeyond = false;  // a short read leaves a pattern (not silence) in the rest
  int declaredFrames = 0;  // > 0: the length the open declares, as a damaged header may
};

// What the codecs of one test share: the tracks by path, and the gates.
struct TrackLibrary {
  std::mutex lock;
  std::map<std::string, TestTrack> tracks;
  std::atomic<bool> holdOpen{false};
  std::atomic<int> holdReadsFromBlock{-1};  // reads of blocks from here on wait; -1 none
  std::atomic<int> holdReadsToBlock{1 << 30};  // ... up to this block (excluded)
  std::atomic<int> opens{0};
  std::atomic<int> waitingReads{0};
  std::atomic<int> announcedSeek{-1};

  void add(std::string const& path, TestTrack track) {
    std::lock_guard<std::mutex> guard(lock);
    tracks[path] = std::move(track);
  }
};

class TestCodec : public QVCodecBase {
 public:
  TestCodec(int playerId, std::shared_ptr<TrackLibrary> library) : QVCodecBase(playerId), library_(std::move(library)) {}

  bool open(OpenStruct* request) override {
    ++library_->opens;
    while (library_->holdOpen.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> guard(library_->lock);
    auto found = library_->tracks.find(request->path.toStdString());
    if (found == library_->tracks.end()) return false;
    track_ = &found->second;
    int const declared = track_->declaredFrames > 0 ? track_->declaredFrames : track_->frames;
    request->format = TDSPAudioFormat{44100, 2, 16, 16, 0, declared};
    return true;
  }
  int getSamples(char* buffer, int frames, int startFrame) override {
    if (held(startFrame)) {
      ++library_->waitingReads;
      while (held(startFrame)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      --library_->waitingReads;
    }
    auto* out = reinterpret_cast<short*>(buffer);
    int n = std::clamp(track_->frames - startFrame, 0, frames);
    if (track_->deliverFrames > 0) n = std::min(n, track_->deliverFrames);
    if (track_->garbageBeyond) std::fill_n(out, 2 * size_t(frames), short(0x7777));
    std::fill_n(out, 2 * size_t(n), short(0));
    int const stored = int(track_->pcm.size() / 2);
    int const copy = std::clamp(stored - startFrame, 0, n);
    if (copy > 0) std::memcpy(out, track_->pcm.data() + 2 * size_t(startFrame), 4 * size_t(copy));
    return n;
  }
  int putSamples(char const*, int) override { return 0; }
  bool getNeedEndianConversion() override { return false; }
  float getSeconds() override { return track_ ? float(track_->frames) / 44100.0f : 0.0f; }
  void close() override { track_ = nullptr; }
  char const* getCodecName() override { return "deck-test"; }
  void announceSeekToSample(int sample, bool) override { library_->announcedSeek = sample; }
  bool canOpenStream() override { return false; }

 private:
  bool held(int startFrame) const {
    int const from = library_->holdReadsFromBlock.load();
    int const block = startFrame / CSoundSource::kBlockFrames;
    return from >= 0 && block >= from && block < library_->holdReadsToBlock.load();
  }

  std::shared_ptr<TrackLibrary> library_;
  TestTrack const* track_ = nullptr;
};

inline QVCodecMakers testMakers(std::shared_ptr<TrackLibrary> library) {
  QVCodecMakers makers;
  makers.audio = [library](int id) { return std::make_unique<TestCodec>(id, library); };
  return makers;
}

// A drum pattern at a known tempo, as the stereo 16-bit frames a decoder delivers.
inline std::vector<short> drumPcm(drum_patterns::Pattern const& pattern) {
  drum_patterns::Track track = drum_patterns::generate(pattern);
  std::vector<short> pcm(track.samples.size() * 2);
  for (size_t i = 0; i < track.samples.size(); ++i) {
    auto v = short(std::lround(std::clamp(track.samples[i], -1.0f, 1.0f) * 0.7f * 32767.0f));
    pcm[2 * i] = v;
    pcm[2 * i + 1] = v;
  }
  return pcm;
}

inline QVCodecBase::OpenStruct openRequest(std::string const& path) {
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  return request;
}

// Waits until `done` holds or the time is up; true when it held. The default limit is for
// work a plain build does in well under a second (a load, a posted request taken), and grows
// with the build's slowdown: on a loaded machine under a sanitizer such work has taken more
// than the plain limit.
inline bool waitFor(std::function<bool()> const& done, int timeoutMs = testsupport::scaledWaitMs(20000)) {
  auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The application's handling of the status code: each non-zero code is taken (reset to 0)
// and recorded (a run of 8s as one), until `last` arrives the `count`-th time or the time is
// up (by default a plain build's minute, grown with the build's slowdown, as the codes wait on
// the analysis). It polls without sleeping: a code the analysis replaces quickly must still be
// seen.
inline std::vector<int> collectStatus(CSoundSource& deck, int last, int count = 1,
                                      int timeoutMs = testsupport::scaledWaitMs(60000)) {
  std::vector<int> seen;
  int lastSeen = 0;
  auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (lastSeen < count && std::chrono::steady_clock::now() < end) {
    int code = deck.takeStatusCode();
    if (code == 0) {
      std::this_thread::yield();
      continue;
    }
    if (seen.empty() || code != 8 || seen.back() != 8) seen.push_back(code);
    if (code == last) ++lastSeen;
  }
  return seen;
}

// A thread standing in for the audio callback of a running device: every call is marked as
// real-time and ends an epoch, so retired blocks are freed only when the callback let go.
class AudioThread {
 public:
  explicit AudioThread(CSoundSource& deck, int frames = 512) : deck_(deck), frames_(frames) {
    QVAudioEpoch::deviceStarted();
    rtcheck::resetViolations();
    thread_ = std::thread([this] { run(); });
  }
  ~AudioThread() {
    stop_ = true;
    thread_.join();
    QVAudioEpoch::deviceStopped();
  }
  uint64_t callbacks() const { return callbacks_.load(); }
  float peak() const { return peak_.load(); }

 private:
  void run() {
    std::vector<float> out(2 * size_t(frames_));
    while (!stop_) {
      {
        rtcheck::ScopedAudioCallback marked;
        deck_.GetSamples(out.data(), frames_);
      }
      float p = 0.0f;
      for (float v : out) p = std::max(p, std::fabs(v));
      peak_.store(std::max(peak_.load(), p));
      QVAudioEpoch::callbackEnded();
      ++callbacks_;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  CSoundSource& deck_;
  int frames_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> callbacks_{0};
  std::atomic<float> peak_{0.0f};
  std::thread thread_;
};

}  // namespace deck_test

namespace deck_test {

// One deck over test tracks in a temporary folder (the master codec wants the files to exist).
struct DeckFixture {
  TempDir dir;
  std::shared_ptr<TrackLibrary> library = std::make_shared<TrackLibrary>();
  std::unique_ptr<CSoundSource> deck;

  DeckProbe probe() { return DeckProbe(*deck); }

  explicit DeckFixture(int deckIndex = 0) : deck(std::make_unique<CSoundSource>(deckIndex, QVString(), testMakers(library))) {}
  // A failed assertion must not leave the streaming thread held: the deck joins it.
  ~DeckFixture() {
    library->holdOpen = false;
    library->holdReadsFromBlock = -1;
  }

  std::string addTrack(std::string const& name, TestTrack track) {
    std::string path = dir.file(name);
    writeFileText(path, "");
    library->add(path, std::move(track));
    return path;
  }
  std::string addSilentTrack(std::string const& name, int frames) {
    TestTrack track;
    track.frames = frames;
    return addTrack(name, std::move(track));
  }
  int load(std::string const& path, TQVDatabaseTrack* record = nullptr) {
    QVCodecBase::OpenStruct request = openRequest(path);
    return deck->OpenFileName(&request, record);
  }
  // Loads and waits until the load has ended and shows its outcome. The request ends a moment
  // before the length and the code are published (so that a deck seen empty can be loaded at
  // once): waiting on the request alone could read the length of a deck not yet shown loaded.
  bool loadAndWait(std::string const& path, TQVDatabaseTrack* record = nullptr) {
    if (load(path, record) != 1) return false;
    DeckProbe p = probe();
    return waitFor([&] { return !deck->isLoadPending() && p.statusCode() != CSoundSource::kStatusLoadRequested; });
  }
  // Waits until the analysis has finished for the open track; analysing takes real time, so
  // the wait grows with the build's slowdown.
  bool waitAnalysed(int timeoutMs = testsupport::scaledWaitMs(60000)) {
    DeckProbe p = probe();
    return waitFor([&] { return p.analysisComplete() == 1 && p.statusCode() == 32; }, timeoutMs);
  }
};

}  // namespace deck_test
