/*
 * Runs the file helpers against real files in a temporary folder: extension matching, existence
 * tests, opening, deleting, creating folders, walking a folder and copying a tree. A walk starts
 * with findFirst, which hands out a handle, goes on with findNext until that returns false, and
 * ends with findClose. The copy tests share a fixture that builds a small source tree, and each
 * looks at both the returned result and what lies on disk afterwards, since a copy can fail in
 * part. Expected values come from std::filesystem and the POSIX calls, not from the helpers under
 * test.
 */
#include "common/FileUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/QVLogging.h"
#include "tests/support/TempDir.h"
#include "tests/support/TurkishLocale.h"

namespace fs = std::filesystem;

namespace {

QVString q(std::string const& s) { return QVString::fromUtf8(s); }

struct Entry {
  std::string name;
  bool isFolder;
  // Comparing names alone is enough for sorting, because a folder cannot hold two entries of the
  // same name.
  bool operator<(Entry const& o) const { return name < o.name; }
  bool operator==(Entry const& o) const { return name == o.name && isFolder == o.isFolder; }
};

// Runs one complete walk and returns the entries sorted, as a folder's own order is unspecified.
// The "*.xml" pattern is deliberate: the callers expect names such as "song.mp3" back, so the
// pattern must not filter. When findFirst fails the handle is null, which findClose has to accept.
std::vector<Entry> listAll(std::string const& folder) {
  std::vector<Entry> entries;
  void* handle = nullptr;
  QVString name;
  bool isFolder = false;
  for (bool more = findFirst(q(folder), "*.xml", &handle, &name, &isFolder); more;
       more = findNext(handle, &name, &isFolder))
    entries.push_back({name.toStdString(), isFolder});
  findClose(handle);
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace

// The ending is compared with the last characters of the path, and no dot is needed: "mp3" matches
// "Song.MP3" and also the bare name "mp3". An ending longer than the path fails, as "p3" against
// "mp3" shows. An empty ending matches, while a null on either side does not.
TEST(FileHasExtensionTest, ComparesTheEndingBytewiseWithoutCase) {
  struct Case {
    char const* path;
    char const* ending;
    bool expected;
  } const cases[] = {
      {"/a/b/Song.MP3", ".mp3", true}, {"/a/b/Song.MP3", "mp3", true},  {"/a/b/Song.MP3", "p3x", false},
      {"/a/b/Song.MP3", "", true},     {"/a/b/Song.MP3", nullptr, false}, {nullptr, "mp3", false},
      {"p3", "mp3", false},            {"image.GIF", "gif", true},      {"mp3", "MP3", true},
      {"SONG.AIF", "aif", true},       {"KARAOKE.ZIP", ".zip", true},
  };
  // The same answers under a Turkish locale, where the C library's case rules tell 'I' from 'i'.
  TurkishLocale turkish;
  for (Case const& c : cases)
    EXPECT_EQ(FileHasExtension(c.path, c.ending), c.expected)
        << (c.path ? c.path : "(null)") << " / " << (c.ending ? c.ending : "(null)");
}

TEST(FileExistsTest, TellsFilesFoldersAndMissingPathsApart) {
  TempDir dir;
  std::string file = dir.file("Çà va.txt");
  writeFileText(file, "x");
  std::string folder = dir.file("sub");
  fs::create_directory(folder);

  EXPECT_TRUE(FileExists(q(file)));
  EXPECT_TRUE(FileExists(q(folder)));
  EXPECT_FALSE(FileExists(q(dir.file("missing"))));
  EXPECT_FALSE(FileExists(QVString()));

  EXPECT_TRUE(FileExists(file.c_str()));
  EXPECT_FALSE(FileExists(dir.file("missing").c_str()));
  EXPECT_FALSE(FileExists(static_cast<char const*>(nullptr)));

  EXPECT_TRUE(DirExists(q(folder)));
  EXPECT_FALSE(DirExists(q(file)));
  EXPECT_FALSE(DirExists(q(dir.file("missing"))));
}

// The two overloads answer different questions. With mode 0 the char const* form says false
// because it asks for read access, while the QVString form says true because the file is there.
// Root passes permission checks, so the test would mean nothing there.
TEST(FileExistsTest, UnreadableFileFailsTheReadTestOnly) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  std::string file = dir.file("locked");
  writeFileText(file, "x");
  chmod(file.c_str(), 0);
  EXPECT_FALSE(FileExists(file.c_str()));
  EXPECT_TRUE(FileExists(q(file)));
}

// Links are followed to what they name; a FIFO is told apart without being opened.
TEST(IsRegularFileTest, OnlyPlainFilesAndLinksToThemCount) {
  TempDir dir;
  writeFileText(dir.file("song.mp3"), "x");
  fs::create_directory(dir.path() / "folder.mp3");
  ASSERT_EQ(::mkfifo(dir.file("pipe.mp3").c_str(), 0600), 0);
  fs::create_symlink(dir.file("song.mp3"), dir.path() / "link.mp3");
  // The link leads to a character device, so following it must still end in a refusal.
  fs::create_symlink("/dev/zero", dir.path() / "zero.mp3");
  fs::create_symlink(dir.file("missing"), dir.path() / "dangling.mp3");
  struct Case {
    char const* name;
    bool regular;
  };
  for (Case c : {Case{"song.mp3", true}, Case{"link.mp3", true}, Case{"folder.mp3", false}, Case{"pipe.mp3", false},
                 Case{"zero.mp3", false}, Case{"dangling.mp3", false}, Case{"missing", false}}) {
    EXPECT_EQ(IsRegularFile(dir.file(c.name).c_str()), c.regular) << c.name;
  }
  EXPECT_FALSE(IsRegularFile(nullptr));
  EXPECT_FALSE(IsRegularFile(""));
}

TEST(OpenFileFromQVStringTest, OpensUtf8PathsAndRefusesWhatCannotBeOpened) {
  TempDir dir;
  std::string path = dir.file("Übung ♫.bin");
  FILE* out = OpenFileFromQVString(q(path), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("abc", out);
  std::fclose(out);
  EXPECT_EQ(readFileText(path), "abc");

  FILE* in = OpenFileFromQVString(q(path), "rb");
  ASSERT_NE(in, nullptr);
  std::fclose(in);

  EXPECT_EQ(OpenFileFromQVString(q(dir.file("missing")), "rb"), nullptr);
  // Mode "wb" creates a missing file but not the folders above it, so the open fails.
  EXPECT_EQ(OpenFileFromQVString(q(dir.file("no/such/folder/x")), "wb"), nullptr);
  EXPECT_EQ(OpenFileFromQVString(q(path), ""), nullptr);
  // Longer than any path the C library is handed: refused, not cut to another path.
  EXPECT_EQ(OpenFileFromQVString(q(dir.path().string() + "/" + std::string(4090, 'a')), "wb"), nullptr);
}

TEST(FileDeleteTest, RemovesFilesOnly) {
  TempDir dir;
  std::string file = dir.file("a");
  writeFileText(file, "x");
  EXPECT_TRUE(FileDelete(q(file)));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(FileDelete(q(file)));
}

TEST(DirCreateTest, CreatesOneLevelWithMode0755) {
  TempDir dir;
  // The umask belongs to the whole process and is taken off the mode of a new folder. 022 removes
  // no bit of 0755, whereas a stricter one such as 077 would leave 0700 and spoil the comparison.
  // The old mask is put back at the end.
  mode_t old = umask(022);
  std::string folder = dir.file("new");
  EXPECT_TRUE(DirCreate(q(folder)));
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_FALSE(DirCreate(q(folder)));                       // exists already
  EXPECT_FALSE(DirCreate(q(dir.file("missing/child"))));    // parent missing
  EXPECT_FALSE(fs::exists(dir.file("missing")));
  umask(old);
}

TEST(FindFirstTest, ListsEveryEntryOnceWithItsFolderFlag) {
  TempDir dir;
  writeFileText(dir.file("song.mp3"), "x");
  writeFileText(dir.file(".hidden"), "x");
  fs::create_directory(dir.file("Sub"));
  // A link to a folder must carry the folder flag, so the flag has to come from the link's target
  // and not from the link itself.
  fs::create_directory_symlink(dir.file("Sub"), dir.file("link-to-sub"));

  std::vector<Entry> expected = {{".hidden", false}, {"Sub", true}, {"link-to-sub", true}, {"song.mp3", false}};
  EXPECT_EQ(listAll(dir.path().string()), expected);
  // The trailing slash must change neither the names nor the flags.
  EXPECT_EQ(listAll(dir.path().string() + "/"), expected);
  EXPECT_TRUE(findDirHasSubdirs(q(dir.path().string())));
  EXPECT_TRUE(findDirHasFiles(q(dir.path().string())));
}

TEST(FindFirstTest, EmptyMissingOrNoHandleGivesFalseAndNoHandle) {
  TempDir dir;
  // A made-up non-null handle shows that findFirst clears it on failure. If it stayed as it was, a
  // caller passing it on to findClose would hand over a wild pointer.
  void* handle = reinterpret_cast<void*>(0x1);
  QVString name("unchanged");
  EXPECT_FALSE(findFirst(q(dir.path().string()), "*", &handle, &name, nullptr));
  EXPECT_EQ(handle, nullptr);
  handle = reinterpret_cast<void*>(0x1);
  EXPECT_FALSE(findFirst(q(dir.file("missing")), "*", &handle, nullptr, nullptr));
  EXPECT_EQ(handle, nullptr);

  writeFileText(dir.file("a"), "x");
  // The folder now has an entry, so this failure comes from the missing handle address alone:
  // without it the caller could neither continue nor close the walk.
  EXPECT_FALSE(findFirst(q(dir.path().string()), "*", nullptr, nullptr, nullptr));
  EXPECT_FALSE(findNext(nullptr, &name, nullptr));
  findClose(nullptr);

  // Both outputs may be null; the walk still advances.
  ASSERT_TRUE(findFirst(q(dir.path().string()), "*", &handle, nullptr, nullptr));
  EXPECT_FALSE(findNext(handle, nullptr, nullptr));
  findClose(handle);
}

TEST(FindFirstTest, EntriesCreatedDuringTheWalkAreNotListed) {
  TempDir dir;
  writeFileText(dir.file("a"), "x");
  void* handle = nullptr;
  ASSERT_TRUE(findFirst(q(dir.path().string()), "*", &handle, nullptr, nullptr));
  // The walk must keep to the entries present when findFirst ran. With fifty late files, a walk
  // that still read the live folder would be likely to meet at least one of them.
  for (int i = 0; i < 50; ++i) writeFileText(dir.file("late" + std::to_string(i)), "x");
  EXPECT_FALSE(findNext(handle, nullptr, nullptr));
  findClose(handle);
}

TEST(FindDirHasFilesTest, IgnoresFoldersAndDsStore) {
  TempDir dir;
  std::string root = dir.path().string();
  EXPECT_FALSE(findDirHasFiles(q(root)));
  EXPECT_FALSE(findDirHasSubdirs(q(root)));
  fs::create_directory(dir.file("only-folder"));
  writeFileText(dir.file(".DS_Store"), "x");
  EXPECT_FALSE(findDirHasFiles(q(root)));
  EXPECT_TRUE(findDirHasSubdirs(q(root)));
  writeFileText(dir.file(".ds_store"), "x");  // another name on a case-sensitive file system
  EXPECT_TRUE(findDirHasFiles(q(root)));
  EXPECT_FALSE(findDirHasFiles(q(dir.file("missing"))));
}

// Builds a source three folders deep with a file at each level and a hidden one at the top, so a
// copy that stops early or skips dot files is noticed. The destination "to" is not created here;
// tests that need it to exist make it themselves.
class CopyDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.file("from/sub/deeper"));
    writeFileText(dir.file("from/top.txt"), "top");
    writeFileText(dir.file("from/.hidden"), "hidden");
    writeFileText(dir.file("from/sub/inner.txt"), "inner");
    writeFileText(dir.file("from/sub/deeper/leaf.txt"), "leaf");
  }
  QVString from() const { return q(dir.file("from")); }
  QVString to() const { return q(dir.file("to")); }
  TempDir dir;
};

