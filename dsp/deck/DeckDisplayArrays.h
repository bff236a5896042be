// A deck's display values: one float per 100 frames of the track (441 per second), allocated
// at the open for the whole track (with one value more) and zeroed: the envelope (RMS,
// normalised, with the beat marks), the onset curve, the analyser's second curve, and a
// fourth array nothing fills. The streaming and analysis threads write the values while
// others read them; the envelope's cells only through SharedCells.h, as the audio thread
// reads and marks it. A reader keeps the arrays alive by holding the shared pointer the deck
// hands out.
#pragma once

#include <memory>

struct TDeckDisplayArrays {
  explicit TDeckDisplayArrays(int values)
      : count(values),
        envelope(new float[size_t(values) + 1]()),
        onset(new float[size_t(values) + 1]()),
        second(new float[size_t(values) + 1]()),
        spare(new float[size_t(values) + 1]()) {}

  int const count;
  std::unique_ptr<float[]> const envelope;
  std::unique_ptr<float[]> const onset;
  std::unique_ptr<float[]> const second;
  std::unique_ptr<float[]> const spare;
};
