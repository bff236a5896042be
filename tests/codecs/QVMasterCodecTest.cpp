// The master codec over fake codecs: argument checks, sample conversions, channel and rate
// handling, the 16-bit paths, source names and karaoke archives; and over the decoders of this
// build, names and headers as the library hands them over.
#include "codecs/QVMasterCodec.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>

#include <bit>
#include <filesystem>
#include <sstream>

#include "common/AppFolders.h"
#include "common/QVLogging.h"
#include "tests/codecs/FakeCodec.h"
#include "tests/support/DeclaredWav.h"
#include "tests/support/FifoWriterGuard.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The expected values are compared with EXPECT_EQ, so this literal has to give the same float
// results as the converter's 16-bit factor. 1/32768 is about 3.05176e-5, and using it here would
// make the exact comparisons fail.
constexpr float k16 = 3.0518e-5f;

QVCodecBase::OpenStruct masterRequestFor(std::string const& path, int rate = 44100, int channels = 2) {
  QVCodecBase::OpenStruct r;
  r.path = QVString::fromUtf8(path);
  r.format = {rate, channels, 16, 16, 0, 0};
  return r;
}

// Describes what the fake decoder reports about itself, with the frame count last, in source
// frames rather than output frames. Tests that care about sample values set the sample function
// afterwards.
FakeSource source(int rate, int channels, int bits, int frames = 100000) {
  FakeSource s;
  s.format = {rate, channels, bits, bits, 0, frames};
  return s;
}

// Fixture around one song file and one master codec. The file holds plain text because the samples
// come from the FakeSource; it has to exist as a regular file, or the master codec refuses the
// name before asking a codec.
class QVMasterCodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    song_ = dir_.file("song.mp3");
    writeFileText(song_, "not really audio");
  }

  // Opens song.mp3 through a master codec holding one fake audio codec.
  FakeCodec* open(FakeSource const& s, int maxFrames = 88200, int wantedRate = 44100, int wantedChannels = 2) {
    // Replacing master_ destroys the one before it, so a codec pointer from an earlier open() must
    // not be used after this. Player number 50 is the lowest that gets no video codec, which
    // leaves the audio fake alone in the list.
    master_ = std::make_unique<QVMasterCodec>(50, fakeMakers(s));
    request_ = masterRequestFor(song_, wantedRate, wantedChannels);
    // This is EXPECT and not ASSERT because gtest's ASSERT macros need a function returning void.
    // After a failed open the helper still returns, so a test that goes on to use the pointer
    // should check it for null.
    EXPECT_TRUE(master_->openFileOrStream(&request_, maxFrames));
    return static_cast<FakeCodec*>(master_->getOpenCodec());
  }

  // Declared before master_ on purpose: members are destroyed in reverse order, so the master
  // codec closes while the folder still exists.
  TempDir dir_;
  std::string song_;
  std::unique_ptr<QVMasterCodec> master_;
  QVCodecBase::OpenStruct request_;
};

}  // namespace

// Covers a codec that was never opened, then three bad arguments on an open one. The 256-frame
// read that succeeds at the end of the loop shows that the refusals came from the arguments and
// not from the source.
TEST_F(QVMasterCodecTest, ReadsWithBadArgumentsReturnNothingAndLeaveTheDestination) {
  QVMasterCodec closed(50, fakeMakers(source(44100, 2, 16)));
  std::vector<float> f(1024, 7.0f);
  std::vector<short> s(1024, 7);
  EXPECT_EQ(closed.getSamples(f.data(), 256, 0), 0);
  EXPECT_EQ(closed.getSamplesShort(s.data(), 256, 0), 0);

  // 16-bit and 24-bit sources reach both the direct and the converting 16-bit read.
  for (int bits : {16, 24}) {
    // The valid reads at the end of the previous round overwrote both buffers, so the marker value
    // 7 has to be put back before checking that refused reads write nothing.
    std::fill(f.begin(), f.end(), 7.0f);
    std::fill(s.begin(), s.end(), short(7));
    FakeCodec* codec = open(source(44100, 2, bits));
    ASSERT_NE(codec, nullptr);
    struct Case {
      bool nullDst;
      int frames, start;
    };
    // Each case has one thing wrong: 255 frames is one below the smallest read that works here, -1
    // is a start before the file, and the last has no destination.
    for (Case c : {Case{false, 255, 0}, Case{false, 256, -1}, Case{true, 256, 0}}) {
      EXPECT_EQ(master_->getSamples(c.nullDst ? nullptr : f.data(), c.frames, c.start), 0);
      EXPECT_EQ(master_->getSamplesShort(c.nullDst ? nullptr : s.data(), c.frames, c.start), 0);
    }
    // The refusal must come before the codec is asked; a read that was passed on and then
    // discarded could already have moved a decoder's position.
    EXPECT_TRUE(codec->reads.empty());
    EXPECT_EQ(f, std::vector<float>(1024, 7.0f));
    EXPECT_EQ(s, std::vector<short>(1024, 7));
    EXPECT_EQ(master_->getSamples(f.data(), 256, 0), 256);
    EXPECT_EQ(master_->getSamplesShort(s.data(), 256, 0), 256);
  }
}

