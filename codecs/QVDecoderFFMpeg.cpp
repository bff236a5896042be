/*
 * Reads a stream or a named file through one audio reader, which fills the request's format on
 * opening. A stream skips the name test, so its path may have any ending.
 */
#include "codecs/QVDecoderFFMpeg.h"

#include "common/QVLogging.h"

bool QVDecoderFFMpeg::isSupportedName(QVString const& path) {
  static char const* const kExtensions[] = {"mp3", "mp4", "m4a",  "m3e", "aac", "ogg", "wav",  "aif",
                                            "aiff", "au",  "fla",  "flac", "wma", "avi", "asf",  "flv",
                                            "mkv", "mpg", "mpe",  "mpeg", "divx", "mov", "m4v", "wmv"};
  for (char const* extension : kExtensions) {
    if (path.endsWithAsciiNoCase(extension)) return true;
  }
  return false;
}

bool QVDecoderFFMpeg::open(OpenStruct* request) {
  // A second open is refused until close, leaving the current source untouched.
  if (request == nullptr || audio.isOpened()) return false;
  if (request->stream != nullptr) return audio.openAudioStream(request->path, request->stream, &request->format);
  if (!isSupportedName(request->path)) {
    QVLOG("warning: file not supported '%s'", request->path.toStdString().c_str());
    return false;
  }
  // The suffix test could run on the prefixed name, because the prefix changes only its front.
  return audio.openAudioStream(codecSourcePath(request->path), nullptr, &request->format);
}
