/*
 * Checks that the display adapter hands the drawing code a consistent view of a deck, first with
 * hand-written loop and speed values, then with a real track being decoded and analysed. In both
 * tests the deck's snapshot is copied into a frame, and the adapter built on that frame is read
 * between its start and stop calls. The second test draws on its own thread while the deck works.
 * It then compares the picture drawn from the shared arrays with one drawn from private copies.
 */
#include "main_dj/frame/QVDeckDisplayAdapter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/SharedCells.h"
#include "dsp/deck/CSoundSource.h"
#include "gui/QVDrawContext.h"
#include "gui/QVWaveformDrawing.h"
#include "tests/support/DeckProbe.h"
#include "tests/support/EngineSounds.h"
#include "tests/support/SanitizerSlowdown.h"
#include "tests/support/TempDir.h"

namespace {

TEST(QVDeckDisplayAdapterTest, ReadsLoopAndTheSpeedABendReturnsTo) {
  CSoundSource deck(0, QVString());
  DeckDisplaySnapshot frame;
  QVDeckDisplayAdapter adapter(deck, frame);
  DeckProbe(deck).edit([](TDeckState& s) {
    s.loops.active = 1;
    s.loops.current = {4410, 8819};
    // Both speeds are negative so that the absolute value is visible, and they differ so that the
    // result tells which one was read: 1.2 without a bend, 1.5 during one.
    s.transport.targetSpeed = -1.2;
    s.bend.savedSpeed = -1.5;
  });

  // The adapter was built on this frame before the edit, so the snapshot has to be copied into it
  // again after each edit, before the read.
  frame = deck.displaySnapshot();
  adapter.StartUseDisplayData();
  QVDeckDisplayState state = adapter.readDisplayState();
  adapter.StopUseDisplayData();
  EXPECT_TRUE(state.loopActive);
  EXPECT_FALSE(state.loopInPending);
  EXPECT_EQ(state.loopStartFrames, 4410);
  EXPECT_EQ(state.loopEndFrames, 8819);
  EXPECT_DOUBLE_EQ(state.speed, 1.2);  // absolute

  DeckProbe(deck).edit([&](TDeckState& s) { s.bend.upActive = 1; });
  frame = deck.displaySnapshot();
  adapter.StartUseDisplayData();
  state = adapter.readDisplayState();
  adapter.StopUseDisplayData();
  EXPECT_DOUBLE_EQ(state.speed, 1.5);
}

// The envelope and, over it, the onset curve of a whole track, as the sound display draws its
// two layers; the pixels as RGBA.
std::vector<unsigned char> drawLayers(QVDrawContext& canvas, float const* envelope, float const* onset, int count) {
  // Cleared once, outside the loop, so that the onset layer is drawn over the envelope rather than
  // replacing it.
  canvas.clear();
  for (float const* peaks : {envelope, onset}) {
    QVWaveformPrivateData d;
    resetWaveformPrivateData(&d);
    d.width = canvas.getWidth();
    d.height = canvas.getHeight();
    d.peaks = peaks;
    d.peakCount = count;
    d.decimation = 1;
    d.playHeadColumn = 0;
    // Peaks per pixel column, so the whole track fits the width: 1000 peaks on 200 columns give a
    // zoom of 5.
    d.zoom = double(count) / d.width;
    updateWaveformDisplay(&canvas, &d);
  }
  unsigned char const* p = canvas.getDataAlwaysInRGBA(true);
  return {p, p + size_t(canvas.getWidth()) * size_t(canvas.getHeight()) * 4};
}

// The render thread draws a deck's waveform and onset overlay frame after frame while the
// deck's streaming thread fills the arrays and its analysis normalises them: each value is read
// whole, and once the deck is done a frame of the shared arrays is the frame of a copy of them.
TEST(QVDeckDisplayAdapterTest, TheWaveformIsDrawnWhileTheDeckDecodesAndAnalysesIt) {
  using enginesounds::kRate;
  TempDir dir;
  std::string const track = dir.file("clicks.wav");
  int const beat = enginesounds::beatFrames(120.0);
  ASSERT_TRUE(enginesounds::writeWav(track, 8 * kRate, [beat](int f) { return enginesounds::clickTrack(f, beat, 0.8f); }));
  CSoundSource deck(0, QVString::fromUtf8(dir.path().string()));
  DeckDisplaySnapshot frame;  // the render thread's, as the tick's copy is
  QVDeckDisplayAdapter adapter(deck, frame);

  std::atomic<bool> drawing{true};
  std::atomic<int> framesWithArrays{0};
  std::thread render([&] {
    QVDrawContext canvas(200, 40, 1);
    while (drawing.load()) {
      frame = deck.displaySnapshot();
      adapter.StartUseDisplayData();
      QVDeckDisplayState const state = adapter.readDisplayState();
      // The arrays can still be missing while the track opens; such frames are neither drawn nor
      // counted.
      if (state.envelope != nullptr && state.onset != nullptr) {
        drawLayers(canvas, state.envelope, state.onset, state.peakCount);
        framesWithArrays.fetch_add(1);
      }
      adapter.StopUseDisplayData();
    }
  });

  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(track);
  ASSERT_EQ(deck.OpenFileName(&request, nullptr), 1);
  DeckProbe probe(deck);
  auto const giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::scaledWaitMs(60000));
  while (probe.analysisComplete() == 0 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int const drawnBeforeTheEnd = framesWithArrays.load();
  // One frame may have been under way when the count was taken. Waiting for two more ensures that
  // at least one began after the analysis was seen to end.
  while (framesWithArrays.load() < drawnBeforeTheEnd + 2 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::yield();
  }
  drawing = false;
  // Joined before the ASSERT below, which returns from the test on failure: destroying a thread
  // that is still joinable would end the process.
  render.join();
  ASSERT_EQ(probe.analysisComplete(), 1) << "the analysis ended";
  EXPECT_GT(drawnBeforeTheEnd, 0) << "frames were drawn while the deck worked";

  std::shared_ptr<TDeckDisplayArrays const> const arrays = deck.displayArrays();
  ASSERT_NE(arrays, nullptr);
  int const count = arrays->count;
  std::vector<float> envelope(size_t(count) + 1), onset(size_t(count) + 1);
  shared_cells::copyOut(arrays->envelope.get(), 0, count + 1, envelope.data());
  shared_cells::copyOut(arrays->onset.get(), 0, count + 1, onset.data());
  QVDrawContext shared(200, 40, 1), copied(200, 40, 1);
  std::vector<unsigned char> const fromShared = drawLayers(shared, arrays->envelope.get(), arrays->onset.get(), count);
  EXPECT_TRUE(fromShared == drawLayers(copied, envelope.data(), onset.data(), count));
  long inked = 0;
  // Starts at 3 and steps by 4 to visit just the alpha bytes. This rules out two equal but blank
  // pictures: over 200 of the 8000 pixels must be fairly opaque.
  for (size_t i = 3; i < fromShared.size(); i += 4) inked += fromShared[i] >= 100 ? 1 : 0;
  EXPECT_GT(inked, 200) << "the clicks are drawn";
}

}  // namespace
