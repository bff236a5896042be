// The media-library codec: which names it takes, streams, what it will not reach, and what a
// deck hears through the master codec (rate and channel conversion, length, the end).
#include "codecs/QVDecoderFFMpeg.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "codecs/QVDecoderVideo.h"
#include "codecs/QVEncoderLame.h"
#include "codecs/QVMasterCodec.h"
#include "tests/codecs/GeneratedAudio.h"
#include "tests/codecs/DecodeTestSupport.h"
#include "tests/support/TurkishLocale.h"

namespace {

QVCodecBase::OpenStruct requestFor(std::string const& path, int rate = 44100, int channels = 2) {
  QVCodecBase::OpenStruct r;
  r.path = QVString::fromUtf8(path);
  r.format = {rate, channels, 16, 16, 0, 0};
  return r;
}

using QVDecoderFFMpegTest = GeneratedAudioTest;

TEST(QVDecoderFFMpegNameTest, AcceptsTheListedSuffixesInAnyCase) {
  struct Case {
    char const* name;
    bool accepted;
  } const cases[] = {
      {"a.mp3", true},   {"A.MP3", true},    {"track.Flac", true}, {"x.fla", true},   {"clip.m4v", true},
      {"v.DivX", true},  {"s.aiff", true},   {"s.au", true},       {"nodotmp3", true}, {"kv:/a.mpe", true},
      {"a.txt", false},  {"a.mp3.bak", false}, {"a.opus", false},  {"", false},        {"mp", false},
      {"SONG.AIF", true}, {"MIX.AIFF", true}, {"CLIP.AVI", true},  {"LIVE.DIVX", true}, {"a.aıf", false},
  };
  for (Case const& c : cases) EXPECT_EQ(QVDecoderFFMpeg::isSupportedName(QVString(c.name)), c.accepted) << c.name;
  // A Turkish locale lower-cases 'I' to a dotless 'ı': names must be taken all the same.
  TurkishLocale turkish;
  ASSERT_TRUE(turkish.active()) << "scripts/install-deps generates tr_TR.UTF-8";
  for (Case const& c : cases) EXPECT_EQ(QVDecoderFFMpeg::isSupportedName(QVString(c.name)), c.accepted) << c.name;
  for (char const* video : {"CLIP.AVI", "LIVE.DIVX", "SONG.CDG", "Movie.Mkv"})
    EXPECT_TRUE(QVDecoderVideo::acceptsPath(QVString(video))) << video;
}

// A name outside the list is refused with its log line; the same bytes handed over as a
// stream open, and decode to what the file holds.
TEST_F(QVDecoderFFMpegTest, OtherNamesAreRefusedButTheirBytesOpenAsAStream) {
  std::string wav = make("a.wav", {"wav", "pcm_s16le", 44100, 2, 20000});
  std::string renamed = dir_.file("a.data");
  writeFileText(renamed, readFileText(wav));

  LogCapture log(dir_);
  QVDecoderFFMpeg codec(0);
  auto request = requestFor(renamed);
  EXPECT_FALSE(codec.open(&request));
  EXPECT_EQ(log.count("warning: file not supported '" + renamed + "'"), 1);

  std::ifstream stream(renamed, std::ios::binary);
  request.stream = &stream;
  ASSERT_TRUE(codec.open(&request));
  EXPECT_EQ(request.format.sampleRate, 44100);
  EXPECT_EQ(request.format.channels, 2);
  EXPECT_EQ(request.format.frames, 20000);
  std::vector<int16_t> got(2 * 20000);
  EXPECT_EQ(codec.getSamples(reinterpret_cast<char*>(got.data()), 20000, 0), 20000);
  std::vector<int16_t> want = fixtureSamples16(2, 20000, 44100);
  EXPECT_EQ(maxAbsError(got.data(), want.data(), want.size()), 0);
  // A positioned read through the stream's seek callback.
  EXPECT_EQ(codec.getSamples(reinterpret_cast<char*>(got.data()), 1000, 12345), 1000);
  EXPECT_EQ(maxAbsError(got.data(), want.data() + 2 * 12345, 2 * 1000), 0);
}

TEST_F(QVDecoderFFMpegTest, CompressedStreamsDecodeLikeTheirFiles) {
  std::string flac = make("a.flac", {"flac", "flac", 44100, 2, 30000});
  std::ifstream stream(flac, std::ios::binary);
  QVDecoderFFMpeg codec(0);
  auto request = requestFor("from a stream");
  request.stream = &stream;
  ASSERT_TRUE(codec.open(&request));
  std::vector<int16_t> got(2 * 30000);
  codec.getSamples(reinterpret_cast<char*>(got.data()), 30000, 0);
  std::vector<int16_t> want = fixtureSamples16(2, 30000, 44100);
  EXPECT_EQ(maxAbsError(got.data(), want.data(), want.size()), 0);
}

// A stream that cannot tell its size (a seek to its end fails) leaves the length unknown: it is
// reported as 0 frames, not as an overflowed count, and the audio still decodes.
TEST_F(QVDecoderFFMpegTest, AStreamOfUnknownLengthReportsNoFrames) {
  struct NoEndBuffer : std::stringbuf {
    using std::stringbuf::stringbuf;
    pos_type seekoff(off_type offset, std::ios::seekdir way, std::ios::openmode which) override {
      if (way == std::ios::end) return pos_type(off_type(-1));
      return std::stringbuf::seekoff(offset, way, which);
    }
  };
  std::string ogg = make("a.ogg", {"ogg", "libvorbis", 44100, 2, 3 * 44100, 160000});
  NoEndBuffer bytes(readFileText(ogg), std::ios::in);
  std::istream stream(&bytes);
  QVDecoderFFMpeg codec(0);
  auto request = requestFor("unsized");
  request.stream = &stream;
  ASSERT_TRUE(codec.open(&request));
  EXPECT_EQ(request.format.frames, 0);
  EXPECT_EQ(codec.getSeconds(), 0.0f);
  std::vector<int16_t> got(2 * 44100);
  codec.getSamples(reinterpret_cast<char*>(got.data()), 44100, 44100);
  std::vector<int16_t> want = fixtureSamples16(2, 2 * 44100, 44100);
  EXPECT_LT(relativeRmsError(got.data(), want.data() + 2 * 44100, got.size()), 0.1);
}

// A path from a record or a playlist may name anything; it must never make the library reach
// the network. A listener on this machine counts whoever connects, and hangs up on them so that
// a fetch fails fast instead of waiting for an answer.
TEST_F(QVDecoderFFMpegTest, NetworkNamesAreNeverFetched) {
  int server = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(server, 4), 0);
  socklen_t length = sizeof address;
  getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
  std::string port = std::to_string(ntohs(address.sin_port));
  std::atomic<bool> stop{false};
  std::atomic<int> connections{0};
  std::thread listener([&] {
    while (!stop) {
      pollfd waiting = {server, POLLIN, 0};
      if (poll(&waiting, 1, 20) > 0) {
        int client = accept(server, nullptr, nullptr);
        if (client >= 0) {
          ++connections;
          close(client);
        }
      }
    }
  });

