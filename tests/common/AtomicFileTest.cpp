#include "common/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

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
  QVXmlFileWriter writer;
  writer.out() << "<root v=\"" << 0.25f << "\" />\n";
  ASSERT_TRUE(writer.commit(path));
  std::string text = readFileText(path);
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(text.find("\n<root v=\"0.2500\" />\n"), std::string::npos);
  xmlDoc* doc = nullptr;
  xmlNode* node = nullptr;
  ASSERT_TRUE(openXMLFile(path.c_str(), "root", &doc, &node, 0, 0));
  EXPECT_FLOAT_EQ(decodeFloatNode(node, "v"), 0.25f);
  closeXMLFile(doc);
}
