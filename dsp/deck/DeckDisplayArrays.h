// A deck's display values: one float per 100 frames of the track (441 per second), allocated
// at the open for the whole track (with one value more) and zeroed: the envelope (RMS,
// normalised, with the beat marks), the onset curve, the analyser's second curve, and a
// fourth array nothing fills. The streaming and analysis threads write the values while
// others read them: the envelope's and the onset curve's cells only through SharedCells.h, as
// the audio thread reads and marks the envelope and the render thread draws both. A reader
// keeps the arrays alive by holding the shared pointer the deck hands out.
//
// The analyser writes the onset curve into `onsetWork`, which only the streaming thread and
// then the analysis thread it starts touch: it keeps what it learns of each block under the
// address it wrote the block's values at, and finds it again by that address in the whole
// curve, so the values must stay where it wrote them. Each block's values, and the curve it
// normalises, are copied into `onset` for the readers.
#pragma once

#include <memory>

struct TDeckDisplayArrays {
  explicit TDeckDisplayArrays(int values)
      : count(values),
        envelope(new float[size_t(values) + 1]()),
        onset(new float[size_t(values) + 1]()),
        second(new float[size_t(values) + 1]()),
        spare(new float[size_t(values) + 1]()),
        onsetWork(new float[size_t(values) + 1]()) {}

  int const count;
  std::unique_ptr<float[]> const envelope;
  std::unique_ptr<float[]> const onset;
  std::unique_ptr<float[]> const second;
  std::unique_ptr<float[]> const spare;
  std::unique_ptr<float[]> const onsetWork;
};
