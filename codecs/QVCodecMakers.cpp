/*
 * Supplies the default pair of makers; each call to one creates a new, unopened decoder that
 * carries the given player id.
 */
#include "codecs/QVCodecMakers.h"

#include "codecs/QVDecoderFFMpeg.h"
#include "codecs/QVDecoderVideo.h"

QVCodecMakers defaultCodecMakers() {
  QVCodecMakers makers;
  makers.video = [](int playerId) -> std::unique_ptr<QVCodecBase> { return std::make_unique<QVDecoderVideo>(playerId); };
  makers.audio = [](int playerId) -> std::unique_ptr<QVCodecBase> { return std::make_unique<QVDecoderFFMpeg>(playerId); };
  return makers;
}