TEST_F(CopyDirTest, NonRecursiveCopiesTheFilesOnly) {
  EXPECT_TRUE(CopyDir(from(), to(), 0));
  EXPECT_EQ(readFileText(dir.file("to/top.txt")), "top");
  EXPECT_EQ(readFileText(dir.file("to/.hidden")), "hidden");
  EXPECT_FALSE(fs::exists(dir.file("to/sub")));
}

TEST_F(CopyDirTest, RecursiveCopiesTheTreeAndReplacesExistingFiles) {
  fs::create_directory(dir.file("to"));
  // The old text has 14 characters and the new one 3, so a copy that did not truncate the file
  // would leave the old tail behind "top".
  writeFileText(dir.file("to/top.txt"), "old and longer");
  writeFileText(dir.file("to/kept.txt"), "kept");
  EXPECT_TRUE(CopyDir(q(dir.file("from/")), q(dir.file("to/")), 1));
  EXPECT_EQ(readFileText(dir.file("to/top.txt")), "top");
  EXPECT_EQ(readFileText(dir.file("to/kept.txt")), "kept");
  EXPECT_EQ(readFileText(dir.file("to/sub/inner.txt")), "inner");
  EXPECT_EQ(readFileText(dir.file("to/sub/deeper/leaf.txt")), "leaf");
}

