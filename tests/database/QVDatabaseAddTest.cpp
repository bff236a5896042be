#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/QVThread.h"
#include "common/UserNotices.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "tags/QVTag.h"
#include "tests/database/LibraryTestSupport.h"
#include "tests/support/DeclaredWav.h"
#include "tests/support/FifoWriterGuard.h"
#include "tests/support/TempDir.h"

using namespace librarytest;
namespace fs = std::filesystem;

namespace {

void makeZip(std::string const& path, std::vector<std::string> const& names) {
  zipFile zf = zipOpen64(path.c_str(), 0);
  ASSERT_NE(zf, nullptr);
  for (std::string const& name : names) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zf, "data", 4), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// Files the tag reader opens without finding tags: the title comes from the file name.
void touch(fs::path const& path) {
  fs::create_directories(path.parent_path());
  writeFileText(path.string(), "not really audio");
}

std::atomic<int> changes{0};
void countChange(QVList*) { ++changes; }

bool waitFor(std::function<bool()> const& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    QVThread::sleep_ms(10);
  }
  return done();
}

// A change callback that keeps the worker inside it until released: requests queued meanwhile
// stay queued.
std::atomic<bool> workerHeld{false};
std::atomic<bool> releaseWorker{false};
void holdWorker(QVList*) {
  workerHeld = true;
  while (!releaseWorker) QVThread::sleep_ms(1);
}

class QVDatabaseAddTest : public ::testing::Test {
 protected:
  void SetUp() override {
    changes = 0;
    target = makeList("target");
    target->listChangedCallback = &countChange;
  }
  // Each add request ends with a call on its list: the worker must be done before the lists go.
  void TearDown() override { db.stopAsyncOps(); }

  std::string pathOfRow(int index) {
    TQVListTrack r;
    TQVDatabaseTrack record;
    if (!target->getRowData(index, &r) || !db.getTrackIdData(r.id, &record)) return "";
    return fs::path(record.tag(TagFieldTypes::fnam).toStdString()).lexically_relative(dir.path()).string();
  }
  std::vector<std::string> rowPaths() {
    std::vector<std::string> out;
    for (int i = 0; i < target->getCount(); ++i) out.push_back(pathOfRow(i));
    return out;
  }

  TempDir dir;
  QVDatabase db;
  ListPtr target;
};

TEST_F(QVDatabaseAddTest, AcceptedFileNames) {
  touch(dir.path() / "song.mp3");
  touch(dir.path() / "LOUD.MP3");
  touch(dir.path() / ".hidden.mp3");
  touch(dir.path() / "notes.ogg.txt");
  touch(dir.path() / "clip.mkv");
  touch(dir.path() / "dotted.folder" / "noext");
  makeZip(dir.file("karaoke.zip"), {"song.mp3", "song.cdg"});
  makeZip(dir.file("plain.zip"), {"song.mp3", "readme.txt"});
  struct Case {
    std::string path;
    int checkExists;
    bool accepted;
  } const cases[] = {
      {dir.file("song.mp3"), 1, true},
      {dir.file("LOUD.MP3"), 1, true},
      {dir.file("clip.mkv"), 1, true},
      {dir.file(".hidden.mp3"), 0, false},
      {dir.file("notes.ogg.txt"), 0, false},
      {dir.file("dotted.folder/noext"), 0, false},
      {dir.file("missing.mp3"), 1, false},
      {dir.file("missing.mp3"), 0, true},
      {"/cd/Track 01.cda$", 1, true},
      {"/net/song.aiff$", 1, true},
      {"/net/song.mp3$", 1, false},
      {dir.file("karaoke.zip"), 1, true},
      {dir.file("plain.zip"), 1, false},
      {dir.file("missing.zip"), 0, false},
      {"", 0, false},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(QVDatabase::isFileAccepted(QVString::fromUtf8(c.path), c.checkExists), c.accepted)
        << c.path << " checkExists=" << c.checkExists;
  }
}

