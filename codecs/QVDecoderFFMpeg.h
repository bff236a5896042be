// QVDecoderFFMpeg: the codec that reads every accepted audio and video file extension, and any
// stream, through the media library. It delivers 16-bit frames at the source's own rate and
// channel count; the master codec converts them to what its caller wants.
#pragma once

#include "codecs/QVCodecBase.h"
#include "codecs/QVFFMpegAudio.h"

class QVDecoderFFMpeg : public QVCodecBase {
 public:
  explicit QVDecoderFFMpeg(int playerId) : QVCodecBase(playerId) {}
  ~QVDecoderFFMpeg() override { close(); }

  bool open(OpenStruct* request) override;
  int getSamples(char* buffer, int frames, int startFrame) override {
    return audio.getSamples(buffer, frames, startFrame);
  }
  int putSamples(char const*, int) override { return 0; }
  bool getNeedEndianConversion() override { return false; }
  float getSeconds() override { return audio.getSeconds(); }
  void close() override { audio.closeAudioStream(); }
  char const* getCodecName() override { return "ffmpeg-audio"; }
  bool canOpenStream() override { return true; }

  // The name test for files: a plain suffix test on the lower-cased name, no dot required.
  static bool isSupportedName(QVString const& path);

 private:
  QVFFMpegAudio audio;
};
