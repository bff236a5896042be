#include "codecs/QVShoutConnection.h"

#include <shout/shout.h>

QVShoutConnection::~QVShoutConnection() {
  if (shout_ == nullptr) return;
  shout_close(shout_);
  shout_free(shout_);
}

bool QVShoutConnection::send(unsigned char const* data, int bytes) {
  if (shout_ == nullptr || data == nullptr || bytes <= 0) return false;
  return shout_send(shout_, data, size_t(bytes)) == SHOUTERR_SUCCESS;
}

long QVShoutConnection::queueLength() { return shout_ == nullptr ? 0 : long(shout_queuelen(shout_)); }

bool QVShoutConnection::isConnected() { return shout_ != nullptr && shout_get_connected(shout_) == SHOUTERR_CONNECTED; }

char const* QVShoutConnection::errorText() {
  char const* text = shout_ == nullptr ? nullptr : shout_get_error(shout_);
  return text != nullptr ? text : "not connected";
}
