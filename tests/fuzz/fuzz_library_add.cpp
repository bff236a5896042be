// Any file added to the library: the add filter, the media type and the record filled from
// the file's tags and audio properties, as the library worker fills it. Nothing may overflow
// (UBSan) and the numbers stored are never below their "unknown" values.
#include <string>

#include "codecs/FFmpegCalls.h"
#include "database/QVDatabase.h"
#include "tags/QVTag.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/MediaKind.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ffmpeg().av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  // The first byte picks a video name or an audio name for the same content.
  bool const video = size > 0 && (data[0] & 1) != 0;
  char const* extension = video ? fuzz::videoExtension(data, size) : fuzz::mediaExtension(data, size);
  std::string const path = fuzz::writeInput(std::string("track.") + extension, data, size);
  QVString const name = QVString::fromUtf8(path);
  QVDatabase::isFileAccepted(name, 1);
  int const mediaType = QVDatabase::getFileMediaType(name);
  FUZZ_CHECK(mediaType >= 0 && mediaType <= 2, std::to_string(mediaType));

  TQVDatabaseTrack record;
  QVTag tag;
  if (!QVDatabase::fillTrackDetails(name, &record, &tag)) return 0;
  FUZZ_CHECK(record.duration_ms >= -1, std::to_string(record.duration_ms));
  FUZZ_CHECK(record.bitRate >= -1, std::to_string(record.bitRate));
  FUZZ_CHECK(record.size >= -1, std::to_string(record.size));
  FUZZ_CHECK(record.mediatype == mediaType);
  return 0;
}
