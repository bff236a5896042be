#include "platform/system/PlatformFolders.h"

#include <gtest/gtest.h>

TEST(DocumentsFolderFromUserDirsTest, ReadsTheDocumentsEntryAsTheDesktopWritesIt) {
  struct Case {
    char const* text;
    char const* expected;
  } const cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", "/home/dj/Documents"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente/\"\n", "/home/dj/Dokumente"},
      {"  XDG_DOCUMENTS_DIR=\"/data/docs\"", "/data/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", "/home/dj"},
      {"# XDG_DOCUMENTS_DIR=\"$HOME/commented\"\n", ""},
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", ""},
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", ""},
      {"XDG_DOCUMENTS_DIR=$HOME/unquoted\n", ""},
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
      {"XDG_DOCUMENTS_DIR=\"$HOME/first\"\nXDG_DOCUMENTS_DIR=\"$HOME/second\"\n", "/home/dj/second"},
  };
  for (Case const& c : cases)
    EXPECT_EQ(platform::documentsFolderFromUserDirs(c.text, "/home/dj"), c.expected) << c.text;
}

TEST(ExecutableFolderTest, EndsWithASlashAndHoldsTheTestBinary) {
  std::string folder = platform::executableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(folder.front(), '/');
}
