// QVShoutConnection: the few libshout calls the broadcast output's send path makes, behind one
// small type so that only its source file includes libshout. This system never opens a server
// connection: a wrapper made without a handle answers as a stream that is not connected.
// Used by one thread at a time.
#pragma once

#include <cstddef>

struct shout;

class QVShoutConnection {
 public:
  QVShoutConnection() = default;
  // Takes ownership of a connection made elsewhere (null for none).
  explicit QVShoutConnection(shout* connection) : shout_(connection) {}
  ~QVShoutConnection();
  QVShoutConnection(QVShoutConnection const&) = delete;
  QVShoutConnection& operator=(QVShoutConnection const&) = delete;

  bool send(unsigned char const* data, int bytes);
  // Bytes waiting to be sent; 0 when not connected.
  long queueLength();
  bool isConnected();
  // The library's text for the latest error.
  char const* errorText();

 private:
  shout* shout_ = nullptr;
};
