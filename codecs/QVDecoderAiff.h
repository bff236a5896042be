// QVDecoderAiff: writes (and can read) big-endian PCM AIFF files with a 54-byte header. The
// samples are big-endian both ways: the recorder swaps before writing, and the master codec
// swaps after reading because getNeedEndianConversion() says so.
#pragma once

#include "codecs/QVPcmCodec.h"

class QVDecoderAiff : public QVPcmCodec {
 public:
  static constexpr int kHeaderBytes = 54;

  explicit QVDecoderAiff(int codecId) : QVPcmCodec(codecId, kHeaderBytes) {}
  ~QVDecoderAiff() override { close(); }

  bool getNeedEndianConversion() override { return true; }
  char const* getCodecName() override { return "aiff"; }

 protected:
  bool acceptsName(QVString const& path) const override;
  void buildHeader(unsigned char* header, TDSPAudioFormat const& format) const override;
  bool completeHeader(bool padded) override;
  bool readHeader() override;
};
