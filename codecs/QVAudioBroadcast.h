// QVAudioBroadcast: the source side of an internet radio stream. It holds the stream's
// settings, takes the master mix from the recording tap, and sends the pages a stream encoder
// hands it through libshout. This system builds no server connection and no stream encoder,
// so the output stays unopened and every operation returns at its first test.
//
// Threads: putSamples() is called on the audio thread, the queries on the render thread,
// write() on an encoder's thread. While unopened none of them touches shared state.
// The password is a secret: it is never logged, and nothing shows it in clear. It has no
// built-in value: a stream server's well-known default would let anyone take over the stream,
// so nothing connects until the user has set one (canConnect).
#pragma once

#include <atomic>
#include <memory>

#include "codecs/QVEncoderDelegate.h"
#include "common/QVString.h"

class QVRingBuffer;
class QVShoutConnection;

class QVAudioBroadcast : public QVEncoderDelegate {
 public:
  struct Settings {
    int serverType = 1;
    int encodingFormat = 0;
    int bitrate = 128000;  // bits per second
    int channels = 2;
    int sampleRate = 44100;
    QVString host = QVString("localhost");
    QVString port = QVString("8000");
    QVString user = QVString("source");
    QVString password;  // none until the user sets one
    QVString mountPoint = QVString("/stream1");
    QVString streamName = QVString("stream1");
    QVString description = QVString("Live music");
    QVString webAddress;
    QVString genre = QVString("Live");
    QVString artist = QVString("Artist");
    QVString title = QVString("Title");
    QVString album = QVString("Album");
    bool updateMetadata = true;
  };

  static constexpr int kMaxCountedSendErrors = 4;

  QVAudioBroadcast();
  explicit QVAudioBroadcast(Settings settings);
  ~QVAudioBroadcast() override;
  QVAudioBroadcast(QVAudioBroadcast const&) = delete;
  QVAudioBroadcast& operator=(QVAudioBroadcast const&) = delete;

  Settings const& getSettings() const { return settings; }
  // Whether the settings allow a connection to the server: false, logged, without a password.
  // Every path that connects asks this first.
  bool canConnect() const;
  bool isOpened();
  // Not opened: 0. Opened: queues `count` interleaved frames when a send queue exists; 1.
  int putSamples(float* frames, int count);
  float getSeconds() const;
  void write(unsigned char* header, unsigned char* body, int headerLength, int bodyLength) override;

 private:
  Settings settings;
  std::atomic<bool> opened{false};
  std::unique_ptr<QVRingBuffer> sendQueue;
  int queuedChannels = 2;
  std::unique_ptr<QVShoutConnection> connection;
  float secondsSent = 0.0f;
  int sendErrors = 0;
};
