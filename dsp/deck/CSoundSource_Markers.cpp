// The deck's marker list for the waveform display and the track slider: the hot cues, the
// selected one, and the starts and ends of the active and the saved loops, as fractions of
// the track length, sorted along the track.
//
// Called on the GUI tick (one thread); the list lives in the deck and is rebuilt each call,
// from the deck as the GUI sees it.
#include <utility>

#include "dsp/deck/CSoundSource.h"

namespace {

QVString numberLabel(int number) {
  QVString label;
  label.printf("%d", number);
  return label;
}

}  // namespace

void CSoundSource::GetTrackMarkers(TTrackMarker** list, int& count) { GetTrackMarkers(state(), list, count); }

void CSoundSource::GetTrackMarkers(TDeckState const& s, TTrackMarker** list, int& count) {
  *list = markers_;
  count = 0;
  int const trackFrames = s.track.frames;
  // After a close the cues are still there, but there is no track to place them on.
  if (trackFrames < 1) return;
  auto add = [&](QVString label, int frame, int kind) {
    TTrackMarker& m = markers_[count++];
    m.label = std::move(label);
    m.position = float(frame) / float(trackFrames);
    m.kind = kind;
  };

  int const selected = s.cues.selected;
  for (int j = 0; j < kHotCues; ++j) {
    int const frame = s.cues.frames[j];
    if (frame > 0 && j != selected) add(numberLabel(j + 1), frame, TTrackMarker::kHotCue);
  }
  if (selected >= 0 && selected < kHotCues) {
    int const frame = s.cues.frames[selected];
    if (frame > 0) add(numberLabel(selected + 1), frame, TTrackMarker::kSelectedHotCue);
  }
  auto const [start, end] = s.loops.current;
  bool const active = s.loops.active != 0 && start >= 0 && end >= 0;
  if (active) {
    add(">", start, TTrackMarker::kActiveLoopStart);
    add("", end, TTrackMarker::kActiveLoopEnd);
  }
  for (int j = 0; j < kSavedLoops; ++j) {
    auto const [savedStart, savedEnd] = s.loops.saved[j];
    if (savedStart < 0 || savedEnd < 0 || (active && savedStart == start && savedEnd == end)) continue;
    add(numberLabel(j + 1), savedStart, TTrackMarker::kSavedLoopStart);
    add("", savedEnd, TTrackMarker::kSavedLoopEnd);
  }

  // Insertion sort: stable, and the list is short.
  for (int i = 1; i < count; ++i) {
    for (int k = i; k > 0 && markers_[k - 1].position > markers_[k].position; --k) std::swap(markers_[k - 1], markers_[k]);
  }
}
