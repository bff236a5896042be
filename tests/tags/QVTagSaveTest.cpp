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

#include "common/QVLogging.h"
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
