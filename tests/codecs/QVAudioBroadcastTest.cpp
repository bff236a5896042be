// The broadcast output as this system has it: settings and an intake, never a connection.
#include <gtest/gtest.h>

#include "codecs/QVAudioBroadcast.h"
#include "tests/codecs/RecordingSignals.h"

TEST(QVAudioBroadcastTest, StartsWithTheStreamDefaults) {
  QVAudioBroadcast broadcast;
  QVAudioBroadcast::Settings const& s = broadcast.getSettings();
  EXPECT_EQ(s.serverType, 1);
  EXPECT_EQ(s.encodingFormat, 0);
  EXPECT_EQ(s.bitrate, 128000);
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(s.sampleRate, 44100);
  struct Text {
    QVString const& value;
    char const* expected;
  } const texts[] = {
      {s.host, "localhost"},         {s.port, "8000"},           {s.user, "source"},
      {s.mountPoint, "/stream1"},    {s.streamName, "stream1"},
      {s.description, "Live music"}, {s.webAddress, ""},         {s.genre, "Live"},
      {s.artist, "Artist"},          {s.title, "Title"},         {s.album, "Album"},
  };
  for (Text const& t : texts) EXPECT_EQ(t.value.toStdString(), t.expected);
  EXPECT_TRUE(s.updateMetadata);
  EXPECT_TRUE(s.password.isEmpty());  // no built-in password
}

// Without a password set by the user nothing may connect; the refusal is logged, and a set
// password never reaches the log.
TEST(QVAudioBroadcastTest, ConnectsOnlyWithAPasswordSet) {
  TempDir dir;
  CapturedLog log(dir);
  EXPECT_FALSE(QVAudioBroadcast().canConnect());
  EXPECT_NE(log.text().find("no password is set"), std::string::npos);
  QVAudioBroadcast::Settings settings;
  settings.password = QVString("s3cret-Pass");
  EXPECT_TRUE(QVAudioBroadcast(settings).canConnect());
  EXPECT_EQ(log.text().find("s3cret-Pass"), std::string::npos);
}

// Nothing opens the output: every call answers "not opened", sends and logs nothing, and the
// password never reaches the log.
TEST(QVAudioBroadcastTest, UnopenedItTakesNothingAndSendsNothing) {
  TempDir dir;
  CapturedLog log(dir);
  {
    QVAudioBroadcast broadcast;
    std::vector<float> frames(512 * 2, 0.25f);
    EXPECT_EQ(broadcast.putSamples(frames.data(), 512), 0);
    EXPECT_EQ(broadcast.putSamples(nullptr, 0), 0);
    EXPECT_FALSE(broadcast.isOpened());
    EXPECT_FLOAT_EQ(broadcast.getSeconds(), 0.0f);
    unsigned char header[4] = {'O', 'g', 'g', 'S'};
    unsigned char body[8] = {};
    QVEncoderDelegate& delegate = broadcast;
    delegate.write(header, body, 4, 8);
    delegate.write(nullptr, nullptr, 0, 0);
  }
  EXPECT_EQ(log.text(), "");
}