TEST_F(CopyDirTest, MissingSourceOrMissingParentOfDestinationFails) {
  // A missing source must be noticed before the destination is made, as the next check finds no
  // "to" folder.
  EXPECT_FALSE(CopyDir(q(dir.file("missing")), to(), 1));
  EXPECT_FALSE(fs::exists(dir.file("to")));
  EXPECT_FALSE(CopyDir(q(dir.file("from/top.txt")), to(), 1));  // a file is not a folder
  // The destination's parent is not created, so no file can be copied: reported, not hidden.
  EXPECT_FALSE(CopyDir(from(), q(dir.file("no/such/to")), 0));
}

TEST_F(CopyDirTest, AFailedCopyIsLoggedAndReportedWhileTheRestIsCopied) {
  // A folder standing where a file must go cannot be replaced by the copy.
  fs::create_directories(dir.file("to/sub/inner.txt"));
  std::string log = dir.file("log.txt");
  QVLogging::getInstance()->openLogFile(log.c_str());
  bool ok = CopyDir(from(), to(), 1);
  // The log is closed before it is read, so that the messages have reached the file and the shared
  // logger no longer holds a file that goes away with the temporary folder.
  QVLogging::getInstance()->closeLogFile();
  EXPECT_FALSE(ok);
  EXPECT_EQ(readFileText(dir.file("to/top.txt")), "top");
  // This leaf lies below the folder where the copy failed, so the failure must not cut short that
  // branch either.
  EXPECT_EQ(readFileText(dir.file("to/sub/deeper/leaf.txt")), "leaf");
  EXPECT_NE(readFileText(log).find("sub/inner.txt"), std::string::npos);
}