// Linux names are bytes: a Latin-1 folder and file name (not UTF-8) are listed, stored, saved
// and loaded again under the very bytes they have on disk, and shown with a replacement
// character. That the decoders play such a name is the codecs' tests' to ask.
TEST_F(QVDatabaseAddTest, ANameThatIsNotUtf8IsAddedSavedAndReloaded) {
  std::string const folder = dir.file("caf\xE9");
  std::string const file = folder + "/M\xFCller - S\xF6ng.wav";
  fs::create_directory(folder);
  writeDeclaredWav(file, 44100);
  ListPtr kept(QVList::create("kept", true, 0, 0));
  db.addFolder(QVString::fromUtf8(dir.path().string()), kept.get(), true);
  ASSERT_TRUE(waitFor([&kept] { return kept->getCount() == 1; }));
  TQVListTrack r;
  ASSERT_TRUE(kept->getRowData(0, &r));
  TQVDatabaseTrack record;
  ASSERT_TRUE(db.getTrackIdData(r.id, &record));
  QVString const stored = record.tag(TagFieldTypes::fnam);
  EXPECT_EQ(stored.toStdString(), file);
  EXPECT_EQ(record.tag(TagFieldTypes::titl).toDisplayText(), "S\uFFFDng");
  EXPECT_EQ(record.duration_ms, 1000);

  std::string const saved = dir.file("database.xml");
  ASSERT_TRUE(db.save(QVString::fromUtf8(saved), true));
  std::string const text = readFileText(saved);
  EXPECT_EQ(QVString::fromUtf8(text).hasEscapedBytes(), false) << "the file stays valid UTF-8";
  db.stopAsyncOps();  // the add request's last call on `kept` is over
  kept.reset();

  QVDatabase reloaded;
  struct Lists {
    static QVList* create(QVString const& name, int type, int subtype, void* self) {
      auto* lists = static_cast<std::vector<ListPtr>*>(self);
      lists->emplace_back(QVList::create(name, false, type, subtype));
      return lists->back().get();
    }
  };
  std::vector<ListPtr> lists;
  ASSERT_TRUE(reloaded.load(QVString::fromUtf8(saved), &Lists::create, &lists));
  TQVDatabaseTrack found;
  ASSERT_TRUE(reloaded.getTrackIdOnlyIfFound(-1, stored, &found));
  EXPECT_EQ(found.tag(TagFieldTypes::fnam).toStdString(), file);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(ids(*lists[0]), std::vector<int>{found.id});
  // Written as a file URL that keeps the bytes (and only those) escaped, again on the next save.
  std::string const url = "fnam=\"file://" + dir.file("caf%E9/M%FCller%20-%20S%F6ng.wav") + "\"";
  EXPECT_NE(text.find(url), std::string::npos) << text;
  ASSERT_TRUE(reloaded.save(QVString::fromUtf8(dir.file("again.xml")), false));
  EXPECT_NE(readFileText(dir.file("again.xml")).find(url), std::string::npos);
}

// What a header declares is taken as it is, but no count computed from it may overflow: the
// bit rate, the length in milliseconds and the frame count are clamped. (That the decoders
// refuse such a source is the codecs' tests' to ask.)
TEST_F(QVDatabaseAddTest, AbsurdHeaderNumbersNeverOverflow) {
  struct Case {
    uint32_t channels, rate, bits;
  } const cases[] = {
      {65535, 4294967295u, 32}, {65535, 192000, 16}, {2, 4294967295u, 16}, {1, 1, 8}, {2, 7999, 16},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.rate) + " Hz");
    std::string const path = dir.file("absurd.wav");
    writeDeclaredWav(path, 4410, c.channels, c.rate, c.bits);
    TQVDatabaseTrack record;
    QVTag tag;
    if (QVDatabase::fillTrackDetails(QVString::fromUtf8(path), &record, &tag)) {
      EXPECT_GE(record.bitRate, -1);
      EXPECT_GE(record.duration_ms, -1);
    }
  }
}

