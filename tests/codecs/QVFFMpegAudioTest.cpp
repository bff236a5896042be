// Decoding generated files of every accepted kind: what comes out against what went in, the
// length, positioned reads against sequential ones, large reads, the end of the source, and
// files that are broken.
#include "codecs/QVFFMpegAudio.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/codecs/GeneratedAudio.h"
#include "tests/codecs/DecodeTestSupport.h"
#include "tests/support/FifoWriterGuard.h"

namespace {

constexpr int kFrames = 2 * 44100 + 777;  // not a whole number of any codec's blocks

struct FormatCase {
  char const* name;
  char const* file;
  AudioFixture fixture;
  bool lossless;
  // Frames the declared length may miss by: an MP3's counts the encoder's delay and padding.
  int maxLengthError;
  double maxRelativeRms;
};

// Every kind of file a deck loads, generated with the same signal.
std::vector<FormatCase> const& formatCases() {
  static std::vector<FormatCase> const cases = {
      {"wav16", "a.wav", {"wav", "pcm_s16le", 44100, 2, kFrames}, true, 0, 0.0},
      {"wav24", "a.wav", {"wav", "pcm_s24le", 44100, 2, kFrames}, true, 0, 0.0},
      {"mp3cbr", "a.mp3", {"mp3", "libmp3lame", 44100, 2, kFrames, 192000}, false, 2400, 0.1},
      {"mp3vbr", "a.mp3", {"mp3", "libmp3lame", 44100, 2, kFrames, 0, 2}, false, 2400, 0.1},
      {"flac", "a.flac", {"flac", "flac", 44100, 2, kFrames}, true, 0, 0.0},
      {"vorbis", "a.ogg", {"ogg", "libvorbis", 44100, 2, kFrames, 160000}, false, 1152, 0.1},
      {"aac", "a.m4a", {"ipod", "aac", 44100, 2, kFrames, 192000}, false, 1152, 0.1},
      {"mono22k", "m.mp3", {"mp3", "libmp3lame", 22050, 1, kFrames / 2, 96000}, false, 2400, 0.1},
      {"flac48k", "b.flac", {"flac", "flac", 48000, 2, kFrames}, true, 0, 0.0},
      {"flac48k51", "c.flac", {"flac", "flac", 48000, 6, kFrames}, true, 0, 0.0},
      {"wav96k", "d.wav", {"wav", "pcm_s16le", 96000, 2, 2 * kFrames}, true, 0, 0.0},
  };
  return cases;
}

class QVFFMpegAudioTest : public GeneratedAudioTest {
 protected:
  std::string make(FormatCase const& c) { return GeneratedAudioTest::make(std::string(c.name) + "_" + c.file, c.fixture); }
};

TEST_F(QVFFMpegAudioTest, DecodesEveryFormatAsGenerated) {
  for (FormatCase const& c : formatCases()) {
    SCOPED_TRACE(c.name);
    std::string path = make(c);
    QVFFMpegAudio audio;
    TDSPAudioFormat format;
    ASSERT_TRUE(audio.openAudioStream(QVString::fromUtf8(path), nullptr, &format));
    int const ch = c.fixture.channels;
    EXPECT_EQ(format.sampleRate, c.fixture.sampleRate);
    EXPECT_EQ(format.channels, std::min(ch, 2));
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_NEAR(format.frames, c.fixture.frames, c.maxLengthError);
    if (ch > 2) continue;  // mixed down: see MoreThanTwoChannelsAreMixedDownToStereo

    int const frames = c.fixture.frames;
    std::vector<int16_t> got = readSequentially(audio, ch, frames + 3000, 4093);
    std::vector<int16_t> want = fixtureSamples16(ch, frames, c.fixture.sampleRate);
    size_t const n = want.size();
    if (c.lossless) {
      EXPECT_LE(maxAbsError(got.data(), want.data(), n), c.fixture.encoder == std::string("pcm_s24le") ? 2 : 0);
    } else {
      double rms = relativeRmsError(got.data(), want.data(), n);
      int lag = bestLag(got.data(), want.data(), ch, frames, 64);
      EXPECT_LT(rms, c.maxRelativeRms);
      EXPECT_EQ(lag, 0);
    }
    // Nothing after the end but silence.
    int tailPeak = 0;
    for (size_t i = n + size_t(ch) * 1200; i < got.size(); ++i) tailPeak = std::max(tailPeak, std::abs(int(got[i])));
    EXPECT_EQ(tailPeak, 0);
  }
}

// A 5.1 file is heard through the standard downmix: music only in the centre plays on both
// sides (keeping the front pair would play silence), a front channel stays on its side.
TEST_F(QVFFMpegAudioTest, MoreThanTwoChannelsAreMixedDownToStereo) {
  constexpr int kRate = 48000;
  struct Case {
    char const* name;
    int channel;  // the one channel that carries the tone
    AudioFixture fixture;
  } const cases[] = {
      {"centre.flac", 2, {"flac", "flac", kRate, 6, kRate}},
      {"left.flac", 0, {"flac", "flac", kRate, 6, kRate}},
      {"surround-right.flac", 5, {"flac", "flac", kRate, 6, kRate}},
      {"centre.m4a", 2, {"ipod", "aac", kRate, 6, kRate, 384000}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto tone = [&c](int channel, int64_t frame) {
      return channel == c.channel ? float(0.5 * std::sin(2.0 * M_PI * 441.0 * double(frame) / kRate)) : 0.0f;
    };
    std::string path = GeneratedAudioTest::make(c.name, c.fixture, tone);
    QVFFMpegAudio audio;
    TDSPAudioFormat format;
    ASSERT_TRUE(audio.openAudioStream(QVString::fromUtf8(path), nullptr, &format));
    ASSERT_EQ(format.channels, 2);
    std::vector<int16_t> got = readSequentially(audio, 2, kRate, 4096);
    std::vector<int16_t> want(got.size());
    for (int f = 0; f < kRate; ++f) {
      double in[6];
      for (int ch = 0; ch < 6; ++ch) in[ch] = tone(ch, f);
      for (int side = 0; side < 2; ++side) want[size_t(2 * f + side)] = int16_t(std::lround(downmixed51(side, in) * 32767.0));
    }
    // Away from the ends, where a lossy codec's edges are not the music.
    size_t const from = 2 * 4800;
    size_t const count = got.size() - 2 * from;
    EXPECT_LT(relativeRmsError(got.data() + from, want.data() + from, count), 0.05);
    int peak = 0;
    for (size_t i = from; i < from + count; ++i) peak = std::max(peak, std::abs(int(got[i])));
    EXPECT_GT(peak, 3000) << "not silence";
  }
}

// A read from a position must be the same stretch a sequential read gives: bit-exact where
// decoding is deterministic from any point, and never shifted in time for lossy codecs, whose
// demuxers land before the target by up to a packet or a page.
// Reads smaller than a decoded frame take it from the ring; reads larger than many frames get
// most of them decoded straight into the caller's buffer, then the rest of a frame through the
// ring: every size delivers the same bytes.
TEST_F(QVFFMpegAudioTest, EveryReadSizeDeliversTheSameBytes) {
  for (FormatCase const& c : formatCases()) {
    SCOPED_TRACE(c.name);
    std::string path = make(c);
    std::vector<std::vector<int16_t>> reads;
    for (int block : {1000, 4097, 44100}) {
      SCOPED_TRACE(block);
      QVFFMpegAudio audio;
      TDSPAudioFormat format;
      ASSERT_TRUE(audio.openAudioStream(QVString::fromUtf8(path), nullptr, &format));
      reads.push_back(readSequentially(audio, format.channels, c.fixture.frames, block));
    }
    EXPECT_EQ(reads[0], reads[1]);
    EXPECT_EQ(reads[0], reads[2]);
  }
}

TEST_F(QVFFMpegAudioTest, PositionedReadEqualsSequentialRead) {
  constexpr int kRead = 4410;
  for (FormatCase const& c : formatCases()) {
    SCOPED_TRACE(c.name);
    std::string path = make(c);
    int const frames = c.fixture.frames;
    QVFFMpegAudio sequential;
    TDSPAudioFormat format;
    ASSERT_TRUE(sequential.openAudioStream(QVString::fromUtf8(path), nullptr, &format));
    int const ch = format.channels;
    std::vector<int16_t> whole = readSequentially(sequential, ch, frames + kRead, 8192);
    // Where decoding ends, which may fall short of the declared length (a codec's padding).
    int decoded = 0;
    {
      QVFFMpegAudio counter;
      ASSERT_TRUE(counter.openAudioStream(QVString::fromUtf8(path), nullptr, &format));
      std::vector<int16_t> piece(size_t(8192) * ch);
      for (int n = 8192; n == 8192; decoded += n) n = counter.getSamples(reinterpret_cast<char*>(piece.data()), 8192, -1);
    }

    std::mt19937 random(7);
    std::vector<int> starts = {1000, 5000, 0, 2304, 3456, 1151, frames - kRead, frames / 2};
    for (int i = 0; i < 8; ++i) starts.push_back(int(random() % unsigned(frames - kRead)));
    QVFFMpegAudio positioned;
    ASSERT_TRUE(positioned.openAudioStream(QVString::fromUtf8(path), nullptr, &format));
    std::vector<int16_t> got(size_t(kRead) * ch);
    for (int start : starts) {
      SCOPED_TRACE(start);
      ASSERT_EQ(positioned.getSamples(reinterpret_cast<char*>(got.data()), kRead, start),
                std::clamp(decoded - start, 0, kRead));
      int16_t const* want = whole.data() + size_t(start) * ch;
      if (c.lossless) {
        EXPECT_EQ(maxAbsError(got.data(), want, got.size()), 0);
      } else {
        EXPECT_EQ(bestLag(got.data(), want, ch, kRead, 64), 0);
        double rms = relativeRmsError(got.data(), want, got.size());
        EXPECT_LT(rms, 0.02);
      }
    }
  }
}

}  // namespace

namespace {

using QVFFMpegAudioReadTest = GeneratedAudioTest;

// Cue jumps all over a minute-long lossy file: each lands exactly where a sequential read has
// that stretch. Ogg's page search sometimes lands after the frame asked for, and a low-rate
// variable MP3 takes data from frames far back; both show up only over many positions.
TEST_F(QVFFMpegAudioReadTest, ManySeeksInALongFileLandExactly) {
  int const frames = 60 * 44100;
  struct Case {
    char const* name;
    AudioFixture fixture;
  } const cases[] = {
      {"long.ogg", {"ogg", "libvorbis", 44100, 2, frames, 160000}},
      {"long.m4a", {"ipod", "aac", 44100, 2, frames, 160000}},
      {"long.mp3", {"mp3", "libmp3lame", 44100, 2, frames, 0, 7}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = make(c.name, c.fixture);
    QVFFMpegAudio sequential, positioned;
    TDSPAudioFormat format;
    ASSERT_TRUE(sequential.openAudioStream(QVString::fromUtf8(path), nullptr, &format));
    ASSERT_TRUE(positioned.openAudioStream(QVString::fromUtf8(path), nullptr, &format));
    std::vector<int16_t> whole = readSequentially(sequential, 2, frames, 10000);
    std::vector<int16_t> block(2 * 4410);
    std::mt19937 random(5);
    int wrong = 0;
    for (int i = 0; i < 150; ++i) {
      int start = int(random() % unsigned(frames - 5000));
      positioned.getSamples(reinterpret_cast<char*>(block.data()), 4410, start);
      if (relativeRmsError(block.data(), whole.data() + 2 * size_t(start), block.size()) > 0.001) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(QVFFMpegAudioSeekTest, AlignsTwoBlocksBeforeTheTarget) {
  struct Case {
    int start, aligned;
  } const cases[] = {{0, 0}, {1000, 0}, {2303, 0}, {2304, 0}, {3455, 0}, {3456, 1152}, {5000, 2304}, {115200, 112896}};
  for (Case const& c : cases) EXPECT_EQ(QVFFMpegAudio::seekAlignedFrame(c.start), c.aligned) << c.start;
}

TEST_F(QVFFMpegAudioReadTest, ReadsThatContinueDoNotSeek) {
  std::string path = make("a.wav", {"wav", "pcm_s16le", 44100, 2, 44100});
  LogCapture log(dir_);
  QVFFMpegAudio audio;
  TDSPAudioFormat format;
  ASSERT_TRUE(audio.openAudioStream(QVString::fromUtf8(path), nullptr, &format));
  std::vector<int16_t> block(2 * 1000);
  char* out = reinterpret_cast<char*>(block.data());
  audio.getSamples(out, 1000, 0);     // at the start already
  audio.getSamples(out, 1000, -1);    // continue
  audio.getSamples(out, 1000, 2000);  // where the last read ended
  EXPECT_EQ(log.count("QVFFMpegAudio::GetSamples -- SEEKING !!!"), 0);
  audio.getSamples(out, 1000, 500);
  EXPECT_EQ(log.count("QVFFMpegAudio::GetSamples -- SEEKING !!!"), 1);
  std::vector<int16_t> want = fixtureSamples16(2, 1500, 44100);
  EXPECT_EQ(maxAbsError(block.data(), want.data() + 2 * 500, block.size()), 0);
}

// A deck reads one second at a time: 48 kHz 5.1 and 96 kHz stereo sources need far more bytes
// per read than 44.1 kHz stereo, and not one of them may go missing.
TEST_F(QVFFMpegAudioReadTest, LargeReadsDeliverContinuousAudio) {
  struct Case {
    char const* name;
    AudioFixture fixture;
    int block;
  } const cases[] = {
      {"surround.flac", {"flac", "flac", 48000, 6, 4 * 48000 + 99}, 48000},
      {"hires.wav", {"wav", "pcm_s16le", 96000, 2, 4 * 96000 + 99}, 192000},
      {"hires.flac", {"flac", "flac", 192000, 2, 3 * 192000}, 192000},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = make(c.name, c.fixture);
    QVFFMpegAudio audio;
    TDSPAudioFormat format;
    ASSERT_TRUE(audio.openAudioStream(QVString::fromUtf8(path), nullptr, &format));
    std::vector<int16_t> got = readSequentially(audio, format.channels, c.fixture.frames, c.block);
    std::vector<int16_t> want = fixtureSamples16(c.fixture.channels, c.fixture.frames, c.fixture.sampleRate);
    if (c.fixture.channels > 2) {
      // Mixed down: against the same file read in small blocks.
      QVFFMpegAudio small;
      ASSERT_TRUE(small.openAudioStream(QVString::fromUtf8(path), nullptr, &format));
      want = readSequentially(small, format.channels, c.fixture.frames, 1000);
    }
    EXPECT_EQ(maxAbsError(got.data(), want.data(), want.size()), 0);
  }
}

// The caller's block must not keep what it held before where the source has ended: the
// declared length of a compressed file often runs past what decodes.
TEST_F(QVFFMpegAudioReadTest, ReadPastTheEndZeroesTheTail) {
  int const frames = 10000;
  std::string path = make("short.wav", {"wav", "pcm_s16le", 44100, 2, frames});
  QVFFMpegAudio audio;
  TDSPAudioFormat format;
  ASSERT_TRUE(audio.openAudioStream(QVString::fromUtf8(path), nullptr, &format));
  EXPECT_EQ(format.frames, frames);
  std::vector<int16_t> block(2 * 4000, int16_t(0x5555));
  // The count says where the music ended: what a truncated file really holds.
  EXPECT_EQ(audio.getSamples(reinterpret_cast<char*>(block.data()), 4000, 8000), 2000);
  std::vector<int16_t> want = fixtureSamples16(2, frames, 44100);
  EXPECT_EQ(maxAbsError(block.data(), want.data() + 2 * 8000, 2 * 2000), 0);
  for (size_t i = 2 * 2000; i < block.size(); ++i) ASSERT_EQ(block[i], 0) << i;
  // Further reads past the end give silence too.
  std::fill(block.begin(), block.end(), int16_t(0x5555));
  EXPECT_EQ(audio.getSamples(reinterpret_cast<char*>(block.data()), 4000, -1), 0);
  EXPECT_EQ(*std::max_element(block.begin(), block.end()), 0);
}

TEST_F(QVFFMpegAudioReadTest, OnlyNonPacked16BitSourcesAreConverted) {
  struct Case {
    char const* name;
    AudioFixture fixture;
    int converters;
  } const cases[] = {
      {"plain.wav", {"wav", "pcm_s16le", 44100, 2, 4410}, 0},
      {"planar.mp3", {"mp3", "libmp3lame", 44100, 2, 4410, 128000}, 1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = make(c.name, c.fixture);
    LogCapture log(dir_);
    QVFFMpegAudio audio;
    TDSPAudioFormat format;
    ASSERT_TRUE(audio.openAudioStream(QVString::fromUtf8(path), nullptr, &format));
    EXPECT_EQ(log.count(" * * * RESAMPLING CTX * * *"), c.converters);
    EXPECT_EQ(log.count("in_channel_layout=3, out_channel_layout=3, in_sample_rate=44100"), c.converters);
  }
}

TEST(QVFFMpegAudioClosedTest, AClosedObjectReportsDefaults) {
  QVFFMpegAudio audio;
  EXPECT_FALSE(audio.isOpened());
  EXPECT_EQ(audio.getSampleRate(), 44100);
  EXPECT_EQ(audio.getSeconds(), 0.0f);
  EXPECT_EQ(audio.getAudioPtsStart(), 0.0);
  char block[64] = {};
  EXPECT_EQ(audio.getSamples(block, 8, -1), 0);
}

TEST_F(QVFFMpegAudioReadTest, AFileWithoutAudioIsRefused) {
  // A picture on its own, the way a cover can end up saved under an audio name.
  static unsigned char const kPng[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
      0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
      0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  std::string path = dir_.file("cover.m4a");
  writeFileText(path, std::string(reinterpret_cast<char const*>(kPng), sizeof kPng));
  LogCapture log(dir_);
  QVFFMpegAudio audio;
  TDSPAudioFormat format;
  EXPECT_FALSE(audio.openAudioStream(QVString::fromUtf8(path), nullptr, &format));
  EXPECT_FALSE(audio.isOpened());
  EXPECT_EQ(log.count("error - couldn't find an audio stream/decoder [a]"), 1);
}

// Only regular files are opened: a FIFO would hold the open until a writer came, a link to
// /dev/zero be read without end, a folder cannot be audio.
TEST_F(QVFFMpegAudioReadTest, OnlyRegularFilesAreOpened) {
  std::filesystem::path const folder = dir_.file("odd");
  std::filesystem::create_directories(folder / "folder.mp3");
  ASSERT_EQ(::mkfifo((folder / "pipe.mp3").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", folder / "zero.mp3");
  FifoWriterGuard writer(folder / "pipe.mp3");
  for (char const* name : {"pipe.mp3", "zero.mp3", "folder.mp3"}) {
    SCOPED_TRACE(name);
    LogCapture log(dir_);
    QVFFMpegAudio audio;
    TDSPAudioFormat format;
    EXPECT_FALSE(audio.openAudioStream(QVString::fromUtf8((folder / name).string()), nullptr, &format));
    EXPECT_FALSE(audio.isOpened());
    EXPECT_EQ(log.count(std::string(name) + "' is not a regular file: not opened"), 1) << log.text();
  }
  EXPECT_FALSE(writer.released()) << "the open waited on the FIFO";
}

// Broken files: the open fails with a logged error, or it succeeds and every read returns,
// whatever the damage.
TEST_F(QVFFMpegAudioReadTest, BrokenFilesNeverCrashOrHang) {
  std::string goodMp3 = make("good.mp3", {"mp3", "libmp3lame", 44100, 2, 3 * 44100, 128000});
  std::string goodFlac = make("good.flac", {"flac", "flac", 44100, 2, 3 * 44100});
  std::string goodM4a = make("good.m4a", {"ipod", "aac", 44100, 2, 3 * 44100, 128000});
  std::string mp3 = readFileText(goodMp3), flac = readFileText(goodFlac), m4a = readFileText(goodM4a);
  std::mt19937 random(3);
  auto noise = [&](size_t n) {
    std::string s(n, '\0');
    for (char& ch : s) ch = char(random());
    return s;
  };
  std::string holes = mp3;
  std::string garbage = noise(6000);
  holes.replace(holes.size() / 2, garbage.size(), garbage);
  std::string hugeWav("RIFF\xff\xff\xff\x7f" "WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0" "data\xf0\xff\xff\x7f", 44);
  hugeWav += noise(100);

  struct Case {
    char const* name;
    std::string bytes;
  } const cases[] = {
      {"noise.mp3", noise(20000)},
      {"empty.wav", ""},
      {"cut.flac", flac.substr(0, flac.size() * 6 / 10)},
      {"holes.mp3", holes},
      {"huge.wav", hugeWav},
      {"cut.m4a", m4a.substr(0, m4a.size() / 2)},
      {"head.mp3", mp3.substr(0, 700)},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_.file(c.name);
    writeFileText(path, c.bytes);
    LogCapture log(dir_);
    QVFFMpegAudio audio;
    TDSPAudioFormat format;
    if (!audio.openAudioStream(QVString::fromUtf8(path), nullptr, &format)) {
      EXPECT_NE(log.text().find("error"), std::string::npos);
      continue;
    }
    int const channels = format.channels;
    int const frames = std::min(format.frames, 10 * format.sampleRate) + format.sampleRate;
    std::vector<int16_t> all = readSequentially(audio, channels, frames, 4096);
    std::vector<int16_t> block(size_t(channels) * 4096);
    for (int start : {frames / 2, 0, frames - 100, 5000}) {
      // What decodes of a damaged file, never more than asked.
      int const got = audio.getSamples(reinterpret_cast<char*>(block.data()), 4096, start);
      EXPECT_GE(got, 0);
      EXPECT_LE(got, 4096);
    }
  }
}

// The stream callbacks follow the library's contract: the bytes there are, then end of file;
// seeks answer with the position reached.
TEST(QVFFMpegAudioStreamTest, CallbacksFollowTheLibraryContract) {
  std::istringstream stream(std::string("0123456789"));
  uint8_t buffer[16] = {};
  EXPECT_EQ(QVFFMpegAudio::ReadFuncFF(&stream, buffer, 4), 4);
  EXPECT_EQ(QVFFMpegAudio::ReadFuncFF(&stream, buffer, 16), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "456789");
  EXPECT_EQ(QVFFMpegAudio::ReadFuncFF(&stream, buffer, 16), AVERROR_EOF);

  struct Seek {
    int64_t offset;
    int whence;
    int64_t result;
  } const seeks[] = {
      {3, SEEK_SET, 3},    {2, SEEK_CUR, 5},   {-4, SEEK_END, 6}, {0, AVSEEK_SIZE, 10}, {0, SEEK_CUR, 6},
      {1, SEEK_SET | AVSEEK_FORCE, 1},         {-5, SEEK_SET, -1}, {0, 7, -1},
  };
  for (Seek const& s : seeks) {
    EXPECT_EQ(QVFFMpegAudio::SeekFuncFF(&stream, s.offset, s.whence), s.result) << s.offset << " " << s.whence;
  }
  EXPECT_EQ(QVFFMpegAudio::SeekFuncFF(nullptr, 0, SEEK_SET), -1);
  EXPECT_EQ(QVFFMpegAudio::SeekFuncFF(&stream, 8, SEEK_SET), 8);
  EXPECT_EQ(QVFFMpegAudio::ReadFuncFF(&stream, buffer, 16), 2);
}

}  // namespace
