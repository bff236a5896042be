#include "common/AtomicFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "common/XMLHelpers.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

namespace {

int filesIn(TempDir const& dir) {
  int n = 0;
  for ([[maybe_unused]] auto const& e : std::filesystem::directory_iterator(dir.path())) ++n;
  return n;
}

}  // namespace

TEST(WriteFileAtomicallyTest, ReplacesTheFileWithTheGivenMode) {
  TempDir dir;
  std::string path = dir.file("prefs.xml");
  writeFileText(path, "old");
  ASSERT_TRUE(writeFileAtomically(path, "new content", 0600));
  EXPECT_EQ(readFileText(path), "new content");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(filesIn(dir), 1);  // no temporary left behind
}

TEST(WriteFileAtomicallyTest, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  std::string path = dir.file("db.xml");
  writeFileText(path, "the old, complete file");
  bool written;
  {
    FileSizeLimit full(64);
    written = writeFileAtomically(path, std::string(4096, 'x'));
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(readFileText(path), "the old, complete file");
  EXPECT_EQ(filesIn(dir), 1);
}

TEST(WriteFileAtomicallyTest, MissingFolderFails) {
  TempDir dir;
  EXPECT_FALSE(writeFileAtomically(dir.file("no/such/folder.xml"), "x"));
  EXPECT_FALSE(writeFileAtomically("", "x"));
}

TEST(QVXmlFileWriterTest, CommitsHeaderAndBody) {
  TempDir dir;
  std::string path = dir.file("f.xml");
  QVXmlFileWriter writer(path);
  writer.out() << "<root v=\"" << 0.25f << "\" />\n";
  ASSERT_TRUE(writer.commit());
  std::string text = readFileText(path);
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(text.find("\n<root v=\"0.2500\" />\n"), std::string::npos);
  xmlDoc* doc = nullptr;
  xmlNode* node = nullptr;
  ASSERT_TRUE(openXMLFile(path.c_str(), "root", &doc, &node, 0, 0));
  EXPECT_FLOAT_EQ(decodeFloatNode(node, "v"), 0.25f);
  closeXMLFile(doc);
}

namespace {

void makeOld(std::string const& path) {
  timeval hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimes(path.c_str(), hourAgo), 0) << path;
}

}  // namespace

// Text streamed in pieces larger than the writer's buffer arrives whole and in order, and
// nothing is under the target's name until the commit.
TEST(QVAtomicFileWriterTest, StreamsThroughATemporaryUntilTheCommit) {
  TempDir dir;
  std::string path = dir.file("list.m3u");
  writeFileText(path, "old");
  std::string expected;
  QVAtomicFileWriter writer;
  ASSERT_TRUE(writer.open(path));
  for (int i = 0; i < 20000; ++i) {
    writer.out() << "/music/track " << i << ".mp3\n";
    expected += "/music/track " + std::to_string(i) + ".mp3\n";
  }
  writer.out() << 0.5;  // the "C" locale whatever the process's
  expected += "0.5";
  EXPECT_EQ(readFileText(path), "old");
  EXPECT_EQ(filesIn(dir), 2);
  ASSERT_TRUE(writer.commit());
  EXPECT_EQ(readFileText(path), expected);
  EXPECT_EQ(filesIn(dir), 1);
}

// A published file is under its name while it grows and stays when the writer is dropped
// without a commit, as after a crash; an unpublished one leaves nothing.
TEST(QVAtomicFileWriterTest, APublishedFileSurvivesAnAbandonedWriter) {
  TempDir dir;
  std::string path = dir.file("take.wav");
  writeFileText(path, "an earlier take");
  {
    QVAtomicFileWriter writer;
    ASSERT_TRUE(writer.open(path));
    ASSERT_TRUE(writer.write("head"));
    ASSERT_TRUE(writer.publish());
    EXPECT_EQ(readFileText(path), "head");
    ASSERT_TRUE(writer.write("+data"));
    EXPECT_EQ(readFileText(path), "head+data");
  }
  EXPECT_EQ(readFileText(path), "head+data");
  EXPECT_EQ(filesIn(dir), 1);
  {
    QVAtomicFileWriter writer;
    ASSERT_TRUE(writer.open(path));
    ASSERT_TRUE(writer.write("never committed"));
  }
  EXPECT_EQ(readFileText(path), "head+data");
  EXPECT_EQ(filesIn(dir), 1);
}

// A copy made beside a file has its bytes, permissions and extended attributes.
TEST(QVAtomicFileWriterTest, CopiesContentAndAttributes) {
  TempDir dir;
  std::string path = dir.file("song.flac");
  std::string content;
  for (int i = 0; i < 300000; ++i) content += char('a' + i % 26);
  writeFileText(path, content);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  bool const xattrs = setxattr(path.c_str(), "user.velmorant.test", "kept", 4, 0) == 0;
  int source = open(path.c_str(), O_RDONLY);
  ASSERT_GE(source, 0);
  QVAtomicFileWriter writer;
  ASSERT_TRUE(writer.open(path));
  ASSERT_TRUE(writer.copyContentFrom(source));
  close(source);
  ASSERT_TRUE(writer.carryOverAttributesFrom(path));
  ASSERT_TRUE(writer.write("+tail"));
  ASSERT_TRUE(writer.commit());
  EXPECT_EQ(readFileText(path), content + "+tail");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (xattrs) {
    char value[16] = {};
    EXPECT_EQ(getxattr(path.c_str(), "user.velmorant.test", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
  }
}

// The first write into a folder removes what an interrupted save left there, and nothing else:
// not a temporary of this run, not a user's hidden file, not a look-alike.
TEST(QVAtomicFileWriterTest, FirstWriteSweepsOnlyOldTemporaries) {
  TempDir dir;
  struct Case {
    char const* name;
    bool old;
    bool removed;
  } const cases[] = {
      {".preferences.xml.vmtmp-a1B2c3", true, true},
      {".database.xml.vmtmp-ZZZZZZ", true, true},
      {".preferences.xml.vmtmp-d4E5f6", false, false},  // a save of this run
      {".song.mp3", true, false},
      {"preferences.xml.vmtmp-a1B2c3", true, false},  // not hidden
      {".x.vmtmp-abc12", true, false},                // not six random characters
      {".x.vmtmp-abcdef.bak", true, false},
  };
  for (Case const& c : cases) {
    writeFileText(dir.file(c.name), "left over");
    if (c.old) makeOld(dir.file(c.name));
  }
  std::filesystem::create_directory(dir.file(".folder.vmtmp-abcdef"));
  makeOld(dir.file(".folder.vmtmp-abcdef"));

  ASSERT_TRUE(writeFileAtomically(dir.file("preferences.xml"), "<preferences />"));
  for (Case const& c : cases) EXPECT_EQ(std::filesystem::exists(dir.file(c.name)), !c.removed) << c.name;
  EXPECT_TRUE(std::filesystem::exists(dir.file(".folder.vmtmp-abcdef")));
}
