// QVEncoderDelegate: how a stream encoder hands over the pages it produced. The receiver (the
// broadcast output) sends them on; it is called on the encoder's thread.
#pragma once

class QVEncoderDelegate {
 public:
  virtual ~QVEncoderDelegate() = default;
  virtual void write(unsigned char* header, unsigned char* body, int headerLength, int bodyLength) = 0;
};
