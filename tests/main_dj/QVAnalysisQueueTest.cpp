// The analysis queue and its worker over the real database and analyser: marked tracks are
// analysed one per period with a count that falls to 1 and then a cleared text, as the
// per-frame tick shows it while the worker runs on its own thread.
#include "main_dj/actions/QVAnalysisQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "gui_nodes/QVNodeText.h"
#include "main_dj/tick/QVGuiTick.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVAppState.h"
#include "tests/database/LibraryTestSupport.h"
#include "tests/main_dj/SkinActionsFixture.h"
#include "tests/support/DrumPatterns.h"
#include "tests/support/EngineSounds.h"

using namespace librarytest;
using namespace enginesounds;

namespace {

constexpr double kTempo = 124.0;

class QVAnalysisQueueTest : public SkinActionsFixture {
 protected:
  void SetUp() override {
    SkinActionsFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    guiTickState().reset();
    list_ = makeList("to analyse");
    show(currentView(), list_.get());
    appState().lists.lastFocusedPlaylist = currentView();
  }
  void TearDown() override {
    freeAnalysisQueue();
    SkinActionsFixture::TearDown();
  }
  // Drums at 124 BPM for 15 s (long enough for a tempo) in the database, as a marked row.
  int addTrack(std::string const& name, bool marked = true, TQVDatabaseTrack* stored = nullptr) {
    static std::vector<float> const drums = [] {
      drum_patterns::Pattern pattern;
      pattern.bpm = kTempo;
      pattern.seconds = 15.0;
      return drum_patterns::generate(pattern).samples;
    }();
    std::string const path = dir_.file(name);
    EXPECT_TRUE(writeWav(path, static_cast<int>(drums.size()), [](int f) { return drums[f]; }));
    TQVDatabaseTrack record = stored != nullptr ? *stored : makeTrack(path);
    record.tag(TagFieldTypes::fnam) = QVString::fromUtf8(path);
    int const id = QVDatabase::getInstance()->addOrUpdate(&record);
    list_->addLine(row(id, marked), -1, false, true);
    return id;
  }
  // One worker period on a thread of its own while this thread keeps drawing frames; then the
  // frame after it. What the skin's status label shows.
  std::string workerStepAsSeen() {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      EXPECT_TRUE(analyze_thread_function(nullptr));
      done = true;
    });
    while (!done) updatingGUICallback(0.016);
    worker.join();
    updatingGUICallback(0.016);
    return skinControlAs<QVNodeText>(GetActionIndex("status_background_processing"))->getCaption().toStdString();
  }
  static TQVDatabaseTrack record(int id) {
    TQVDatabaseTrack r;
    QVDatabase::getInstance()->getTrackIdData(id, &r);
    return r;
  }

  ListPtr list_;
};

}  // namespace

TEST_F(QVAnalysisQueueTest, WhichFilesNeedAnalysis) {
  std::string const present = dir_.file("present.wav");
  ASSERT_TRUE(writeWav(present, kRate, [](int f) { return tone(f, 440, 0.1f); }));
  auto stored = [&](std::string const& name, float bpm, int durationMs, bool gain, char const* key) {
    std::string const path = dir_.file(name);
    if (name.back() != '$') {
      EXPECT_TRUE(writeWav(path, kRate, [](int f) { return tone(f, 440, 0.1f); }));
    }
    TQVDatabaseTrack r = makeTrack(path);
    r.bpm = bpm;
    r.duration_ms = durationMs;
    r.pgainValid = gain;
    r.tag(TagFieldTypes::pkey) = key;
    return QVDatabase::getInstance()->addOrUpdate(&r);
  };
  int const done = stored("done.wav", 120, 1000, true, "Am");
  int const noKey = stored("nokey.wav", 120, 1000, true, "");
  int const slow = stored("slow.wav", 9.9f, 1000, true, "Am");
  int const noGain = stored("nogain.wav", 120, 1000, false, "Am");
  int const noLength = stored("nolength.wav", 120, 0, true, "Am");
  int const stream = stored("stream.aif$", 0, 0, false, "");
  struct Case {
    std::string path;
    bool ok;
    int id;
  } const cases[] = {
      {dir_.file("missing.wav"), false, -1},
      {dir_.file("unknown-stream.aif$"), true, -1},
      {present, true, -1},
      {dir_.file("done.wav"), false, done},
      {dir_.file("nokey.wav"), true, noKey},  // the key text counts too
      {dir_.file("slow.wav"), true, slow},
      {dir_.file("nogain.wav"), true, noGain},
      {dir_.file("nolength.wav"), true, noLength},
      {dir_.file("stream.aif$"), true, stream},
  };
  for (Case const& c : cases) {
    int id = 99;
    EXPECT_EQ(IsFileOkToBeAnalyzed(QVString::fromUtf8(c.path), id), c.ok) << c.path;
    EXPECT_EQ(id, c.id) << c.path;
  }
}

