// Saving tags never leaves a file half written: failures at every stage of the copy, the
// in-place write of a file in a read-only folder, and the check before the file is replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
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
#include "tags/TagFileStream.h"
#include "tests/codecs/GeneratedAudio.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"
#include "tests/tags/AudioFixtures.h"

namespace {

using TagLib::ByteVector;
namespace fs = std::filesystem;

constexpr uid_t kUnprivileged = 65534;

std::string titleOf(std::string const& path) {
  QVTag tag;
  QVString title;
  if (!tag.open(QVString::fromUtf8(path))) return "<missing>";
  tag.getField(2, &title);
  return title.toStdString();
}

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

long entries(fs::path const& folder) { return std::distance(fs::directory_iterator(folder), {}); }

// Runs `body` in a child process that may not write into a folder made read-only: root may
// write anywhere, so the child gives up root first. The child's exit code is body's result.
int inChildWithoutRoot(std::vector<fs::path> const& owned, std::function<int()> const& body) {
  pid_t const child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (geteuid() == 0) {
      for (fs::path const& path : owned) {
        if (chown(path.c_str(), kUnprivileged, kUnprivileged) != 0) _exit(90);
      }
      if (setgid(kUnprivileged) != 0 || setuid(kUnprivileged) != 0) _exit(91);
    }
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class QVTagSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QVLogging::getInstance()->openLogFile(logDir.file("log.txt").c_str()));
    // The log and its folder must stay writable for an unprivileged child.
    chmod(logDir.path().c_str(), 0777);
    chmod(logDir.file("log.txt").c_str(), 0666);
  }
  void TearDown() override {
    TagFileStream::setBeforeReplaceHookForTests({});
    TagFileStream::setBackupFolder("");
    chmod(dir.path().c_str(), 0755);
    QVLogging::getInstance()->closeLogFile();
  }
  std::string logged() { return readFileText(logDir.file("log.txt")); }

  // A tagged file of each format the checks know the audio of.
  std::string tagged(std::string const& name) {
    std::string const path = dir.file(name);
    std::string const ext = name.substr(name.rfind('.') + 1);
    if (ext == "ogg") {
      // FLAC inside Ogg, its comment the last metadata block: the mark the save puts back.
      EXPECT_TRUE(writeAudioFixture(path, {"ogg", "flac", 44100, 2, 44100}));
    } else {
      fixtures::writeFile(path, ext == "mp3" ? fixtures::mp3() : ext == "flac" ? fixtures::flac() : fixtures::wav());
    }
    QVTag tag;
    EXPECT_TRUE(tag.open(QVString::fromUtf8(path)));
    EXPECT_TRUE(tag.setField(2, "Before"));
    EXPECT_TRUE(tag.save());
    return path;
  }

  TempDir dir;
  TempDir logDir;
  TempDir backups;
};

// A failure injected after the new bytes are written and checked, just before they become the
// file: the file keeps its bytes and nothing is left beside it.
TEST_F(QVTagSaveTest, FailureBeforeTheReplaceLeavesTheFile) {
  for (char const* name : {"a.mp3", "b.flac", "c.wav"}) {
    SCOPED_TRACE(name);
    std::string const path = tagged(name);
    ByteVector const before = fixtures::readFile(path);
    int calls = 0;
    TagFileStream::setBeforeReplaceHookForTests([&] { return ++calls > 1; });
    QVTag tag;
    ASSERT_TRUE(tag.open(QVString::fromUtf8(path)));
    ASSERT_TRUE(tag.setField(2, std::string(9000, 'n').c_str()));
    EXPECT_FALSE(tag.save());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fixtures::readFile(path), before);
    ASSERT_TRUE(tag.setField(2, "After"));
    EXPECT_TRUE(tag.save());  // the next save goes through
    EXPECT_EQ(titleOf(path), "After");
    TagFileStream::setBeforeReplaceHookForTests({});
  }
  EXPECT_EQ(entries(dir.path()), 3);
  EXPECT_NE(logged().find("stopped before the file was replaced"), std::string::npos);
}

// A writable file in a folder nobody may write in: written in place behind a backup in the
// backup folder, which is gone afterwards whatever happened; every failure puts the old bytes
// back, and without a backup folder the file is not touched at all.
TEST_F(QVTagSaveTest, ReadOnlyFolderWritesInPlaceBehindABackup) {
  enum class Failure { none, beforeReplace, fullDisk, noBackupFolder };
  struct Case {
    char const* name;
    Failure failure;
  };
  Case const cases[] = {
      {"ok.mp3", Failure::none},           {"ok.flac", Failure::none},
      {"ok.wav", Failure::none},           {"ok.ogg", Failure::none},
      {"stopped.mp3", Failure::beforeReplace},
      {"full.flac", Failure::fullDisk},    {"full.wav", Failure::fullDisk},
      {"nowhere.mp3", Failure::noBackupFolder},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const path = tagged(c.name);
    ByteVector const before = fixtures::readFile(path);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    TagFileStream::setBackupFolder(c.failure == Failure::noBackupFolder ? "" : backups.path().string());
    TagFileStream::setBeforeReplaceHookForTests([&] { return c.failure != Failure::beforeReplace; });
    int const saved = inChildWithoutRoot({path, backups.path()}, [&] {
      QVTag tag;
      if (!tag.open(QVString::fromUtf8(path)) || !tag.setField(2, std::string(20000, 'n').c_str())) return 2;
      if (c.failure == Failure::fullDisk) {
        FileSizeLimit limit(before.size() + 1000);
        return tag.save() ? 0 : 1;
      }
      return tag.save() ? 0 : 1;
    });
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(saved, c.failure == Failure::none ? 0 : 1);
    if (c.failure == Failure::none) {
      EXPECT_EQ(titleOf(path), std::string(20000, 'n'));
    } else {
      EXPECT_EQ(fixtures::readFile(path), before);
    }
    EXPECT_EQ(entries(backups.path()), 0) << "the backup is removed";
    TagFileStream::setBeforeReplaceHookForTests({});
  }
  EXPECT_EQ(entries(dir.path()), static_cast<long>(std::size(cases)));
}

}  // namespace

namespace {

struct MusicCase {
  char const* name;
  AudioFixture fixture;
  size_t grownCommentChars;  // a second save that grows the tag far past its padding; 0: none
};

}  // namespace

class QVTagSaveMusicTest : public QVTagSaveTest {
 protected:
  void saveAndCompare(std::vector<MusicCase> const& cases);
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
