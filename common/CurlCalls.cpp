/*
 * Fills one shared table of the HTTP library's functions on first use and records whether that
 * worked.
 */
#include "common/CurlCalls.h"

#include <atomic>
#include <mutex>
#include <string>

#include "common/LoadedLibraries.h"
#include "common/QVLogging.h"

namespace {

std::atomic<bool> loadedOnce{false};

}  // namespace

CurlCalls const& curlCalls() {
  static CurlCalls calls;
  static std::once_flag once;
  std::call_once(once, [] {
    std::string const reason = loadCalls<CURLE_FAILED_INIT>(calls, {"libcurl.so.4"});
    if (!reason.empty()) {
      QVLOG("error: the HTTP library cannot be loaded (%s): nothing can be fetched from the network", reason.c_str());
      // Returning normally still completes the call_once, so a failed load is not tried again.
      return;
    }
    calls.curl_global_init(CURL_GLOBAL_ALL);
    loadedOnce.store(true);
  });
  return calls;
}

bool curlLoadedAlready() { return loadedOnce.load(); }
