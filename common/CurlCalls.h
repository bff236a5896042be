// The HTTP library's entry points, resolved from it at the first call of curlCalls(): the program
// does not link it (see common/LoadedLibraries.h). The first call also makes the library's
// process-wide set-up.
#pragma once

// The calls go through the table below: the header's checking macros would call the library
// by name.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

// Every entry point of the HTTP library the program calls.
#define VELMORANT_CURL_CALLS(X)                                                                                  \
  X(curl_easy_cleanup) X(curl_easy_getinfo) X(curl_easy_init) X(curl_easy_perform) X(curl_easy_reset)             \
  X(curl_easy_setopt) X(curl_global_cleanup) X(curl_global_init) X(curl_multi_add_handle) X(curl_multi_cleanup)  \
  X(curl_multi_info_read) X(curl_multi_init) X(curl_multi_perform) X(curl_multi_poll) X(curl_multi_remove_handle) \
  X(curl_slist_append) X(curl_slist_free_all)

struct CurlCalls {
#define VELMORANT_CURL_SLOT(name) decltype(&::name) name = nullptr;
  VELMORANT_CURL_CALLS(VELMORANT_CURL_SLOT)
#undef VELMORANT_CURL_SLOT
  template <typename Visit>
  void forEach(Visit visit) {
#define VELMORANT_CURL_VISIT(name) visit(name, #name);
    VELMORANT_CURL_CALLS(VELMORANT_CURL_VISIT)
#undef VELMORANT_CURL_VISIT
  }
};

// Any thread: the HTTP library's entry points, loading it the first time (a caller meanwhile
// waits for that load). Where it cannot be loaded (logged once, with the loader's reason),
// each entry point fails as the library does: null handles and failure codes; no transfer is
// made.
CurlCalls const& curlCalls();
// Any thread: whether the library was loaded, without loading it.
bool curlLoadedAlready();
