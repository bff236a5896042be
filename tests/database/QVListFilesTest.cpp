/*
 * Imports playlist files into a list, or exports a list to one, and compares the resulting rows or
 * file text with what was expected. Each test writes its own tracks and playlists into a temporary
 * folder, which also holds the log that failure messages are read back from. An import's change
 * notices arrive through a callback that bumps a shared atomic counter, so the import tests wait
 * for that counter to reach the expected number before reading rows. The counter outlives a single
 * test and therefore goes back to zero during setup.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "tests/database/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

using namespace librarytest;

namespace {

std::atomic<int> requestsDone{0};
void countRequest(QVList*) { ++requestsDone; }

class QVListFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QVLogging::getInstance()->openLogFile(dir.file("log.txt").c_str()));
    // The counter is global, so it is cleared before the callback is attached; otherwise a notice
    // counted in the previous test would satisfy this test's wait too early.
    requestsDone = 0;
    list = makeList("imported");
    list->listChangedCallback = &countRequest;
  }
  void TearDown() override { QVLogging::getInstance()->closeLogFile(); }
  std::string logged() { return readFileText(dir.file("log.txt")); }

  // A file the library accepts and the tag reader opens.
  std::string track(std::string const& name) {
    writeFileText(dir.file(name), "audio");
    return dir.file(name);
  }

  // Waits until the worker has handled this many requests for the list.
  bool waitForRequests(int count) {
    // Gives up after 500 sleeps of 10 ms, about five seconds. The final comparison is for
    // equality, so a count that overshoots also fails, but a notice arriving after the return goes
    // unseen; tests that care sleep a little longer and look again.
    for (int i = 0; i < 500 && requestsDone < count; ++i) QVThread::sleep_ms(10);
    return requestsDone == count;
  }

  std::vector<std::string> rowPaths() {
    std::vector<std::string> out;
    TQVListTrack r;
    TQVDatabaseTrack record;
    // There is no row count to consult: the loop ends at the first index for which the list
    // returns false.
    for (int i = 0; list->getRowDataFull(i, &r, &record); ++i) out.push_back(record.tag(TagFieldTypes::fnam).toStdString());
    return out;
  }

  TempDir dir;
  ListPtr list;
};

TEST_F(QVListFilesTest, M3uLines) {
  std::string a = track("a.mp3");
  std::string b = track("b b.flac");
  std::string c = track("c.ogg");
  // Paths ending in "$" name tracks that are not local files: stored without a file.
  std::string longPath = "/stream/" + std::string(3000, 'x') + ".aif$";
  // Mixes CRLF and LF endings, comment lines, a blank line and a bare "x"; none of the last three
  // may produce a row. The colon-separated Mac path is expected back as a path under /Volumes,
  // while the line starting with a slash keeps its colon.
  std::string content = "#EXTM3U\r\n"
                        "#EXTINF:123,Artist - Title\r\n" +
                        a + "\r\n" +
                        "x\n"
                        "\n" +
                        longPath + "\n" +
                        "Macintosh HD:Music:mac.aif$\n"
                        "/net/one:colon.aif$\n" +
                        b + "\n" + c;  // the last line has no line feed
  writeFileText(dir.file("list.M3U"), content);
  TQVDatabaseTrack old = makeTrack(track("old.mp3"));
  // This row is there before the import, which passes false and so must append after it rather
  // than replace it.
  list->addLine(row(QVDatabase::getInstance()->addOrUpdate(&old)), -1, false, true);

  ASSERT_TRUE(list->importList(QVString::fromUtf8(dir.file("list.M3U")), false));
  // Six notices for six imported tracks: a, the long path, the two colon paths, b and c. The row
  // added by hand is not counted.
  ASSERT_TRUE(waitForRequests(6));
  EXPECT_EQ(rowPaths(), (std::vector<std::string>{dir.file("old.mp3"), a, longPath,
                                                  "/Volumes/Macintosh HD/Music/mac.aif$", "/net/one:colon.aif$", b, c}));
  EXPECT_EQ(list->sortColumn.load(), TagFieldTypes::numb);
}

// Absolute lines are taken as they stand, colons and all; file URLs are decoded; other lines
// are relative to the playlist's folder.
TEST_F(QVListFilesTest, M3uAbsoluteUrlAndRelativeLines) {
  // The folders must exist before track() writes files into them.
  std::filesystem::create_directories(dir.path() / "music" / "lists" / "sub");
  std::string colons = track("music/Live: Part 2: Mix.mp3");
  std::string spaced = track("music/My Song.mp3");
  std::string above = track("music/x.mp3");
  std::string below = track("music/lists/sub/y.mp3");
  // A lone E9 byte is not valid UTF-8, so this checks that the byte decoded from %E9 in the URL
  // below reaches the stored path unchanged.
  std::string latin1 = track("music/caf\xE9.mp3");
  std::string content = colons + "\n" +
                        "file://" + dir.file("music/My%20Song.mp3") + "\n" +
                        "file://localhost" + dir.file("music/caf%E9.mp3") + "\n" +
                        "../x.mp3\r\n" +
                        "sub/y.mp3\n" +
                        "./sub/../../x.mp3\n";
  writeFileText(dir.file("music/lists/set.m3u"), content);
  ASSERT_TRUE(list->importList(QVString::fromUtf8(dir.file("music/lists/set.m3u")), false));
  ASSERT_TRUE(waitForRequests(6));
  // Paths are compared as text, so the dots must be resolved as well: from music/lists,
  // "./sub/../../x.mp3" goes into sub, back to lists, up to music, and ends as the same path as
  // "../x.mp3".
  EXPECT_EQ(rowPaths(), (std::vector<std::string>{colons, spaced, latin1, above, below, above}));
}

TEST_F(QVListFilesTest, VrlSongs) {
  std::string a = track("a.mp3");
  std::string b = track("b.wav");
  // The document's own declarations are not applied: a default path for songs that name
  // none stays unused.
  std::string content = "<?xml version=\"1.0\"?>\n"
                        "<!DOCTYPE list [<!ATTLIST song fnam CDATA \"" + track("default.mp3") + "\">]>\n"
                        "<list>\n"
                        "  <song fnam=\"" + a + "\" other=\"ignored\"/>\n"
                        "  <song/>\n"
                        "  <song fnam=\"\"/>\n"
                        "  <other fnam=\"" + track("not-a-song.mp3") + "\"/>\n"
                        "  <song fnam=\"" + b + "\"><child/></song>\n"
                        "</list>\n";
  writeFileText(dir.file("list.vrl"), content);
  // Passing true clears the list first, and that sends a notice even though the list is already
  // empty.
  ASSERT_TRUE(list->importList(QVString::fromUtf8(dir.file("list.vrl")), true));
  ASSERT_TRUE(waitForRequests(3));  // the clear's notice, then one per song with a path
  QVThread::sleep_ms(250);         // nothing else arrives
  EXPECT_EQ(rowPaths(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(requestsDone, 3);
}

TEST_F(QVListFilesTest, FailedImportsLeaveTheListAsItWas) {
  std::string a = track("a.mp3");
  writeFileText(dir.file("list.txt"), a + "\n");
  writeFileText(dir.file("broken.vrl"), "<list><song fnam=\"" + a + "\">");
  writeFileText(dir.file("wrong-root.vrl"), "<songs><song fnam=\"" + a + "\"/></songs>");
  // Every import below asks for the list to be cleared first, so these two rows survive only if a
  // failure is detected before the clearing.
  for (int id : {1, 2}) list->addLine(row(id), -1, false, true);
  struct Case {
    std::string path;
    char const* logLine;  // null: refused without a message
  } const cases[] = {
      {dir.file("missing.m3u"), "error: importList: file not found"},
      {dir.path().string(), "error: importList: file not found"},
      {dir.file("list.txt"), nullptr},
      {dir.file("broken.vrl"), "error: importList: XML not ok"},
      {dir.file("wrong-root.vrl"), "error: importList: XML not ok"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.path);
    // Empties the log so that a message left by an earlier case, several of which share the same
    // text, cannot satisfy this one.
    writeFileText(dir.file("log.txt"), "");
    EXPECT_FALSE(list->importList(QVString::fromUtf8(c.path), true));
    EXPECT_EQ(ids(*list), std::vector<int>({1, 2}));
    if (c.logLine) {
      EXPECT_NE(logged().find(c.logLine), std::string::npos);
    }
  }
  // Leaves time for a late notice to arrive, since a count of zero read at once would prove
  // little.
  QVThread::sleep_ms(250);
  EXPECT_EQ(requestsDone, 0);
}

TEST_F(QVListFilesTest, ExportWritesThePathOfEachVisibleStoredRow) {
  QVDatabase* db = QVDatabase::getInstance();
  TQVDatabaseTrack a = makeTrack("/music/a \xC3\xA9.mp3");
  TQVDatabaseTrack b = makeTrack("/music/b.mp3");
  // The media type only matters to the filter further down, which keeps this track and hides the
  // other.
  b.mediatype = 1;
  int idA = db->addOrUpdate(&a);
  int idB = db->addOrUpdate(&b);
  // The id 424242 has no stored track and must add no line to the file, while the repeated first
  // id must be written twice.
  for (int id : {idA, 424242, idB, idA}) list->addLine(row(id), -1, false, true);
  std::string path = dir.file("out.m3u");
  ASSERT_TRUE(list->exportList(QVString::fromUtf8(path)));
  EXPECT_EQ(readFileText(path), "/music/a \xC3\xA9.mp3\n/music/b.mp3\n/music/a \xC3\xA9.mp3\n");

  list->filter(nullptr, 1, 0, 0, 0, 0, "", "", false, -1, -1, false);
  ASSERT_TRUE(list->exportList(QVString::fromUtf8(path)));
  // The same path is written again with less text, so this also shows that the old content is
  // replaced and not left behind the new line.
  EXPECT_EQ(readFileText(path), "/music/b.mp3\n");

  ListPtr empty = makeList();
  ASSERT_TRUE(empty->exportList(QVString::fromUtf8(path)));
  EXPECT_EQ(readFileText(path), "");

  EXPECT_FALSE(list->exportList(QVString::fromUtf8(dir.file("no-such-folder/out.m3u"))));
  EXPECT_NE(logged().find("error: exportList: could not open file"), std::string::npos);
}

}  // namespace