// Each stored value is a raw bit pattern, and every sample of the source carries it. 8-bit samples
// are unsigned around 128, so 255 becomes 127/128 = 0.9921875; 24-bit ones are signed and divided
// by 8388608. The big-endian patterns differ when reversed: 0x8001 is -32767, but with its bytes
// swapped it would be 0x0180, or 384.
TEST_F(QVMasterCodecTest, EveryStoredWidthConvertsToFloat) {
  struct Case {
    char const* what;
    int bits;
    bool bigEndian;
    uint32_t stored;
    float expected;
  };
  Case const cases[] = {
      {"16-bit full scale", 16, false, 0x8000, -32768.0f * k16},
      {"16-bit half", 16, false, 0x4000, 16384.0f * k16},
      {"16-bit big-endian", 16, true, 0x8001, -32767.0f * k16},
      {"8-bit bottom", 8, false, 0, -1.0f},
      {"8-bit middle", 8, false, 128, 0.0f},
      {"8-bit top", 8, false, 255, 0.9921875f},
      {"24-bit full scale", 24, false, 0x800000, -1.0f},
      {"24-bit top", 24, false, 0x7FFFFF, 8388607.0f / 8388608.0f},
      {"24-bit big-endian", 24, true, 0x400000, 0.5f},
      {"float", 32, false, std::bit_cast<uint32_t>(0.25f), 0.25f},
      {"float big-endian", 32, true, std::bit_cast<uint32_t>(-0.75f), -0.75f},
  };
  for (Case const& c : cases) {
    FakeSource s = source(44100, 2, c.bits);
    s.bigEndian = c.bigEndian;
    s.sample = [&c](int, int) { return c.stored; };
    open(s);
    std::vector<float> out(512);
    ASSERT_EQ(master_->getSamples(out.data(), 256, 0), 256) << c.what;
    // The first and the last of the 256 x 2 samples are checked, so a conversion that stops early
    // or counts frames instead of samples shows up at index 511.
    EXPECT_EQ(out[0], c.expected) << c.what;
    EXPECT_EQ(out[511], c.expected) << c.what;
  }
  // The 16-bit factor is not 1/32768: full scale reads slightly beyond -1.
  EXPECT_NEAR(-32768.0f * k16, -1.0000138f, 1e-7f);
}

// Checks resampling and channel mapping together, then channel mapping alone at an unchanged rate.
// The request reports the output format, while getFileFormat keeps reporting the source's own.
TEST_F(QVMasterCodecTest, ChannelsAndRateFollowTheWantedFormat) {
  // A mono 22050 Hz source read as 44100 Hz stereo: twice as long, both sides equal.
  FakeSource mono = source(22050, 1, 16, 1000);
  mono.sample = [](int frame, int) { return uint32_t(frame * 10); };
  open(mono);
  EXPECT_EQ(request_.format.frames, 2000);
  EXPECT_EQ(request_.format.sampleRate, 44100);
  std::vector<float> out(2 * 512);
  ASSERT_EQ(master_->getSamples(out.data(), 512, 0), 512);
  // Output frame 2k is source frame k, and frame 2k + 1 lies halfway to the next one. With samples
  // of 10 per frame, k = 3 gives 30 at out[12] and 35 at out[14]. The loop stops at 254 because
  // the midpoint after source frame 255 would need frame 256, the first one beyond the 256 this
  // block spans.
  for (int k = 0; k < 255; ++k) {
    EXPECT_EQ(out[4 * k], float(k * 10) * k16) << k;
    EXPECT_FLOAT_EQ(out[4 * k + 2], (float(k * 10) + 5.0f) * k16) << k;
    EXPECT_EQ(out[4 * k], out[4 * k + 1]);
    EXPECT_EQ(out[4 * k + 2], out[4 * k + 3]);
  }
  EXPECT_EQ(master_->getFileFormat().sampleRate, 22050);

  // Fewer channels wanted keep the first ones; more repeat the last source channel.
  struct Case {
    int from, to;
    std::vector<int> channelsOut;  // source channel of each output channel
  };
  for (Case const& c : {Case{4, 2, {0, 1}}, Case{2, 3, {0, 1, 1}}, Case{3, 1, {0}}}) {
    FakeSource s = source(44100, c.from, 16);
    // The thousands carry the channel and the rest the frame, so a wrong channel and a wrong
    // position give different numbers. For 2 to 3 channels starting at frame 10, the last frame's
    // third output is 1 x 1000 + 10 + 255 = 1265.
    s.sample = [](int frame, int channel) { return uint32_t(channel * 1000 + frame); };
    open(s, 88200, 44100, c.to);
    std::vector<float> got(size_t(256 * c.to));
    ASSERT_EQ(master_->getSamples(got.data(), 256, 10), 256);
    for (int frame : {0, 255}) {
      for (int j = 0; j < c.to; ++j) {
        EXPECT_EQ(got[size_t(frame * c.to + j)], float(c.channelsOut[size_t(j)] * 1000 + 10 + frame) * k16)
            << c.from << " to " << c.to;
      }
    }
  }
}

