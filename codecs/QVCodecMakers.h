// The seam between the master codec and the decoders: which codecs a master codec holds.
// The media-library decoders live in this area beside the master codec and are made here;
// a test hands its own makers to QVMasterCodec instead. A maker may return null (that
// decoder is not available), which leaves the slot empty.
#pragma once

#include <functional>
#include <memory>

#include "codecs/QVCodecBase.h"

struct QVCodecMakers {
  using Maker = std::function<std::unique_ptr<QVCodecBase>(int playerId)>;
  Maker video;  // sound and pictures of video files and karaoke pairs
  Maker audio;  // every accepted audio format, and streams
};

// The decoders of this build.
QVCodecMakers defaultCodecMakers();
