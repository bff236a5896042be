#include "codecs/FFmpegCalls.h"

#include <dlfcn.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <type_traits>

#include "common/QVLogging.h"

namespace {

// What an entry point answers when the library could not be loaded: what the library answers
// when it cannot do what is asked (a null object, an error code), so that callers take their
// failure paths.
template <typename>
struct Unavailable;
template <typename R, typename... A>
struct Unavailable<R (*)(A...)> {
  static R call(A...) {
    if constexpr (std::is_void_v<R>) {
      return;
    } else if constexpr (std::is_integral_v<R>) {
      return static_cast<R>(AVERROR(ENOSYS));
    } else {
      return R{};
    }
  }
};

#define VELMORANT_STRING(x) #x
#define VELMORANT_SONAME(name, major) "lib" name ".so." VELMORANT_STRING(major)
// The sonames the headers were written for: a library of another major version would not
// match the structures the program was compiled with.
constexpr char const* kLibraries[] = {
    VELMORANT_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), VELMORANT_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    VELMORANT_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR), VELMORANT_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    VELMORANT_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR)};
#undef VELMORANT_SONAME
#undef VELMORANT_STRING

struct Loaded {
  FFmpegCalls calls;
  bool ok = false;
};

// Loads every library, then resolves every entry point; the first failure is the reason.
bool resolveAll(FFmpegCalls& calls, std::string& reason) {
  void* handles[std::size(kLibraries)] = {};
  for (size_t i = 0; i < std::size(kLibraries); ++i) {
    // Kept for the process's life: the decoders' objects live in them.
    handles[i] = dlopen(kLibraries[i], RTLD_LAZY | RTLD_LOCAL);
    if (handles[i] == nullptr) {
      char const* error = dlerror();
      reason = error != nullptr ? error : kLibraries[i];
      return false;
    }
  }
  auto const find = [&](char const* name) -> void* {
    for (void* handle : handles) {
      if (void* symbol = dlsym(handle, name)) return symbol;
    }
    reason = std::string("no entry point ") + name;
    return nullptr;
  };
  bool all = true;
#define VELMORANT_FFMPEG_RESOLVE(name)                                         \
  calls.name = reinterpret_cast<decltype(calls.name)>(find(#name));            \
  all = all && calls.name != nullptr;
  VELMORANT_FFMPEG_CALLS(VELMORANT_FFMPEG_RESOLVE)
#undef VELMORANT_FFMPEG_RESOLVE
  return all;
}

void fillUnavailable(FFmpegCalls& calls) {
#define VELMORANT_FFMPEG_UNAVAILABLE(name) calls.name = &Unavailable<decltype(calls.name)>::call;
  VELMORANT_FFMPEG_CALLS(VELMORANT_FFMPEG_UNAVAILABLE)
#undef VELMORANT_FFMPEG_UNAVAILABLE
}

Loaded const& loaded() {
  static Loaded library;
  static std::once_flag once;
  std::call_once(once, [] {
    auto const start = std::chrono::steady_clock::now();
    std::string reason;
    library.ok = resolveAll(library.calls, reason);
    if (!library.ok) {
      fillUnavailable(library.calls);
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
