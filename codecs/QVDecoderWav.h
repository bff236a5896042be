// QVDecoderWav: writes (and can read) little-endian PCM WAV files with a 44-byte header.
#pragma once

#include "codecs/QVPcmCodec.h"

class QVDecoderWav : public QVPcmCodec {
 public:
  static constexpr int kHeaderBytes = 44;

  explicit QVDecoderWav(int codecId) : QVPcmCodec(codecId, kHeaderBytes) {}
  ~QVDecoderWav() override { close(); }

  bool getNeedEndianConversion() override { return false; }
  char const* getCodecName() override { return "wav"; }

 protected:
  bool acceptsName(QVString const& path) const override;
  void buildHeader(unsigned char* header, TDSPAudioFormat const& format) const override;
  bool completeHeader(bool padded) override;
  bool readHeader() override;
};