  LogCapture log(dir_);
  for (std::string url : {"http://127.0.0.1:" + port + "/a.mp3", "tcp://127.0.0.1:" + port + "/a.wav",
                          "kv:/http://127.0.0.1:" + port + "/a.mpe",
                          // A protocol that wraps another reaches the network behind it.
                          "async:http://127.0.0.1:" + port + "/a.flac"}) {
    SCOPED_TRACE(url);
    QVDecoderFFMpeg codec(0);
    auto request = requestFor(url);
    EXPECT_FALSE(codec.open(&request));
  }
  stop = true;
  listener.join();
  close(server);
  EXPECT_EQ(connections, 0);
  // Such a name is no regular file: it is refused before the library sees it.
  EXPECT_EQ(log.count("' is not a regular file: not opened"), 4);
}

// What a deck hears: every source comes out as 44.1 kHz stereo of the right length.
TEST_F(QVDecoderFFMpegTest, TheMasterCodecDeliversEverySourceAt44100Stereo) {
  struct Case {
    char const* name;
    AudioFixture fixture;
    double maxRelativeRms;
  } const cases[] = {
      {"plain.wav", {"wav", "pcm_s16le", 44100, 2, 44100 + 333}, 0.001},
      {"fast.flac", {"flac", "flac", 48000, 2, 48000 + 333}, 0.01},
      {"mono.wav", {"wav", "pcm_s16le", 22050, 1, 22050 + 333}, 0.01},
      {"surround.flac", {"flac", "flac", 48000, 6, 48000 + 333}, 0.01},
      {"song.mp3", {"mp3", "libmp3lame", 48000, 2, 48000 + 333, 192000}, 0.1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = make(c.name, c.fixture);
    QVMasterCodec master(30);
    auto request = requestFor(path);
    ASSERT_TRUE(master.openFileOrStream(&request, 88200));
    EXPECT_STREQ(master.getOpenCodec()->getCodecName(), "ffmpeg-audio");
    int const frames = int(std::lround(double(c.fixture.frames) * 44100.0 / c.fixture.sampleRate));
    if (c.maxRelativeRms < 0.1) {
      EXPECT_EQ(request.format.frames, frames);
    }

    std::vector<float> got(2 * 44100);
    ASSERT_EQ(master.getSamples(got.data(), 44100, 0), 44100);
    double diff = 0.0, ref = 0.0, sides = 0.0;
    for (int f = 0; f < 44100; ++f) {
      for (int ch = 0; ch < 2; ++ch) {
        double want = fixtureSignal(c.fixture.channels == 1 ? 0 : ch, f, 44100);
        if (c.fixture.channels == 6) {
          double in[6];
          for (int source = 0; source < 6; ++source) in[source] = fixtureSignal(source, f, 44100);
          want = downmixed51(ch, in);
        }
        double d = got[size_t(2 * f + ch)] - want;
        diff += d * d;
        ref += want * want;
      }
      sides += std::abs(got[size_t(2 * f)] - got[size_t(2 * f + 1)]);
    }
    EXPECT_LT(std::sqrt(diff / ref), c.maxRelativeRms);
    if (c.fixture.channels == 1) {
      EXPECT_EQ(sides, 0.0);  // a mono source fills both sides
    }
  }
}

// Gapless: an MP3 made from a WAV by the recorder's own encoder, and an AAC made by the media
// library, report the WAV's length and decode to its frames, not to the encoder's delay and
// padding around them; music and cue points fall on the same frames in both.
TEST_F(QVDecoderFFMpegTest, EncodedFilesDecodeToTheFramesOfTheRecordingTheyWereMadeFrom) {
  QVEncoderLame lame(101);
  struct Case {
    char const* name;
    int frames;
    int channels;
    char const* kind;  // "lame" or a muxer of the media library
    AudioFixture aac;
  } const cases[] = {
      {"cbr.mp3", 3 * 44100 + 777, 2, "lame", {}},
      {"short.mp3", 2000, 2, "lame", {}},
      {"mono.mp3", 100000, 1, "lame", {}},
      {"tagged.mp3", 100000, 2, "lame", {}},  // behind a tag, as most files are
      {"song.m4a", 3 * 44100 + 777, 2, "ipod", {"ipod", "aac", 44100, 2, 3 * 44100 + 777, 192000}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.kind == std::string("lame") && !lame.isOk()) continue;
    std::string const wav = make(std::string(c.name) + ".wav", {"wav", "pcm_s16le", 44100, c.channels, c.frames});
    std::string encoded = dir_.file(c.name);
    if (c.kind == std::string("lame")) {
      QVCodecBase::OpenStruct out;
      out.path = QVString::fromUtf8(encoded);
      out.forWriting = true;
      out.format = {44100, c.channels, 16, 16, 0, 0};
      ASSERT_TRUE(lame.open(&out));
      std::vector<int16_t> pcm = fixtureSamples16(c.channels, c.frames, 44100);
      ASSERT_EQ(lame.putSamples(reinterpret_cast<char const*>(pcm.data()), c.frames), c.frames);
      lame.close();
      if (c.name == std::string("tagged.mp3")) {
        // An ID3v2 tag of 1000 bytes of padding (its size in 7-bit bytes) before the frames.
        std::string tagged = std::string("ID3\x04\x00\x00\x00\x00\x07\x68", 10) + std::string(1000, '\0');
        writeFileText(encoded, tagged + readFileText(encoded));
      }
    } else {
      encoded = make(c.name, c.aac);
    }

    // Whole reads, 16-bit stereo at 44.1 kHz as the deck and the analysis read.
    auto readAll = [&c](std::string const& path, int* frames) {
      QVMasterCodec master(30);
      auto request = requestFor(path);
      EXPECT_TRUE(master.openFileOrStream(&request, 88200));
      *frames = request.format.frames;
      int const blocks = c.frames / 4410 + 2;
      std::vector<int16_t> all(size_t(blocks) * 4410 * 2);
      for (int b = 0; b < blocks; ++b) master.getSamplesShort(all.data() + size_t(b) * 4410 * 2, 4410, b * 4410);
      return all;
    };
    int wavFrames = 0, encodedFrames = 0;
    std::vector<int16_t> const want = readAll(wav, &wavFrames);
    std::vector<int16_t> const got = readAll(encoded, &encodedFrames);
    EXPECT_EQ(wavFrames, c.frames);
    if (c.kind == std::string("lame")) {
      EXPECT_EQ(encodedFrames, c.frames) << "the declared length is the music's";
    } else {
      // The container's length, which the test muxer rounds to its last packet.
      EXPECT_NEAR(encodedFrames, c.frames, 64);
    }
    EXPECT_EQ(bestLag(got.data(), want.data(), 2, c.frames, 64), 0);
    int tail = 0;
    for (size_t i = size_t(encodedFrames) * 2; i < got.size(); ++i) tail = std::max(tail, std::abs(int(got[i])));
    EXPECT_EQ(tail, 0) << "no padding after the music";

    // A cue in the middle: a positioned read lands on the same music in both.
    if (c.frames > 60000) {
      QVMasterCodec master(30);
      auto request = requestFor(encoded);
      ASSERT_TRUE(master.openFileOrStream(&request, 88200));
      std::vector<int16_t> cue(size_t(8192) * 2);
      ASSERT_EQ(master.getSamplesShort(cue.data(), 8192, 50000), 8192);
      EXPECT_EQ(bestLag(cue.data(), want.data() + size_t(50000) * 2, 2, 8192, 64), 0);
      EXPECT_LT(relativeRmsError(cue.data() + 2 * 64, want.data() + size_t(50064) * 2, size_t(8000) * 2), 0.1);
    }
  }
}

// The deck's own path: a 16-bit 44.1 kHz stereo source goes straight into its block, and what
// lies past the end must be silence, not the block's previous contents.
TEST_F(QVDecoderFFMpegTest, TheDirect16BitPathEndsInSilence) {
  std::string path = make("end.wav", {"wav", "pcm_s16le", 44100, 2, 30000});
  QVMasterCodec master(0);
  auto request = requestFor(path);
  ASSERT_TRUE(master.openFileOrStream(&request, 88200));
  std::vector<short> block(2 * 44100, short(12345));
  EXPECT_EQ(master.getSamplesShort(block.data(), 44100, 0), 30000);
  std::vector<int16_t> want = fixtureSamples16(2, 30000, 44100);
  EXPECT_EQ(maxAbsError(block.data(), want.data(), want.size()), 0);
  for (size_t i = want.size(); i < block.size(); ++i) ASSERT_EQ(block[i], 0) << i;
}

// Names of encrypted karaoke tracks reach the codec as "kv:/<path>"; the file behind opens.
TEST_F(QVDecoderFFMpegTest, KaraokeNamesOpenTheFileBehindThePrefix) {
  std::string wav = make("a.wav", {"wav", "pcm_s16le", 44100, 2, 5000});
  std::string mpe = dir_.file("track.MPE");
  writeFileText(mpe, readFileText(wav));
  QVMasterCodec master(50);
  auto request = requestFor(mpe);
  ASSERT_TRUE(master.openFileOrStream(&request, 44100));
  EXPECT_EQ(request.path.toStdString(), "kv:/" + mpe);
  EXPECT_EQ(request.format.frames, 5000);
}

}  // namespace