// The source has 1000 frames, so a read from 700 finds 300. The rest must be silent after
// conversion, which matters most for 8 bits: a zero byte there means -1.0, so clearing the raw
// bytes would not give silence. The buffer starts at 9 to prove the zeros were written.
TEST_F(QVMasterCodecTest, AShortReadAtTheEndGivesSilenceAndTheSmallerCount) {
  for (int bits : {8, 16, 24}) {
    FakeSource s = source(44100, 2, bits, 1000);
    s.sample = [](int, int) { return 0x10u; };
    open(s);
    std::vector<float> out(2 * 512, 9.0f);
    EXPECT_EQ(master_->getSamples(out.data(), 512, 700), 300);
    EXPECT_NE(out[2 * 299], 0.0f);
    EXPECT_EQ(out[2 * 300], 0.0f);
    EXPECT_EQ(out[2 * 511 + 1], 0.0f);
  }
  // Through a rate conversion the count is in output frames.
  open(source(22050, 2, 16, 1000));
  // 1000 source frames at 22050 Hz make 2000 output frames, so 500 are left from output frame
  // 1500.
  std::vector<float> out(2 * 1024);
  EXPECT_EQ(master_->getSamples(out.data(), 1024, 1500), 500);
}

// With a 16-bit source already in the wanted format, the 16-bit read goes to the codec in a single
// call with the same frame count and start. A short answer is returned as it is: there is no
// second call to fill up the block and no silence after it, unlike the float read.
TEST_F(QVMasterCodecTest, TheDirectShortReadIsTheCodecsOwn) {
  FakeSource s = source(44100, 2, 16, 5000);
  s.maxFramesPerRead = 700;
  s.sample = [](int frame, int channel) { return uint32_t(frame * 2 + channel - 3000); };
  FakeCodec* codec = open(s);
  std::vector<short> out(2 * 1000, 9);
  EXPECT_EQ(master_->getSamplesShort(out.data(), 1000, 500), 700);
  ASSERT_EQ(codec->reads.size(), 1u);
  EXPECT_EQ(codec->reads[0].frames, 1000);
  EXPECT_EQ(codec->reads[0].startFrame, 500);
  // Frame 500 on the left is 500 x 2 - 3000 = -2000, and frame 1199 on the right is 2399 - 3000 =
  // -601. The fake returns these as uint32_t, whose low 16 bits keep the signed value.
  EXPECT_EQ(out[0], short(1000 - 3000));
  EXPECT_EQ(out[2 * 699 + 1], short(2 * 1199 + 1 - 3000));
  EXPECT_EQ(out[2 * 700], 9);  // left as the codec left it

  // Big-endian 16-bit samples are swapped on the way.
  s.bigEndian = true;
  open(s);
  EXPECT_EQ(master_->getSamplesShort(out.data(), 256, 500), 256);
  EXPECT_EQ(out[1], short(1001 - 3000));
}