TEST_F(QVDatabaseAddTest, AddFileNowStoresOnceAndAppendsARowPerCall) {
  touch(dir.path() / "Artist - Song.mp3");
  QVString path = QVString::fromUtf8(dir.file("Artist - Song.mp3"));
  int64_t before = static_cast<int64_t>(std::time(nullptr));
  db.addFileNow(path, target.get());
  ASSERT_EQ(target->getCount(), 1);
  EXPECT_EQ(changes, 1);
  TQVListTrack r;
  ASSERT_TRUE(target->getRowData(0, &r));
  EXPECT_FALSE(r.ins);
  EXPECT_EQ(r.added, -1);
  TQVDatabaseTrack record;
  ASSERT_TRUE(db.getTrackIdData(r.id, &record));
  EXPECT_EQ(record.tag(TagFieldTypes::fnam), path);
  EXPECT_EQ(record.tag(TagFieldTypes::arti).toStdString(), "Artist");
  EXPECT_EQ(record.tag(TagFieldTypes::titl).toStdString(), "Song");
  EXPECT_EQ(record.mediatype, 0);
  EXPECT_EQ(record.gnr1, -1);
  EXPECT_GE(record.dtAdded, before);

  db.addFileNow(path, target.get());  // known: no second record, a second row
  db.addFileNow(path, nullptr);
  EXPECT_EQ(db.getTrackCount(), 1);
  EXPECT_EQ(ids(*target), std::vector<int>({r.id, r.id}));
  EXPECT_EQ(changes, 2);

  // A missing file is refused before anything is read.
  db.addFileNow(QVString::fromUtf8(dir.file("missing.mp3")), target.get());
  EXPECT_EQ(db.getTrackCount(), 1);
  EXPECT_EQ(target->getCount(), 2);
  EXPECT_EQ(changes, 2);
}

// A file of a type the tag reader knows that holds no audio it can read is listed (the user
// sees what the folder held) but marked unreadable; a type only the decoders know is not judged.
TEST_F(QVDatabaseAddTest, AFileWithNoReadableAudioIsAddedMarkedUnreadable) {
  struct Case {
    char const* name;
    bool music;
    bool unreadable;
  } const cases[] = {{"noise.mp3", false, true}, {"noise.flac", false, true}, {"song.wav", true, false},
                     {"clip.mkv", false, false}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const path = dir.file(c.name);
    if (c.music) {
      writeDeclaredWav(path, 44100);
    } else {
      touch(path);
    }
    db.addFileNow(QVString::fromUtf8(path), nullptr);
    TQVDatabaseTrack record;
    ASSERT_TRUE(db.getTrackIdOnlyIfFound(-1, QVString::fromUtf8(path), &record));
    EXPECT_EQ(record.unreadable, c.unreadable);
  }
}

TEST_F(QVDatabaseAddTest, WorkerDropsAMissingFileButStillReportsTheRequest) {
  touch(dir.path() / "here.mp3");
  db.addFile(QVString::fromUtf8(dir.file("missing.mp3")), target.get());
  db.addFile(QVString::fromUtf8(dir.file("here.mp3")), target.get());
  db.addFile(QVString::fromUtf8(dir.file("notes.txt")), target.get());
  ASSERT_TRUE(waitFor([] { return changes == 3; }));
  EXPECT_EQ(rowPaths(), std::vector<std::string>({"here.mp3"}));
  EXPECT_EQ(db.getTrackCount(), 1);
}

TEST_F(QVDatabaseAddTest, FoldersAddSubFoldersFirstAndReportOncePerRequest) {
  for (char const* file : {"A/a.mp3", "B/b.mp3", "B/deeper/d.mp3", "x.mp3", "y.mp3", ".hidden.mp3", "notes.txt"}) {
    touch(dir.path() / file);
  }
  QVString root = QVString::fromUtf8(dir.path().string());
  db.addFolder(root, target.get(), true);
  ASSERT_TRUE(waitFor([] { return changes == 1; }));
  std::vector<std::string> paths = rowPaths();
  ASSERT_EQ(paths.size(), 5u);
  std::vector<std::string> sub(paths.begin(), paths.begin() + 3);
  std::vector<std::string> own(paths.begin() + 3, paths.end());
  std::sort(sub.begin(), sub.end());
  std::sort(own.begin(), own.end());
  EXPECT_EQ(sub, (std::vector<std::string>{"A/a.mp3", "B/b.mp3", "B/deeper/d.mp3"}));
  EXPECT_EQ(own, (std::vector<std::string>{"x.mp3", "y.mp3"}));
  auto at = [&paths](char const* p) { return std::find(paths.begin(), paths.end(), p) - paths.begin(); };
  EXPECT_LT(at("B/deeper/d.mp3"), at("B/b.mp3"));  // depth first
  EXPECT_EQ(changes, 1);

  // The same folder again stores nothing new but appends its rows again; without
  // sub-folders only the folder's own files.
  db.addFolder(root, target.get(), true);
  db.addFolder(root, target.get(), false);
  ASSERT_TRUE(waitFor([] { return changes == 3; }));
  EXPECT_EQ(db.getTrackCount(), 5);
  paths = rowPaths();
  ASSERT_EQ(paths.size(), 12u);
  std::vector<std::string> flat(paths.end() - 2, paths.end());
  std::sort(flat.begin(), flat.end());
  EXPECT_EQ(flat, (std::vector<std::string>{"x.mp3", "y.mp3"}));
}

