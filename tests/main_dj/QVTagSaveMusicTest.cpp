// Tags saved into real music of each container the library takes leave the music as it was:
// it decodes sample for sample as before with the decoders of this build, which is why these
// tests live with the application, the one area that holds both the tags and the decoders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <taglib/fileref.h>
#include <taglib/tfilestream.h>
#include <taglib/tag.h>

#include "codecs/QVMasterCodec.h"
#include "common/QVLogging.h"
#include "tags/OggFlacLastBlock.h"
#include "tags/OggPages.h"
#include "tags/QVTag.h"
#include "tests/codecs/GeneratedAudio.h"
#include "tests/support/TempDir.h"
#include "tests/tags/AudioFixtures.h"

namespace {

using TagLib::ByteVector;

// Every frame the decoders of this build make of a file, as 16-bit stereo at 44.1 kHz.
std::vector<short> decodedFrames(std::string const& path) {
  constexpr int kBlock = 44100;
  QVMasterCodec codec(0);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  request.format = TDSPAudioFormat{44100, 2, 32, 32, 0, 0};
  if (!codec.openFileOrStream(&request, kBlock)) return {};
  std::vector<short> all;
  std::vector<short> block(2 * size_t(kBlock));
  for (int at = 0;; at += kBlock) {
    int const got = codec.getSamplesShort(block.data(), kBlock, at);
    if (got <= 0) break;
    all.insert(all.end(), block.begin(), block.begin() + 2 * got);
    if (got < kBlock) break;
  }
  codec.close();
  return all;
}

struct MusicCase {
  char const* name;
  AudioFixture fixture;
  size_t grownCommentChars;  // a second save that grows the tag far past its padding; 0: none
};

}  // namespace

class QVTagSaveMusicTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QVLogging::getInstance()->openLogFile(logDir.file("log.txt").c_str())); }
  void TearDown() override { QVLogging::getInstance()->closeLogFile(); }
  std::string logged() { return readFileText(logDir.file("log.txt")); }
  void saveAndCompare(std::vector<MusicCase> const& cases);

  TempDir dir;
  TempDir logDir;
};

// Real music in each container the library takes, tagged twice: once within the padding and
// once growing the tag far past it (the audio moves). Each time the music decodes sample for
// sample as before, the length holds, and every field written reads back (a WAV title too).
TEST_F(QVTagSaveMusicTest, MusicDecodesSampleForSampleAfterEachSave) {
  int const frames = 3 * 44100 + 333;
  saveAndCompare({
      {"song.flac", {"flac", "flac", 44100, 2, frames}, 60000},
      {"song.wav", {"wav", "pcm_s16le", 44100, 2, frames}, 60000},
      {"song.mp3", {"mp3", "libmp3lame", 44100, 2, frames, 192000}, 60000},
      {"song.m4a", {"ipod", "aac", 44100, 2, frames, 192000}, 60000},
      {"song.ogg", {"ogg", "libvorbis", 44100, 2, frames, 160000}, 0},
  });
}

// An Ogg comment that outgrows its page, or needs many more pages, so that every later page is
// renumbered: the pages carry the same audio, which decodes as before.
TEST_F(QVTagSaveMusicTest, OggTakesATagGrownFarPastItsPadding) {
  int const frames = 3 * 44100 + 333;
  saveAndCompare({
      {"vorbis.ogg", {"ogg", "libvorbis", 44100, 2, frames, 160000}, 60000},
      {"many-pages.ogg", {"ogg", "libvorbis", 44100, 2, frames, 160000}, 200000},
      {"opus.ogg", {"ogg", "libopus", 48000, 2, frames, 128000}, 200000},
  });
}

// The tag writer drops the "last metadata block" mark of a FLAC-in-Ogg comment that was the
// last block, after which a reader takes the first audio frame for metadata: the save puts
// the mark back, with the page's checksum, whether the comment stays on its page or spreads
// over many.
TEST_F(QVTagSaveMusicTest, OggFlacKeepsTheMarkOfItsLastMetadataBlock) {
  int const frames = 3 * 44100 + 333;
  saveAndCompare({{"flac.ogg", {"ogg", "flac", 44100, 2, frames}, 60000}});
  TagLib::FileStream saved(dir.file("flac.ogg").c_str(), true);
  EXPECT_TRUE(oggFlacLastBlockMarked(saved));
}

