#include "tags/TagFileStream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace {

using TagLib::ByteVector;

TEST(TagFileStreamTest, FileChangesOnlyOnCommit) {
  TempDir dir;
  std::string const path = dir.file("a.bin");
  writeFileText(path, "abcdef");
  {
    TagFileStream stream(path);
    ASSERT_TRUE(stream.isOpen());
    EXPECT_FALSE(stream.readOnly());
    stream.insert(ByteVector("XY", 2), 2, 0);
    stream.removeBlock(6, 1);  // the "e"
    EXPECT_EQ(readFileText(path), "abcdef");
    stream.seek(0);
    EXPECT_EQ(stream.readBlock(100), ByteVector("abXYcdf", 7));  // reads see the pending copy
    ASSERT_TRUE(stream.commit());
    EXPECT_EQ(readFileText(path), "abXYcdf");
    stream.seek(0);
    EXPECT_EQ(stream.readBlock(100), ByteVector("abXYcdf", 7));  // and then the new file
    stream.truncate(1);  // not committed: thrown away with the stream
  }
  EXPECT_EQ(readFileText(path), "abXYcdf");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  TagFileStream stream(path);
  stream.writeBlock(ByteVector("zz", 2));
  stream.rollback();
  EXPECT_TRUE(stream.commit());  // nothing left to write
  EXPECT_EQ(readFileText(path), "abXYcdf");
}

// A damaged header can have a tag writer replace bytes past the end; the copy must take that
// as the file itself would, not move a negative amount of memory.
TEST(TagFileStreamTest, InsertsReachingPastTheEndActAsOnAFile) {
  struct Case {
    char const* data;
    unsigned long start, replace;
    std::string expected;
  };
  Case const cases[] = {
      {"XYZW", 5, 2, "abcdeXYZW"},                   // replaces past the end, grows
      {"XY", 8, 0, std::string("abcdef\0\0XY", 10)},  // starts past the end: a zero gap
      {"XYZ", 4, 10, "abcdXYZ"},                     // replaces more than is there, shrinks
      {"X", 5, ~0UL, "abcdeX"},                      // a length that would wrap around
  };
  for (Case const& c : cases) {
    TempDir dir;
    std::string const path = dir.file("a.bin");
    writeFileText(path, "abcdef");
    TagFileStream stream(path);
    stream.insert(ByteVector(c.data), c.start, c.replace);
    ASSERT_TRUE(stream.commit()) << c.data;
    EXPECT_EQ(readFileText(path), c.expected) << c.data;
  }
}

// The retagged file is the old one to everything but its bytes: permissions and extended
// attributes (a file manager's rating, a security label) carry over.
TEST(TagFileStreamTest, CommitKeepsModeAndExtendedAttributes) {
  TempDir dir;
  std::string const path = dir.file("a.flac");
  writeFileText(path, "abcdef");
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  if (setxattr(path.c_str(), "user.rating", "5", 1, 0) != 0) GTEST_SKIP() << "no extended attributes here";
  TagFileStream stream(path);
  stream.insert(ByteVector("XY", 2), 0, 1);
  ASSERT_TRUE(stream.commit());
  EXPECT_EQ(readFileText(path), "XYbcdef");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  char value[4] = {};
  EXPECT_EQ(getxattr(path.c_str(), "user.rating", value, sizeof value), 1);
  EXPECT_EQ(value[0], '5');
}

TEST(TagFileStreamTest, MissingFileIsClosedAndRefusesWrites) {
  TempDir dir;
  TagFileStream stream(dir.file("missing.mp3"));
  EXPECT_FALSE(stream.isOpen());
  EXPECT_TRUE(stream.readOnly());
  stream.writeBlock(ByteVector("x", 1));
  EXPECT_TRUE(stream.failed());
  EXPECT_FALSE(stream.commit());
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing.mp3")));
}

}  // namespace