// The expected numbers follow from a scale of 32767 with rounding, then a clamp to the 16-bit
// range. So 0.5 gives 16383.5 and rounds to 16384, -1.0 gives -32767, and -32768 is reached only
// by clamping, as for -1.5. The mono source also has to appear on both output sides.
TEST_F(QVMasterCodecTest, TheConvertingShortReadRoundsAndClamps) {
  float const values[] = {1.5f, -1.5f, 0.5f, -0.5f, 0.25f, 0.0f, 1.0f, -1.0f};
  short const expected[] = {32767, -32768, 16384, -16384, 8192, 0, 32767, -32767};
  FakeSource s = source(44100, 1, 32);
  s.sample = [&values](int frame, int) { return std::bit_cast<uint32_t>(values[frame % 8]); };
  FakeCodec* codec = open(s);
  std::vector<short> out(2 * 256);
  ASSERT_EQ(master_->getSamplesShort(out.data(), 256, 0), 256);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(out[size_t(2 * i)], expected[i]) << values[i];
    EXPECT_EQ(out[size_t(2 * i + 1)], expected[i]) << values[i];
  }
  EXPECT_EQ(codec->reads.size(), 1u);

  // The same 16-bit source read both ways: the float read scaled back is within one step.
  FakeSource pcm = source(44100, 2, 16);
  // On the left side frame 338 gives 32786, which no longer fits in 16 signed bits and wraps to a
  // negative sample. Both reads see the same wrapped value, so the comparison still holds.
  pcm.sample = [](int frame, int channel) { return uint32_t(frame * 97 - channel * 5000); };
  open(pcm);
  std::vector<short> direct(2 * 300);
  std::vector<float> floats(2 * 300);
  ASSERT_EQ(master_->getSamplesShort(direct.data(), 300, 40), 300);
  ASSERT_EQ(master_->getSamples(floats.data(), 300, 40), 300);
  // Scaling back by 32768 does not undo the 16-bit factor exactly. The error grows with the sample
  // and is about 0.45 at full scale, which is why a tolerance of one step is enough.
  for (size_t i = 0; i < direct.size(); ++i) EXPECT_NEAR(floats[i] * 32768.0f, float(direct[i]), 1.0f) << i;
}

TEST_F(QVMasterCodecTest, LowRateSourcesReadInLargeBlocksStayInsideTheBuffers) {
  // The decks and the analysis open with 88,200 frames and read one- and two-second blocks.
  for (int rate : {8000, 11025, 16000}) {
    for (int channels : {1, 2}) {
      FakeSource s = source(rate, channels, 16, rate * 60);
      // The values run from 1 to 20000: never zero, so a non-zero last sample shows the block was
      // filled to its end, and small enough to stay positive in 16 bits. The 60-second source
      // reaches well past the longest read, which ends three seconds in.
      s.sample = [](int frame, int) { return uint32_t(frame % 20000 + 1); };
      open(s, 88200);
      for (int frames : {44100, 88200}) {
        std::vector<short> shorts(size_t(frames) * 2);
        EXPECT_EQ(master_->getSamplesShort(shorts.data(), frames, 44100), frames) << rate;
        EXPECT_NE(shorts[size_t(frames) * 2 - 1], 0) << rate;
        std::vector<float> floats(size_t(frames) * 2);
        EXPECT_EQ(master_->getSamples(floats.data(), frames, 0), frames) << rate;
      }
      // A read beyond the declared maximum is cut to it.
      std::vector<float> big(size_t(200000) * 2, 5.0f);
      EXPECT_EQ(master_->getSamples(big.data(), 200000, 0), 88200);
      // The first sample after the cut keeps its marker, so the rest of the request is neither
      // filled nor silenced.
      EXPECT_EQ(big[2 * 88200], 5.0f);
    }
  }
}

// The second open is refused before the codec hears of it, and reading from the first source goes
// on. The later steps depend on their order: the seek announced before close() reaches the codec,
// the one after it is dropped. close() keeps the codec object, so the pointer can still be asked
// for its counts.
TEST_F(QVMasterCodecTest, ASecondOpenFailsAndTheFirstStaysOpen) {
  FakeCodec* codec = open(source(44100, 2, 16));
  std::string other = dir_.file("other.mp3");
  writeFileText(other, "x");
  auto second = masterRequestFor(other);
  EXPECT_FALSE(master_->openFileOrStream(&second, 88200));
  EXPECT_EQ(codec->openedPaths.size(), 1u);
  EXPECT_EQ(master_->getOpenCodec(), codec);
  std::vector<short> out(512);
  EXPECT_EQ(master_->getSamplesShort(out.data(), 256, 0), 256);

  master_->announceSeekToSample(1234, true);
  master_->close();
  master_->announceSeekToSample(99, true);
  EXPECT_EQ(codec->seeks, std::vector<int>{1234});
  EXPECT_EQ(codec->closes, 1);
  EXPECT_FALSE(master_->isOpen());
  EXPECT_EQ(master_->getSamplesShort(out.data(), 256, 0), 0);
}