TEST_F(QVDatabaseAddTest, LinkedFolderLoopsEnd) {
  touch(dir.path() / "music" / "sub" / "s.mp3");
  touch(dir.path() / "music" / "m.mp3");
  fs::create_directory_symlink(dir.path() / "music", dir.path() / "music" / "sub" / "back-to-top");
  fs::create_directory_symlink(dir.path() / "music" / "sub", dir.path() / "music" / "sub-again");
  db.addFolder(QVString::fromUtf8((dir.path() / "music").string()), target.get(), true);
  ASSERT_TRUE(waitFor([] { return changes == 1; }));
  std::vector<std::string> paths = rowPaths();
  std::sort(paths.begin(), paths.end());
  ASSERT_EQ(paths.size(), 2u);  // each folder entered once, whichever name reached it first
  EXPECT_EQ(paths[0], "music/m.mp3");
  EXPECT_NE(paths[1].find("s.mp3"), std::string::npos);
}

TEST_F(QVDatabaseAddTest, AddingOnePathFromTwoThreadsKeepsOneRecord) {
  constexpr int kFiles = 200;
  std::vector<QVString> paths;
  for (int i = 0; i < kFiles; ++i) {
    touch(dir.path() / ("t" + std::to_string(i) + ".mp3"));
    paths.push_back(QVString::fromUtf8(dir.file("t" + std::to_string(i) + ".mp3")));
  }
  ListPtr now = makeList("now");
  // The worker and this thread go through the same files in the same order at the same
  // time, each reading tags of a path the other may be storing.
  for (QVString const& p : paths) db.addFile(p, target.get());
  fs::create_directory(dir.path() / "empty");
  db.addFolder(QVString::fromUtf8(dir.file("empty")), nullptr, false);  // wakes the worker
  for (QVString const& p : paths) db.addFileNow(p, now.get());
  ASSERT_TRUE(waitFor([] { return changes == kFiles; }));
  EXPECT_EQ(db.getTrackCount(), kFiles);
  // Every row of both lists names the one record of its path.
  std::vector<int> worker = ids(*target);
  std::vector<int> caller = ids(*now);
  ASSERT_EQ(worker.size(), static_cast<size_t>(kFiles));
  EXPECT_EQ(worker, caller);
  for (int i = 0; i < kFiles; ++i) {
    TQVDatabaseTrack found;
    ASSERT_TRUE(db.getTrackIdOnlyIfFound(-1, paths[i], &found));
    EXPECT_EQ(found.id, worker[i]);
  }
}

// A list removed and deleted while adds for it are queued gets nothing more: the worker goes
// on with the other lists' requests and never writes into the freed list (nor into a new list
// that took its place in memory).
TEST_F(QVDatabaseAddTest, AListRemovedWithAddsQueuedIsNeverTouchedAgain) {
  for (int i = 0; i < 20; ++i) touch(dir.path() / "queued" / ("q" + std::to_string(i) + ".mp3"));
  touch(dir.path() / "last.mp3");
  fs::create_directory(dir.path() / "empty");
  QVString const empty = QVString::fromUtf8(dir.file("empty"));
  workerHeld = false;
  releaseWorker = false;
  ListPtr blocker = makeList("blocker");
  blocker->listChangedCallback = &holdWorker;
  struct Release {  // before the blocker goes, whatever happens
    ~Release() { releaseWorker = true; }
  } release;
  db.addFolder(empty, blocker.get(), false);
  ASSERT_TRUE(waitFor([] { return workerHeld.load(); }));

  QVList* doomed = QVList::create("doomed", false, 0, 0);
  for (int i = 0; i < 20; ++i) {
    db.addFile(QVString::fromUtf8(dir.file("queued/q" + std::to_string(i) + ".mp3")), doomed);
  }
  db.addFolder(QVString::fromUtf8(dir.file("queued")), doomed, true);
  ASSERT_TRUE(QVList::removeList(doomed));
  delete doomed;
  ListPtr after = makeList("after");
  db.addFile(QVString::fromUtf8(dir.file("last.mp3")), target.get());
  db.addFolder(empty, target.get(), false);
  releaseWorker = true;

  ASSERT_TRUE(waitFor([] { return changes == 2; }));
  EXPECT_EQ(after->getCount(), 0);
  EXPECT_EQ(rowPaths(), std::vector<std::string>({"last.mp3"}));
}

