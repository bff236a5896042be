// A deck holding a short made-up track that is decoded whole and analysed, so that every
// block is in the cache and only the test thread (standing in for the audio thread) moves
// the play head. Tracks are written as functions of the frame; the test compares what it
// hears with the same functions.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/RealtimeCheck.h"
#include "common/SharedCells.h"
#include "tests/dsp/deck/DeckTestSupport.h"

namespace deck_test {

struct LoadedDeck : DeckFixture {
  std::vector<short> pcm;

  explicit LoadedDeck(int deckIndex = 0) : DeckFixture(deckIndex) {}

  // Loads frames of `sample(frame, channel)` and waits until all are cached and analysed.
  bool load(int frames, std::function<short(int, int)> const& sample, std::string const& name = "track.wav") {
    pcm.resize(2 * size_t(frames));
    for (int i = 0; i < frames; ++i) {
      pcm[2 * size_t(i)] = sample(i, 0);
      pcm[2 * size_t(i) + 1] = sample(i, 1);
    }
    TestTrack track;
    track.frames = frames;
    track.pcm = pcm;
    deck->setAutoCueEnabled(false);
    return loadAndWait(addTrack(name, track)) && waitAnalysed() && deck->GetLoadingProgressPercent() == 100;
  }

  // What the deck makes of a cached sample.
  float heard(int frame, int channel) const { return float(pcm[2 * size_t(frame) + size_t(channel)]) * 3.0e-5f; }

  // The tempo the analysis would have found, written into every cached block.
  void setTempo(float bpm) {
    DeckProbe p = probe();
    for (int i = 0; i < p.blockCount(); ++i) p.setBlockTempo(i, bpm);
  }

  // Beat marks every `beatFrames` frames from `firstFrame` on, and nothing else.
  void setBeatMarks(int firstFrame, int beatFrames) {
    std::shared_ptr<TDeckDisplayArrays> const arrays = probe().displayArrays();
    int const cells = arrays->count;
    for (int c = 0; c < cells; ++c) shared_cells::store(arrays->envelope.get(), c, 0.0f);
    for (int f = firstFrame; f / 100 < cells && beatFrames > 0; f += beatFrames) {
      shared_cells::store(arrays->envelope.get(), f / 100, 55.0f);
    }
  }

  // Puts the play head at `frame`, playing at `speed` with no ramp to run.
  void playAt(double frame, double speed = 1.0) {
    probe().edit([&](TDeckState& s) {
      s.transport.position = frame;
      s.transport.speed = speed;
      s.transport.desiredSpeed = speed;
    });
    probe().editRender([&](TDeckRender& r) { r.lastDesiredSpeed = speed; });
    deck->PlayPause(1);
  }

  std::vector<float> render(int frames) {
    std::vector<float> out(2 * size_t(frames), 1.0f);
    rtcheck::ScopedAudioCallback marked;
    deck->GetSamples(out.data(), frames);
    return out;
  }
};

// A sine of `period` frames at `amplitude`, the right channel at half the level.
inline std::function<short(int, int)> sine(double period, double amplitude = 12000.0) {
  return [period, amplitude](int i, int channel) {
    double const v = amplitude * std::sin(2.0 * 3.141592653589793 * i / period);
    return short(std::lrint(channel == 0 ? v : v / 2));
  };
}

}  // namespace deck_test