// A FLAC-in-Ogg stream that does not say how many header packets it has: which block was the
// last cannot be told, so the save is refused and the file keeps its bytes.
TEST_F(QVTagSaveMusicTest, OggFlacWithoutAHeaderCountIsLeftAsItWas) {
  std::string const path = dir.file("uncounted.ogg");
  ASSERT_TRUE(writeAudioFixture(path, {"ogg", "flac", 44100, 2, 44100}));
  ByteVector file = fixtures::readFile(path);
  unsigned const firstPacket = 28;  // one segment on the first page
  ASSERT_EQ(file.mid(firstPacket, 5), ByteVector("\x7F" "FLAC", 5));
  file[firstPacket + 7] = 0;
  file[firstPacket + 8] = 0;
  unsigned const firstPageBytes = firstPacket + static_cast<unsigned char>(file[27]);
  ByteVector const checksum = ByteVector::fromUInt(oggPageChecksum(file.mid(0, firstPageBytes)), false);
  for (unsigned i = 0; i < 4; ++i) file[22 + i] = checksum[i];
  fixtures::writeFile(path, file);
  std::vector<short> const music = decodedFrames(path);
  ASSERT_EQ(music.size(), 2 * size_t(44100));

  QVTag tag;
  ASSERT_TRUE(tag.open(QVString::fromUtf8(path)));
  ASSERT_TRUE(tag.setField(2, "Title"));
  EXPECT_FALSE(tag.save());
  EXPECT_EQ(fixtures::readFile(path), file);
  EXPECT_NE(logged().find("uncounted.ogg were not saved; the file is unchanged"), std::string::npos);
  EXPECT_TRUE(decodedFrames(path) == music);
}

void QVTagSaveMusicTest::saveAndCompare(std::vector<MusicCase> const& cases) {
  int const frames = 3 * 44100 + 333;
  for (MusicCase const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const path = dir.file(c.name);
    ASSERT_TRUE(writeAudioFixture(path, c.fixture));
    std::vector<short> const before = decodedFrames(path);
    ASSERT_GE(before.size(), 2 * size_t(frames) * 9 / 10);
    std::vector<std::string> comments = {"short"};
    if (c.grownCommentChars > 0) comments.push_back(std::string(c.grownCommentChars, 'c'));
    for (std::string const& comment : comments) {
      SCOPED_TRACE(comment.size());
      {
        QVTag tag;
        ASSERT_TRUE(tag.open(QVString::fromUtf8(path)));
        ASSERT_TRUE(tag.setField(1, "Artist Ä"));
        ASSERT_TRUE(tag.setField(2, "Title Ö"));
        ASSERT_TRUE(tag.setField(7, comment.c_str()));
        ASSERT_TRUE(tag.save());
      }
      std::vector<short> const after = decodedFrames(path);
      ASSERT_EQ(after.size(), before.size());
      EXPECT_TRUE(after == before) << "the music changed";
      QVTag tag;
      ASSERT_TRUE(tag.open(QVString::fromUtf8(path)));
      QVString text;
      ASSERT_TRUE(tag.getField(1, &text));
      EXPECT_EQ(text.toStdString(), "Artist Ä");
      ASSERT_TRUE(tag.getField(2, &text));
      EXPECT_EQ(text.toStdString(), "Title Ö");
      ASSERT_TRUE(tag.getField(7, &text));
      EXPECT_EQ(text.toStdString(), comment);
      TagLib::FileRef ref(path.c_str());
      ASSERT_FALSE(ref.isNull());
      EXPECT_EQ(ref.tag()->title().to8Bit(true), "Title Ö");
    }
  }
  EXPECT_EQ(logged().find("NOT ok"), std::string::npos);
}
