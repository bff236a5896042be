// A deck with a silent track open and analysed (no tempo: a beat is 22050 frames), for the
// tests of the operations the GUI calls: cues, loops, jumps, markers and scratching. The test
// thread plays the audio thread's part through render().
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "common/RealtimeCheck.h"
#include "common/SharedCells.h"
#include "tests/dsp/deck/DeckTestSupport.h"

namespace deck_test {

struct OpenDeck : DeckFixture {
  static constexpr int kBeat = 22050;

  // Under a minute: the analysis places no mix points. Twenty seconds reach past the frames the
  // tests that take this length go to, and keep the deck's analysis of the track, most of what
  // such a test costs, short: a test may open many. With a record the details are valid
  // (currentValid); without, they are not.
  explicit OpenDeck(int frames = 20 * 44100, bool withRecord = false) {
    deck->setAutoCueEnabled(false);
    std::string path = addSilentTrack("silence.wav", frames);
    TQVDatabaseTrack record;
    record.tag(TagFieldTypes::fnam) = QVString::fromUtf8(path);
    EXPECT_TRUE(loadAndWait(path, withRecord ? &record : nullptr));
    EXPECT_TRUE(waitAnalysed());
    probe().setStatusCode(0);
  }

  // One callback of the given size: the deck takes its posted requests and, when playing,
  // advances.
  std::vector<float> render(int frames = 64) {
    std::vector<float> out(2 * size_t(frames));
    rtcheck::ScopedAudioCallback marked;
    deck->GetSamples(out.data(), frames);
    return out;
  }
  // Puts a paused deck's play head on a frame.
  void moveTo(double frame) {
    deck->SetPositionAsync(frame);
    render();
  }
  // Closes the track the way an unload does: a load that fails.
  void unload() {
    EXPECT_TRUE(loadAndWait(dir.file("---$")));
    EXPECT_TRUE(waitFor([&] { return deck->GetLength() == 0; }));
  }
  // Beat marks in the envelope, where the analysis would have put them.
  void markBeatAt(int frame) { shared_cells::store(probe().displayArrays()->envelope.get(), frame / 100, 55.0f); }
};

}  // namespace deck_test