TEST_F(QVMasterCodecTest, OnlyFilesThatExistOrNamesOfOtherSourcesPassTheExistenceTest) {
  std::string missing = dir_.file("missing.mp3");
  std::istringstream stream("bytes");
  struct Case {
    std::string path;
    bool forWriting, withStream, opens;
  };
  // A missing file passes if its name ends in "$" or begins with one of the two source prefixes,
  // if it is opened for writing, or if a stream supplies the bytes. The prefix counts only at the
  // very start: the same text inside a web address or a folder path does not help.
  Case const cases[] = {
      {song_, false, false, true},
      {missing, false, false, false},
      {missing + "$", false, false, true},
      {"pulselocker://song/42", false, false, true},
      {"ipod-library://item/7", false, false, true},
      {"http://host/a.mp3?pulselocker://song/1.mp3", false, false, false},
      {"/music/ipod-library://item/7", false, false, false},
      {missing, true, false, true},
      {missing, false, true, true},
  };
  for (Case const& c : cases) {
    QVMasterCodec master(50, fakeMakers(source(44100, 2, 16)));
    auto request = masterRequestFor(c.path);
    request.forWriting = c.forWriting;
    request.stream = c.withStream ? &stream : nullptr;
    EXPECT_EQ(master.openFileOrStream(&request, 88200), c.opens) << c.path;
    // A refused name must not have reached the codec, so openedPaths is empty exactly in the cases
    // that fail.
    EXPECT_EQ(static_cast<FakeCodec*>(master.getCodec(0))->openedPaths.empty(), !c.opens) << c.path;
  }
}

// A FIFO given as a song or as a karaoke archive is refused before anything opens it (the
// open would wait for a writer and hold the deck's load); so is a link to a device.
TEST_F(QVMasterCodecTest, OnlyRegularFilesAreOpened) {
  // A folder exists too, so a bare existence check would let this name through.
  fs::create_directory(dir_.path() / "folder.mp3");
  fs::create_symlink("/dev/zero", dir_.path() / "zero.zip");
  ASSERT_EQ(::mkfifo(dir_.file("pipe.zip").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir_.file("pipe.mp3").c_str(), 0600), 0);
  // The guards are set up before the first open is tried. Their released() is asked after the loop
  // and tells whether an open waited on the FIFO.
  FifoWriterGuard zipWriter(dir_.file("pipe.zip")), mp3Writer(dir_.file("pipe.mp3"));
  for (char const* name : {"pipe.zip", "pipe.mp3", "zero.zip", "folder.mp3"}) {
    QVMasterCodec master(0, fakeMakers(source(44100, 2, 16)));
    auto request = masterRequestFor(dir_.file(name));
    EXPECT_FALSE(master.openFileOrStream(&request, 88200)) << name;
    EXPECT_TRUE(static_cast<FakeCodec*>(master.getCodec(0))->openedPaths.empty()) << name;
  }
  EXPECT_FALSE(zipWriter.released()) << "the archive's open waited on the FIFO";
  EXPECT_FALSE(mp3Writer.released()) << "the song's open waited on the FIFO";
  // A FIFO beside a song under the name of its karaoke graphics is not taken for them.
  ASSERT_EQ(::mkfifo((dir_.path() / "song.cdg").c_str(), 0600), 0);
  FifoWriterGuard writer(dir_.path() / "song.cdg");
  QVMasterCodec master(50, fakeMakers(source(44100, 2, 16)));
  auto request = masterRequestFor(song_);
  ASSERT_TRUE(master.openFileOrStream(&request, 88200));
  // The path is unchanged, so the graphics lookup also asks for a regular file. With an ordinary
  // song.cdg the request would have been turned to that file.
  EXPECT_EQ(request.path.toStdString(), song_);
}

