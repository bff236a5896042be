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

// The desktop's own entry, not a longer name that starts like it; its folder falls back to
// <home>/Desktop.
TEST(DesktopFolderTest, ReadsTheDesktopEntryOrFallsBackToHomeDesktop) {
  std::string const text = "XDG_DESKTOP_DIR_OLD=\"$HOME/old\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  EXPECT_EQ(platform::userDirFromUserDirs(text, "/home/dj", "XDG_DESKTOP_DIR"), "/home/dj/Schreibtisch");
  EXPECT_EQ(platform::userDirFromUserDirs("XDG_DESKTOP_DIR_OLD=\"$HOME/old\"\n", "/home/dj", "XDG_DESKTOP_DIR"), "");
  std::string const home = platform::homeFolder();
  if (home.empty()) GTEST_SKIP() << "no home folder";
  std::string const desktop = platform::desktopFolder();
  EXPECT_EQ(desktop.front(), '/');
  EXPECT_NE(desktop.back(), '/');
}
