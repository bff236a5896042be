#include "tags/TagFileStream.h"

#include <gtest/gtest.h>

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