// Two rewrites are checked. The .mpe and .m3e names get a "kv:/" prefix whatever their case, and a
// song with a .cdg of the same base name beside it is replaced by that .cdg. A request with a
// stream keeps its name, since the bytes do not come from the file.
TEST_F(QVMasterCodecTest, SourceNamesAreRewrittenBeforeTheCodecSeesThem) {
  for (char const* name : {"clip.mpe", "CLIP.M3E", "pair.mp3", "pair.cdg", "tune.WAV", "tune.cdg", "alone.mp3"}) {
    writeFileText(dir_.file(name), "x");
  }
  std::istringstream stream("bytes");
  struct Case {
    std::string name;
    bool withStream;
    std::string seen;
  };
  Case const cases[] = {
      {"clip.mpe", false, "kv:/" + dir_.file("clip.mpe")},
      {"CLIP.M3E", false, "kv:/" + dir_.file("CLIP.M3E")},
      {"pair.mp3", false, dir_.file("pair.cdg")},
      {"tune.WAV", false, dir_.file("tune.cdg")},
      {"alone.mp3", false, dir_.file("alone.mp3")},
      {"pair.mp3", true, dir_.file("pair.mp3")},
  };
  for (Case const& c : cases) {
    QVMasterCodec master(50, fakeMakers(source(44100, 2, 16)));
    auto request = masterRequestFor(dir_.file(c.name));
    request.stream = c.withStream ? &stream : nullptr;
    ASSERT_TRUE(master.openFileOrStream(&request, 88200)) << c.name;
    EXPECT_EQ(static_cast<FakeCodec*>(master.getCodec(0))->openedPaths, std::vector<std::string>{c.seen});
    // The caller sees the rewritten name as well, so the original path must be saved beforehand if
    // it is still needed.
    EXPECT_EQ(request.path.toStdString(), c.seen);
  }
  // Decoders open the file behind the "kv:/" prefix.
  EXPECT_EQ(codecSourcePath(QVString::fromUtf8("kv:/" + dir_.file("clip.mpe"))).toStdString(), dir_.file("clip.mpe"));
  // The prefix is stripped only from the front; further in, it is part of an ordinary path.
  EXPECT_EQ(codecSourcePath(QVString("/a/kv:/b.mp3")).toStdString(), "/a/kv:/b.mp3");
}

// The border is tested on both sides: player 49 has two codecs, player 50 one. When the video
// codec refuses the song, the open falls through to the audio codec instead of failing.
TEST_F(QVMasterCodecTest, PlayersBelowFiftyTryTheVideoCodecFirst) {
  FakeSource refusing = source(44100, 2, 16);
  refusing.accepts = false;
  refusing.canStream = false;
  for (int player : {0, 1, 30, 41, 49, 50}) {
    QVMasterCodec master(player, fakeMakers(source(44100, 2, 16), &refusing));
    bool video = player < 50;
    ASSERT_EQ(master.getCodecCount(), video ? 2 : 1) << player;
    EXPECT_STREQ(master.getCodec(0)->getCodecName(), video ? "video" : "audio");
    EXPECT_EQ(master.getCodec(0)->codecId, player);
    auto request = masterRequestFor(song_);
    ASSERT_TRUE(master.openFileOrStream(&request, 88200));
    EXPECT_STREQ(master.getOpenCodec()->getCodecName(), "audio");
    if (video) {
      EXPECT_EQ(static_cast<FakeCodec*>(master.getCodec(0))->openedPaths.size(), 1u);  // asked first
    }
  }
  // A codec that cannot read streams is not asked to open one.
  std::istringstream stream("bytes");
  QVMasterCodec master(0, fakeMakers(source(44100, 2, 16), &refusing));
  auto request = masterRequestFor(song_);
  request.stream = &stream;
  ASSERT_TRUE(master.openFileOrStream(&request, 88200));
  EXPECT_TRUE(static_cast<FakeCodec*>(master.getCodec(0))->openedPaths.empty());
  // Without decoders nothing opens.
  QVMasterCodec bare(0, QVCodecMakers());
  // Default-constructed makers supply no codecs, so the list is empty even for a player below 50.
  EXPECT_EQ(bare.getCodecCount(), 0);
  EXPECT_FALSE(bare.openFileOrStream(&request, 88200));
}

