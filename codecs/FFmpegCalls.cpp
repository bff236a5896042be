/*
 * Loads the media library once, on whichever thread asks first, and keeps its entry points in one
 * table for the life of the process. ffmpeg() and ffmpegLoaded() both go through loaded(), so
 * either may trigger the load, and a failed load is not tried again.
 */
#include "codecs/FFmpegCalls.h"

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "common/LoadedLibraries.h"
#include "common/QVLogging.h"

namespace {

#define VELMORANT_STRING(x) #x
// Passing the major on to a second macro expands it before it is quoted: 61 gives
// libavformat.so.61, where quoting it here would give the macro's name.
#define VELMORANT_SONAME(name, major) "lib" name ".so." VELMORANT_STRING(major)
// The sonames the headers were written for: a library of another major version would not
// match the structures the program was compiled with.
std::vector<char const*> const kLibraries = {
    VELMORANT_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), VELMORANT_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    VELMORANT_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR), VELMORANT_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    VELMORANT_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR)};
#undef VELMORANT_SONAME
#undef VELMORANT_STRING

struct Loaded {
  FFmpegCalls calls;
  bool ok = false;
};

Loaded const& loaded() {
  static Loaded library;
  static std::once_flag once;
  std::call_once(once, [] {
    auto const start = std::chrono::steady_clock::now();
    std::string const reason = loadCalls<AVERROR(ENOSYS)>(library.calls, kLibraries);
    // An empty reason means success.
    library.ok = reason.empty();
    if (!library.ok) {
      QVLOG("error: the media library cannot be loaded (%s): no audio or video file can be opened", reason.c_str());
      return;
    }
    library.calls.av_log_set_level(AV_LOG_ERROR);
    QVLOG("media library loaded in %.0f ms",
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  });
  return library;
}

}  // namespace

FFmpegCalls const& ffmpeg() { return loaded().calls; }

bool ffmpegLoaded() { return loaded().ok; }