// A FIFO and a link to /dev/zero named like music in a folder being added: neither is opened
// (the first would hold the worker until a writer came, the second be read without end), every
// real file of the folder is still added, and the user is told in one notice how many of the
// folder's files (a sub-folder's included) were left out. A pipe not named like music is no
// file the user meant to add.
TEST_F(QVDatabaseAddTest, AFifoOrADeviceNamedLikeMusicNeverHoldsTheWorker) {
  fs::path const folder = dir.path() / "odd";
  fs::create_directories(folder / "inner");
  ASSERT_EQ(::mkfifo((folder / "a pipe.mp3").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((folder / "inner" / "another pipe.flac").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((folder / "notes.txt").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder / "endless.mp3");
  touch(folder / "real.mp3");
  writeDeclaredWav((folder / "tone.wav").string(), 4410);
  FifoWriterGuard writer(folder / "a pipe.mp3");  // should the worker wait on it after all
  FifoWriterGuard innerWriter(folder / "inner" / "another pipe.flac");
  takeUserNotices();

  db.addFolder(QVString::fromUtf8(folder.string()), target.get(), true);
  ASSERT_TRUE(waitFor([] { return changes == 1; })) << "the worker is held";
  EXPECT_FALSE(writer.released()) << "the worker waited on the FIFO";
  std::vector<std::string> paths = rowPaths();
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"odd/real.mp3", "odd/tone.wav"}));
  EXPECT_EQ(db.getTrackCount(), 2);
  std::vector<std::string> const notices = takeUserNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].rfind("3 files in '" + folder.string() + "' and its folders were not added", 0), 0u)
      << notices[0];

  // Asked for one by one, at once, they are refused the same way.
  for (char const* name : {"a pipe.mp3", "endless.mp3"}) {
    QVTag tag;
    EXPECT_FALSE(tag.open(QVString::fromUtf8((folder / name).string()))) << name;
  }
}

}  // namespace

// A WAV file's texts reach the library from its RIFF INFO list (as most programs write them),
// from an ID3 chunk, and, with both, from the ID3 chunk field by field, the INFO list filling
// what it lacks.
TEST_F(QVDatabaseAddTest, AWavsInfoListAndId3ChunkGiveItsArtistTitleAlbumAndGenre) {
  WavTexts const info{"Info Artist", "Info Title", "Info Album", "Deep House"};
  WavTexts const id3{"Id3 Artist", "Id3 Title", "Id3 Album", "Techno"};
  struct Case {
    char const* name;
    std::string before, after;
    WavTexts expected;
  };
  Case const cases[] = {
      {"info list.wav", infoListChunk(info), "", info},
      {"id3 chunk.wav", "", id3Chunk(id3), id3},
      {"both.wav", infoListChunk(info), id3Chunk({"Id3 Artist", "Id3 Title", "", ""}),
       {"Id3 Artist", "Id3 Title", "Info Album", "Deep House"}},
  };
  for (Case const& c : cases) {
    writeWavWithChunks(dir.file(c.name), c.before, c.after);
    db.addFileNow(QVString::fromUtf8(dir.file(c.name)), target.get());
  }
  ASSERT_EQ(target->getCount(), 3);
  for (int row = 0; row < 3; ++row) {
    Case const& c = cases[row];
    TQVListTrack r;
    TQVDatabaseTrack record;
    ASSERT_TRUE(target->getRowData(row, &r) && db.getTrackIdData(r.id, &record)) << c.name;
    EXPECT_EQ(record.tag(TagFieldTypes::arti).toStdString(), c.expected.artist) << c.name;
    EXPECT_EQ(record.tag(TagFieldTypes::titl).toStdString(), c.expected.title) << c.name;
    EXPECT_EQ(record.tag(TagFieldTypes::albm).toStdString(), c.expected.album) << c.name;
    EXPECT_EQ(record.tag(TagFieldTypes::genr).toStdString(), c.expected.genre) << c.name;
    EXPECT_EQ(record.tag(TagFieldTypes::time).toStdString(), "00:00") << c.name << " is read as audio";
  }
}