// Covers a codec that refuses the song and one that accepts it but reports an unusable format. The
// log has to be opened before the first attempt and closed before its text is read back.
TEST_F(QVMasterCodecTest, UnusableSourcesAreRefusedWithALogLine) {
  std::string log = dir_.file("log.txt");
  ASSERT_TRUE(QVLogging::getInstance()->openLogFile(log.c_str()));
  FakeSource refusing = source(44100, 2, 16);
  refusing.accepts = false;
  QVMasterCodec none(50, fakeMakers(refusing));
  auto request = masterRequestFor(song_);
  EXPECT_FALSE(none.openFileOrStream(&request, 88200));

  // A codec reporting no rate or no channels, or a rate or channel count no recording has
  // (a damaged header's), is closed again and the next one is tried.
  for (TDSPAudioFormat f : {TDSPAudioFormat{0, 2, 16, 16, 0, 10}, TDSPAudioFormat{44100, 0, 16, 16, 0, 10},
                            TDSPAudioFormat{-8000, 2, 16, 16, 0, 10}, TDSPAudioFormat{44100, 2, 64, 64, 0, 10},
                            TDSPAudioFormat{1040226624, 1, 16, 16, 0, 10}, TDSPAudioFormat{768001, 2, 16, 16, 0, 10},
                            TDSPAudioFormat{44100, 65, 16, 16, 0, 10}, TDSPAudioFormat{7999, 2, 16, 16, 0, 10},
                            TDSPAudioFormat{1, 1, 16, 16, 0, 10}}) {
    FakeSource broken;
    broken.format = f;
    // The broken codec takes the video place, so it is tried first and the sound mono one after
    // it. Its open succeeded, hence the single close it must receive before the next codec's turn.
    QVMasterCodec master(0, fakeMakers(source(22050, 1, 16), &broken));
    auto r = masterRequestFor(song_);
    ASSERT_TRUE(master.openFileOrStream(&r, 88200));
    EXPECT_STREQ(master.getOpenCodec()->getCodecName(), "audio");
    EXPECT_EQ(static_cast<FakeCodec*>(master.getCodec(0))->closes, 1);
    EXPECT_EQ(master.getFileFormat().sampleRate, 22050);
  }
  QVLogging::getInstance()->closeLogFile();
  std::string text = readFileText(log);
  EXPECT_NE(text.find("no suitable codec found"), std::string::npos);
  EXPECT_NE(text.find("codec 'video' reported 0 Hz"), std::string::npos);
  EXPECT_NE(text.find("codec 'video' reported 7999 Hz, 2 channels, 16 bits: refused"), std::string::npos);
}

