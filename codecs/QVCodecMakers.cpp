#include "codecs/QVCodecMakers.h"

#include "codecs/QVDecoderFFMpeg.h"

QVCodecMakers defaultCodecMakers() {
  QVCodecMakers makers;
  makers.audio = [](int playerId) -> std::unique_ptr<QVCodecBase> { return std::make_unique<QVDecoderFFMpeg>(playerId); };
  return makers;
}
