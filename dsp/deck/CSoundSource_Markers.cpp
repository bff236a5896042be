// The deck's marker list for the waveform display and the track slider: the hot cues, the
// selected one, and the starts and ends of the active and the saved loops, as fractions of
// the track length, sorted along the track.
//
// Called on the GUI tick (one thread); the list lives in `markers` and is rebuilt each call.
#include <utility>

#include "dsp/deck/CSoundSource.h"

namespace {

QVString numberLabel(int number) {
  QVString label;
  label.printf("%d", number);
  return label;
}

}  // namespace

void CSoundSource::GetTrackMarkers(TTrackMarker** list, int& count) {
  *list = markers;
  count = 0;
  int const trackFrames = length.load(std::memory_order_relaxed);
  // After a close the cues are still there, but there is no track to place them on.
  if (trackFrames < 1) return;
  auto add = [&](QVString label, int frame, int kind) {
    TTrackMarker& m = markers[count++];
    m.label = std::move(label);
    m.position = float(frame) / float(trackFrames);
    m.kind = kind;
  };

  int const selected = selectedCue.load(std::memory_order_relaxed);
  for (int j = 0; j < kHotCues; ++j) {
    int const frame = cues[j].load(std::memory_order_relaxed);
    if (frame > 0 && j != selected) add(numberLabel(j + 1), frame, TTrackMarker::kHotCue);
  }
  if (selected >= 0 && selected < kHotCues) {
    int const frame = cues[selected].load(std::memory_order_relaxed);
    if (frame > 0) add(numberLabel(selected + 1), frame, TTrackMarker::kSelectedHotCue);
  }
  auto const [start, end] = currentLoop();
  bool const active = loopActive.load(std::memory_order_relaxed) != 0 && start >= 0 && end >= 0;
  if (active) {
    add(">", start, TTrackMarker::kActiveLoopStart);
    add("", end, TTrackMarker::kActiveLoopEnd);
  }
  for (int j = 0; j < kSavedLoops; ++j) {
    int const savedStart = savedLoops[j].start.load(std::memory_order_relaxed);
    int const savedEnd = savedLoops[j].end.load(std::memory_order_relaxed);
    if (savedStart < 0 || savedEnd < 0 || (active && savedStart == start && savedEnd == end)) continue;
    add(numberLabel(j + 1), savedStart, TTrackMarker::kSavedLoopStart);
    add("", savedEnd, TTrackMarker::kSavedLoopEnd);
  }

  // Insertion sort: stable, and the list is short.
  for (int i = 1; i < count; ++i) {
    for (int k = i; k > 0 && markers[k - 1].position > markers[k].position; --k) std::swap(markers[k - 1], markers[k]);
  }
}