namespace {

// The second argument 0 of zipOpen64 creates a new archive. An entry must be closed before the
// next one is opened, and zipClose writes the directory at the end, without which the archive
// cannot be read. A failing ASSERT leaves only this helper, not the test calling it.
void makeZip(std::string const& path, std::vector<std::pair<std::string, std::string>> const& entries) {
  zipFile zf = zipOpen64(path.c_str(), 0);
  ASSERT_NE(zf, nullptr);
  for (auto const& [name, data] : entries) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zf, data.data(), unsigned(data.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// Folders are listed along with files, so an empty extraction folder left behind would be noticed.
// Sorting is needed because directory iteration has no fixed order.
std::vector<std::string> entriesOf(fs::path const& folder) {
  std::vector<std::string> names;
  for (auto const& e : fs::recursive_directory_iterator(folder)) names.push_back(fs::relative(e.path(), folder));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST_F(QVMasterCodecTest, KaraokeArchivesAreExtractedPrivatelyAndRemovedAgain) {
  fs::path samples = dir_.path() / "Samples";
  fs::create_directory(samples);
  // The user's own samples share names with the archive's entries and must survive.
  writeFileText((samples / "song.mp3").string(), "user sample");
  writeFileText((samples / "song.cdg").string(), "user graphics");
  // The samples folder is a process-wide setting, so it is saved here and put back at the end;
  // later tests would otherwise extract into a folder that is gone.
  QVString savedSamples = processFolders().samples;
  processFolders().samples = QVString::fromUtf8(samples.string() + "/");
  std::vector<std::string> const userFiles = {"song.cdg", "song.mp3"};

  std::string zip = dir_.file("track.zip");
  makeZip(zip, {{"disc/song.mp3", "archive audio"}, {"disc/song.cdg", "archive graphics"}});
  {
    QVMasterCodec master(0, fakeMakers(source(44100, 2, 16)));
    auto request = masterRequestFor(zip);
    ASSERT_TRUE(master.openFileOrStream(&request, 88200));
    fs::path seen = request.path.toStdString();
    EXPECT_EQ(seen.filename(), "song.cdg");
    // Extraction goes into a folder of its own directly below the samples folder, and the
    // archive's "disc" level is dropped. That keeps entries from overwriting the user's files of
    // the same names.
    EXPECT_EQ(seen.parent_path().parent_path(), samples);
    EXPECT_EQ(readFileText(seen.string()), "archive graphics");
    EXPECT_EQ(readFileText((seen.parent_path() / "song.mp3").string()), "archive audio");
    master.close();
    EXPECT_EQ(entriesOf(samples), userFiles);
    EXPECT_EQ(readFileText((samples / "song.mp3").string()), "user sample");
  }

  // A failed open removes what it extracted; an archive without graphics fails the open.
  FakeSource refusing = source(44100, 2, 16);
  refusing.accepts = false;
  std::string noGraphics = dir_.file("nographics.zip");
  makeZip(noGraphics, {{"song.mp3", "archive audio"}});
  struct Case {
    std::string zip;
    FakeSource codec;
  };
  // The second case uses a codec that would accept the song, so its failure can come only from the
  // archive lacking graphics.
  for (Case const& c : {Case{zip, refusing}, Case{noGraphics, source(44100, 2, 16)}}) {
    QVMasterCodec master(0, fakeMakers(c.codec));
    auto request = masterRequestFor(c.zip);
    EXPECT_FALSE(master.openFileOrStream(&request, 88200)) << c.zip;
    EXPECT_EQ(entriesOf(samples), userFiles) << c.zip;
  }

  // The destructor closes too.
  {
    QVMasterCodec master(0, fakeMakers(source(44100, 2, 16)));
    auto request = masterRequestFor(zip);
    ASSERT_TRUE(master.openFileOrStream(&request, 88200));
    // Two user files, the private folder and the two files in it make five. The block then ends
    // without a close(), leaving the removal to the destructor.
    EXPECT_EQ(entriesOf(samples).size(), 5u);
  }
  EXPECT_EQ(entriesOf(samples), userFiles);
  processFolders().samples = savedSamples;
}

// Linux names are bytes: a Latin-1 folder and file name (not UTF-8), as the library stores
// them, open and play.
TEST(QVMasterCodecRealDecodersTest, ANameThatIsNotUtf8Plays) {
  TempDir dir;
  std::string const folder = dir.file("caf\xE9");
  ASSERT_TRUE(fs::create_directory(folder));
  // A hex escape takes in every hex digit that follows it. These names work because "l" and "n"
  // come next; a letter from a to f there would become part of the escape.
  std::string const file = folder + "/M\xFCller - S\xF6ng.wav";
  writeDeclaredWav(file, 44100);
  // Without makers the constructor uses the decoders of the build, so a real WAV file is needed
  // here instead of text.
  QVMasterCodec codec(30);
  QVCodecBase::OpenStruct request = masterRequestFor(file);
  ASSERT_TRUE(codec.openFileOrStream(&request, 4410));
  std::vector<float> samples(4410 * 2);
  EXPECT_EQ(codec.getSamples(samples.data(), 4410, 0), 4410);
  EXPECT_NEAR(samples[0], 8000 / 32768.0, 1e-3);
  // Index 2 x 60 is the left sample of frame 60, where the wave is on its negative side. The
  // tolerance of 1e-3 leaves room for the slightly different 16-bit factor.
  EXPECT_NEAR(samples[2 * 60], -8000 / 32768.0, 1e-3);
  codec.close();
}

// A header's numbers that no recording has (a rate below 8000 Hz or of 4 GHz, thousands of
// channels) are refused by the decoders, without any count computed from them overflowing.
TEST(QVMasterCodecRealDecodersTest, WavHeadersDeclaringAbsurdNumbersAreRefused) {
  // The fields are 32 bits wide so they can hold 4294967295, the largest such number. In the first
  // case a frame is 65535 x 4 = 262140 bytes, and multiplying that by the rate goes far beyond 32
  // bits. The last case is just one below the lowest accepted rate.
  struct Case {
    uint32_t channels, rate, bits;
  } const cases[] = {
      {65535, 4294967295u, 32}, {65535, 192000, 16}, {2, 4294967295u, 16}, {1, 1, 8}, {2, 7999, 16},
  };
  TempDir dir;
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.rate) + " Hz");
    std::string const path = dir.file("absurd.wav");
    writeDeclaredWav(path, 4410, c.channels, c.rate, c.bits);
    QVMasterCodec codec(30);
    QVCodecBase::OpenStruct request = masterRequestFor(path);
    EXPECT_FALSE(codec.openFileOrStream(&request, 88200));
  }
}
