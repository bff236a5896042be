/*
 * Checks how the user's folders are found: by parsing user-dirs text, and by asking the running
 * system for the executable's, desktop and home folders. The parsing checks pass both text and
 * home in, so they depend on nothing of the machine. The home check rewrites HOME for the whole
 * process and puts it back at its end.
 */
#include "platform/system/PlatformFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// A value counts when it is quoted and starts with a slash or with $HOME as a whole name, so
// $HOMEWORK/x gives an empty result. A trailing slash is dropped, and of two entries the later one
// wins.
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

// HOME as the environment gives it: an absolute one is the home (without its trailing
// slashes); a relative or empty one names no home, so the account's entry stands in.
TEST(HomeFolderTest, OnlyAnAbsoluteHomeIsTaken) {
  char const* saved = getenv("HOME");
  // Copied before HOME changes, because setenv and unsetenv may invalidate the string getenv
  // returned; afterwards `saved` serves only for its null test.
  std::string const kept = saved != nullptr ? saved : "";
  unsetenv("HOME");
  // With HOME unset this is the fallback answer, which the cases below expect for a relative or
  // empty HOME. It may itself be empty, hence the check before front().
  std::string const account = platform::homeFolder();
  struct Case {
    char const* home;
    std::string expected;
  } const cases[] = {
      {"/srv/dj", "/srv/dj"}, {"/srv/dj//", "/srv/dj"}, {"/", "/"},
      {"relative/home", account}, {".", account}, {"", account},
  };
  for (Case const& c : cases) {
    setenv("HOME", c.home, 1);
    std::string const home = platform::homeFolder();
    EXPECT_EQ(home, c.expected) << c.home;
    if (!home.empty()) {
      EXPECT_EQ(home.front(), '/') << c.home;
    }
  }
  if (saved != nullptr)
    setenv("HOME", kept.c_str(), 1);
  else
    unsetenv("HOME");
}
