// TagWriteCheck: whether a retagged audio file may replace the one it was made from. The new
// bytes are parsed afresh, as the next reader will parse them: every text field must read back
// as it was set, and the audio must be what it was: the very bytes of the audio data where the
// format lets us find them (MPEG, FLAC, WAVE, AIFF), the same packets and pages of an Ogg
// stream, else the same stream properties.
//
// Runs on the thread that saves, over two streams it does not own.
#pragma once

#include <array>

#include <taglib/tiostream.h>

#include "common/QVString.h"

namespace TagLib {
class FileRef;
}

class TagWriteCheck {
 public:
  // The fields a save writes, as `ref` holds them now (before the save).
  explicit TagWriteCheck(TagLib::FileRef* ref);

  bool operator()(TagLib::IOStream& written, TagLib::IOStream& before) const;

  // Field numbers compared; the others are never written.
  static constexpr std::array<int, 7> kFields = {1, 2, 5, 7, 8, 9, 10};

 private:
  std::array<QVString, kFields.size()> expected_;
};