TEST_F(CopyDirTest, SymbolicLinksToFoldersAreNotDescended) {
  // A link back to its own folder would otherwise be copied until the stack runs out.
  fs::create_directory_symlink(dir.file("from"), dir.file("from/sub/loop"));
  fs::create_symlink(dir.file("from/top.txt"), dir.file("from/file-link"));
  EXPECT_TRUE(CopyDir(from(), to(), 1));
  // symlink_status looks at the link itself. A plain exists would follow it and report a dangling
  // link as absent, hiding a link that had been copied.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("to/sub/loop"))));
  EXPECT_EQ(readFileText(dir.file("to/sub/inner.txt")), "inner");
  // A link to a file is copied as the file it points to.
  EXPECT_FALSE(fs::is_symlink(dir.file("to/file-link")));
  EXPECT_EQ(readFileText(dir.file("to/file-link")), "top");
}

TEST_F(CopyDirTest, DestinationInsideTheSourceIsRefused) {
  // Copying a tree into its own subfolder would keep finding the files it had just written. The
  // refusal must come before anything is created, which the next line checks.
  EXPECT_FALSE(CopyDir(from(), q(dir.file("from/sub/copy")), 1));
  EXPECT_FALSE(fs::exists(dir.file("from/sub/copy")));
  EXPECT_FALSE(CopyDir(from(), from(), 1));
  // Without recursion nothing can loop, and a sibling with a common prefix is not inside.
  EXPECT_TRUE(CopyDir(from(), q(dir.file("from-copy")), 1));
  EXPECT_EQ(readFileText(dir.file("from-copy/sub/inner.txt")), "inner");
}
