#include "codecs/QVShoutConnection.h"

#include <shout/shout.h>

#include <mutex>
#include <string>

#include "common/LoadedLibraries.h"
#include "common/QVLogging.h"

namespace {

// The streaming library is not linked (see common/LoadedLibraries.h): with the libraries it
// brings (the TLS and Ogg ones among them) it was loaded at every start for a connection that
// only a handle made by the library itself can need, so its calls are resolved at the first
// use of such a handle.
#define VELMORANT_SHOUT_CALLS(X) \
  X(shout_close) X(shout_free) X(shout_get_connected) X(shout_get_error) X(shout_queuelen) X(shout_send)

struct ShoutCalls {
#define VELMORANT_SHOUT_SLOT(name) decltype(&::name) name = nullptr;
  VELMORANT_SHOUT_CALLS(VELMORANT_SHOUT_SLOT)
#undef VELMORANT_SHOUT_SLOT
  template <typename Visit>
  void forEach(Visit visit) {
#define VELMORANT_SHOUT_VISIT(name) visit(name, #name);
    VELMORANT_SHOUT_CALLS(VELMORANT_SHOUT_VISIT)
#undef VELMORANT_SHOUT_VISIT
  }
};

ShoutCalls const& shoutCalls() {
  static ShoutCalls calls;
  static std::once_flag once;
  std::call_once(once, [] {
    std::string const reason = loadCalls<SHOUTERR_UNCONNECTED>(calls, {"libshout.so.3"});
    if (!reason.empty()) QVLOG("error: the streaming library cannot be loaded (%s)", reason.c_str());
  });
  return calls;
}

}  // namespace

QVShoutConnection::~QVShoutConnection() {
  if (shout_ == nullptr) return;
  shoutCalls().shout_close(shout_);
  shoutCalls().shout_free(shout_);
}

bool QVShoutConnection::send(unsigned char const* data, int bytes) {
  if (shout_ == nullptr || data == nullptr || bytes <= 0) return false;
  return shoutCalls().shout_send(shout_, data, size_t(bytes)) == SHOUTERR_SUCCESS;
}

long QVShoutConnection::queueLength() {
  if (shout_ == nullptr) return 0;
  // The library answers an error (a stream not connected) with a negative count.
  long const queued = long(shoutCalls().shout_queuelen(shout_));
  return queued > 0 ? queued : 0;
}

bool QVShoutConnection::isConnected() {
  return shout_ != nullptr && shoutCalls().shout_get_connected(shout_) == SHOUTERR_CONNECTED;
}

char const* QVShoutConnection::errorText() {
  char const* text = shout_ == nullptr ? nullptr : shoutCalls().shout_get_error(shout_);
  return text != nullptr ? text : "not connected";
}
