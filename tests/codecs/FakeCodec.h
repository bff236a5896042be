// A codec that plays a made-up source, so the master codec can be tested without a decoder:
// any rate, channel count, width and byte order, with short reads when asked.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codecs/QVCodecBase.h"
#include "codecs/QVCodecMakers.h"

struct FakeSource {
  TDSPAudioFormat format{44100, 2, 16, 16, 0, 100000};
  bool bigEndian = false;
  int maxFramesPerRead = INT_MAX;  // fewer makes every read short
  bool accepts = true;
  bool canStream = true;
  // The stored bit pattern of each sample; the low `bitsPerSample` bits are written.
  std::function<uint32_t(int frame, int channel)> sample = [](int frame, int channel) {
    return uint32_t(frame * 2 + channel);
  };
};

class FakeCodec : public QVCodecBase {
 public:
  FakeCodec(int playerId, char const* name, FakeSource source)
      : QVCodecBase(playerId), name_(name), source_(std::move(source)) {}

  bool open(OpenStruct* request) override {
    openedPaths.push_back(request->path.toStdString());
    if (!source_.accepts || opened) return false;
    request->format = source_.format;
    opened = true;
    position = 0;
    return true;
  }
  int getSamples(char* buffer, int frames, int startFrame) override {
    reads.push_back({frames, startFrame});
    if (startFrame != -1) position = startFrame;
    int n = std::clamp(std::min({frames, source_.maxFramesPerRead, source_.format.frames - position}), 0, INT_MAX);
    int bytes = source_.format.bitsPerSample / 8;
    for (int f = 0; f < n; ++f) {
      for (int c = 0; c < source_.format.channels; ++c) {
        uint32_t v = source_.sample(position + f, c);
        for (int b = 0; b < bytes; ++b) {
          int shift = 8 * (source_.bigEndian ? bytes - 1 - b : b);
          *buffer++ = char((v >> shift) & 0xFF);
        }
      }
    }
    position += n;
    return n;
  }
  int putSamples(char const*, int) override { return 0; }
  bool getNeedEndianConversion() override { return source_.bigEndian; }
  float getSeconds() override { return float(source_.format.frames) / float(source_.format.sampleRate); }
  void close() override {
    opened = false;
    ++closes;
  }
  char const* getCodecName() override { return name_.c_str(); }
  void announceSeekToSample(int sample, bool) override { seeks.push_back(sample); }
  bool canOpenStream() override { return source_.canStream; }

  struct Read {
    int frames, startFrame;
  };
  bool opened = false;
  int position = 0;
  int closes = 0;
  std::vector<std::string> openedPaths;
  std::vector<Read> reads;
  std::vector<int> seeks;

 private:
  std::string name_;
  FakeSource source_;
};

// Makers that give a master codec a fake video codec (when `video` is set) and a fake audio
// codec, named "video" and "audio".
inline QVCodecMakers fakeMakers(FakeSource audio, FakeSource const* video = nullptr) {
  QVCodecMakers makers;
  makers.audio = [audio](int id) { return std::make_unique<FakeCodec>(id, "audio", audio); };
  if (video != nullptr) {
    FakeSource v = *video;
    makers.video = [v](int id) { return std::make_unique<FakeCodec>(id, "video", v); };
  }
  return makers;
}
