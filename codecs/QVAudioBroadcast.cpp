/*
 * Gates an outgoing audio stream on one flag: until it is set, samples, pages and time queries
 * return at once. When open, putSamples() fills the send queue, while write() sends an encoder's
 * header and then its body straight over the connection.
 */
#include "codecs/QVAudioBroadcast.h"

#include <utility>

#include "codecs/QVShoutConnection.h"
#include "common/QVLogging.h"
#include "common/QVRingBuffer.h"

QVAudioBroadcast::QVAudioBroadcast() = default;

QVAudioBroadcast::QVAudioBroadcast(Settings settings) : settings(std::move(settings)) {}

bool QVAudioBroadcast::canConnect() const {
  if (settings.password.isEmpty()) {
    QVLOG("error - broadcast: no password is set for the stream server; not connecting");
    return false;
  }
  return true;
}

// Defined here, where the queue and connection types are complete, because the unique_ptr members
// need that to delete them.
QVAudioBroadcast::~QVAudioBroadcast() = default;

bool QVAudioBroadcast::isOpened() {
  if (!opened.load()) return false;
  return connection == nullptr || connection->isConnected();
}

int QVAudioBroadcast::putSamples(float* frames, int count) {
  if (!opened.load()) return 0;
  if (sendQueue != nullptr && frames != nullptr && count > 0) {
    // The size is in bytes: 512 stereo frames make 512 * 2 * 4 = 4096.
    sendQueue->putBlock(frames, count * queuedChannels * int(sizeof(float)));
  }
  return 1;
}

float QVAudioBroadcast::getSeconds() const { return opened.load() ? secondsSent : 0.0f; }

void QVAudioBroadcast::write(unsigned char* header, unsigned char* body, int headerLength, int bodyLength) {
  if (!opened.load() || connection == nullptr) return;
  if (headerLength > 0 && !connection->send(header, headerLength)) {
    QVLOG("DEBUG: Send error: %s", connection->errorText());
    if (sendErrors < kMaxCountedSendErrors) ++sendErrors;
  }
  if (bodyLength > 0 && !connection->send(body, bodyLength)) {
    QVLOG("DEBUG: Send error: %s", connection->errorText());
  }
  long queued = connection->queueLength();
  if (queued > 0) QVLOG("DEBUG: queue length: %d", int(queued));
}
