// Sample files for the player tests: float stereo WAV written through the codecs' own writer,
// read back by the WAV decoder, so that a player must hand every frame back unchanged. And the
// stand-in for the audio thread that drives a player block by block.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "codecs/QVCodecMakers.h"
#include "codecs/QVDecoderWav.h"
#include "common/QVAudioEpoch.h"
#include "common/QVAudioRetireList.h"
#include "common/RealtimeCheck.h"
#include "dsp/mixer/QVAudioSignalSource.h"

// A value no other frame of a file up to 1,048,576 frames repeats, exact in single precision.
inline float patternSample(int frame, int channel) {
  return float((frame * 2 + channel) & 0x1FFFFF) / 2097152.0f - 0.5f;
}

using SampleFunction = std::function<float(int frame, int channel)>;

inline bool writeFloatWav(std::string const& path, int frames, SampleFunction const& sample = patternSample) {
  QVDecoderWav writer(1);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  request.forWriting = true;
  request.format = TDSPAudioFormat{44100, 2, 32, 32, 0, 0};
  if (!writer.open(&request)) return false;
  std::vector<float> piece(44100 * 2);
  for (int done = 0; done < frames;) {
    int const n = std::min(44100, frames - done);
    for (int i = 0; i < n; ++i) {
      piece[size_t(i) * 2] = sample(done + i, 0);
      piece[size_t(i) * 2 + 1] = sample(done + i, 1);
    }
    if (writer.putSamples(reinterpret_cast<char const*>(piece.data()), n) != n) return false;
    done += n;
  }
  writer.close();
  return true;
}

// The WAV decoder as a master codec's only audio codec.
inline QVCodecMakers wavMakers() {
  QVCodecMakers makers;
  makers.audio = [](int playerId) -> std::unique_ptr<QVCodecBase> { return std::make_unique<QVDecoderWav>(playerId); };
  return makers;
}

// A running device for the retire list: objects unpublished while it runs are freed only
// after the callbacks that may hold them have ended. Once it stops, everything is freed.
class RunningDevice {
 public:
  RunningDevice() { QVAudioEpoch::deviceStarted(); }
  ~RunningDevice() {
    QVAudioEpoch::deviceStopped();
    QVAudioRetireList::instance().collect();
  }
  RunningDevice(RunningDevice const&) = delete;
  RunningDevice& operator=(RunningDevice const&) = delete;
};

// Pulls `frames` frames from the source in blocks of `blockFrames`, on the calling thread
// marked as the audio thread, ending a callback after each block. Real-time violations
// (allocation, locks, blocking wake-ups, logging) are added to *violations.
inline std::vector<float> renderBlocks(QVAudioSignalSource& source, int frames, int blockFrames,
                                       uint64_t* violations = nullptr) {
  std::vector<float> out(size_t(frames) * 2, 99.0f);
  rtcheck::resetViolations();
  for (int done = 0; done < frames;) {
    int const n = std::min(blockFrames, frames - done);
    {
      rtcheck::ScopedAudioCallback callback;
      source.BeforeGetSamples(0);
      source.BeforeGetSamples(1);
      source.BeforeGetSamples(2);
      source.GetSamples(out.data() + size_t(done) * 2, n);
    }
    QVAudioEpoch::callbackEnded();
    done += n;
  }
  if (violations != nullptr) *violations += rtcheck::violationCount();
  return out;
}

// True when out[from..from+count) holds the file's frames first..first+count, exactly.
inline ::testing::AssertionResult holdsFrames(std::vector<float> const& out, int from, int first, int count) {
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < 2; ++c) {
      float const got = out[size_t(from + i) * 2 + size_t(c)];
      float const want = patternSample(first + i, c);
      if (got != want) {
        return ::testing::AssertionFailure() << "output frame " << from + i << " channel " << c << " is " << got
                                             << ", file frame " << first + i << " holds " << want;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult isSilent(std::vector<float> const& out, int from, int count) {
  for (int i = from * 2; i < (from + count) * 2; ++i) {
    if (out[size_t(i)] != 0.0f) return ::testing::AssertionFailure() << "sample " << i << " is " << out[size_t(i)];
  }
  return ::testing::AssertionSuccess();
}