TEST_F(QVAnalysisQueueTest, ThreeMarkedTracksAreAnalysedInTurnWithAFallingCount) {
  int const ids[] = {addTrack("one.wav"), addTrack("two.wav"), addTrack("three.wav")};
  addTrack("unmarked.wav", false);
  FAnalyzeSongFromCursor(0, 0, -1, nullptr);
  EXPECT_EQ(queuedAnalysisCount(), 3);

  EXPECT_EQ(workerStepAsSeen(), "Analysing one.wav [ 3 ]");
  // The settings changed between two files: the next one gets a new analyser.
  appState().settings.updateBatchAudioDetection.store(true);
  EXPECT_EQ(workerStepAsSeen(), "Analysing two.wav [ 2 ]");
  EXPECT_FALSE(appState().settings.updateBatchAudioDetection.load());
  EXPECT_EQ(workerStepAsSeen(), "Analysing three.wav [ 1 ]");
  EXPECT_EQ(workerStepAsSeen(), "");
  for (int id : ids) {
    TQVDatabaseTrack const r = record(id);
    EXPECT_NEAR(r.bpm, kTempo, 0.5) << id;
    EXPECT_NEAR(r.duration_ms, 15000, 50) << id;
    EXPECT_TRUE(r.pgainValid) << id;
  }
}

TEST_F(QVAnalysisQueueTest, AnAnalysedTrackIsDroppedWithoutAText) {
  TQVDatabaseTrack done;
  done.bpm = 97;
  done.duration_ms = 15000;
  done.pgainValid = true;
  done.tag(TagFieldTypes::pkey) = "Am";
  int const id = addTrack("done.wav", false, &done);
  list_->setMainCursor(0, false, true);
  FAnalyzeSongFromCursor(0, 0, -1, nullptr);
  EXPECT_EQ(queuedAnalysisCount(), 1) << "no marks: the cursor row";
  EXPECT_EQ(workerStepAsSeen(), "");
  EXPECT_EQ(queuedAnalysisCount(), 0);
  EXPECT_EQ(record(id).bpm, 97) << "not analysed again";
}

TEST_F(QVAnalysisQueueTest, AWholeListAfterAConfirmationAndPathsLeftAtShutdownAreFreed) {
  for (char const* name : {"a.wav", "b.wav"}) addTrack(name, false);
  answers_.confirms.push_back(false);
  FAnalyzeAllSongsFromList(0, 0, -1, nullptr);
  EXPECT_EQ(queuedAnalysisCount(), 0);
  EXPECT_EQ(answers_.asked.back(), "confirm: Velmorant: Analyse every track of this list? This may take some time.");
  answers_.confirms.push_back(true);
  FAnalyzeAllSongsFromList(0, 0, -1, nullptr);
  EXPECT_EQ(queuedAnalysisCount(), 2);
  freeAnalysisQueue();  // what shutdown does once the worker is gone (the sanitizers see a leak)
  EXPECT_EQ(queuedAnalysisCount(), 0);

  appState().objects.mainFrame = nullptr;  // no main window: the worker leaves the queue alone
  queueTrackForAnalysis(QVString::fromUtf8(dir_.file("a.wav")));
  EXPECT_TRUE(analyze_thread_function(nullptr));
  EXPECT_EQ(queuedAnalysisCount(), 1);
  appState().objects.mainFrame = frame_;
}
