/*
 * Builds small zip archives with minizip and checks how the karaoke helpers unpack them: which
 * entries are wanted, under what names they are written, and what happens with damaged, oversized
 * or outward-pointing ones. Most tests go from makeZip through the extract wrapper, which gathers
 * the result, the written names, the graphics file's name and the printed messages, and then
 * compare these with what is on disk. The last tests cover the layer above, where an archive is
 * unpacked into a hidden folder of its own inside the samples folder and later removed through the
 * record filled by the extraction.
 */
#include "common/KaraokeZip.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/FifoWriterGuard.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The name is stored in the archive exactly as given, including slashes, backslashes and dots. For
// a symlink entry the data is the link's target path.
struct ZipEntry {
  std::string name;
  std::string data;
  bool symlink = false;
};

// 2019-05-04 13:14:16, even seconds as the zip time format keeps them.
constexpr tm_zip kEntryTime = {16, 14, 13, 4, 4, 2019};

// Returns void because the ASSERT macros leave the function they stand in with a plain return.
// Entries are written in the order given, which matters to tests about what happens after a bad
// entry.
void makeZip(std::string const& path, std::vector<ZipEntry> const& entries) {
  zipFile zf = zipOpen64(path.c_str(), 0);
  ASSERT_NE(zf, nullptr);
  for (ZipEntry const& e : entries) {
    zip_fileinfo info{};
    info.tmz_date = kEntryTime;
    uLong madeBy = 20;
    if (e.symlink) {
      // The high byte of "made by" names the system, 3 for Unix, and the low byte the zip version,
      // 20 for 2.0. Unix readers find the file mode in the upper 16 bits of the external
      // attributes, hence the shift; without the 3 the link bits would have no agreed meaning.
      madeBy = (3u << 8) | 20;  // made on Unix, so the mode bits below count
      info.external_fa = static_cast<uLong>(S_IFLNK | 0777) << 16;
    }
    // Negative window bits give raw deflate data without a zlib header, which is the form zip
    // entries hold. The null before the final numbers is the password, so nothing is encrypted.
    ASSERT_EQ(zipOpenNewFileInZip4(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                   0, madeBy, 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// Lists folders as well as files, with paths relative to the given folder, so a stray folder or
// part file also breaks a comparison. Sorted because the iteration order is unspecified.
std::vector<std::string> zipFilesIn(fs::path const& folder) {
  std::vector<std::string> names;
  for (auto const& e : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(e.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

struct Extracted {
  bool ok = false;
  std::string cdgName;
  std::vector<std::string> written;
  std::string out;  // standard output during the call
};

// Calls extractZipCdgFile with standard output captured, since that is where it reports problems.
// googletest allows one capture of standard output at a time, so callers must not hold their own
// around this. The written names are sorted to compare with zipFilesIn.
Extracted extract(std::string const& zip, std::string const& folder, unsigned overwrite = 1,
                  int64_t maxBytes = kZipMaxExtractedBytes) {
  Extracted r;
  // Starts out filled so that a run writing no graphics file must clear it; an untouched buffer
  // would come back as "stale" and fail the checks for an empty name.
  char cdgName[kZipExtractNameBytes] = "stale";
  testing::internal::CaptureStdout();
  r.ok = extractZipCdgFile(zip.c_str(), folder.c_str(), overwrite, cdgName, &r.written, maxBytes);
  r.out = testing::internal::GetCapturedStdout();
  r.cdgName = cdgName;
  r.written = sorted(r.written);
  return r;
}

}  // namespace

// Folders inside the archive are dropped: "a/b/song.cdg" is written as "song.cdg", and a backslash
// separates like a slash. An entry is wanted by its last three letters whatever their case, with
// no dot needed, so "notes_cdg" is written and "x.mp3.bak" is not. Bytes outside ASCII become
// underscores one by one: the accented letter in the last case is two bytes in UTF-8, hence
// "Caf__.cdg".
TEST(ExtractZipCdgFileTest, WritesWantedEntriesFlatAndNamesTheWrittenCdg) {
  struct Case {
    char const* label;
    std::vector<ZipEntry> entries;
    std::vector<std::string> files;
    char const* cdgName;
  } const cases[] = {
      {"top level", {{"Song.MP3", "audio"}, {"Song.CDG", "graphics"}}, {"Song.CDG", "Song.MP3"}, "Song.CDG"},
      {"one folder", {{"disc/", ""}, {"disc/song.mp3", "a"}, {"disc/song.cdg", "g"}}, {"song.cdg", "song.mp3"}, "song.cdg"},
      // The name must be the one written, not "b/song.cdg", which does not exist.
      {"two folders", {{"a/b/song.cdg", "g"}, {"a/b/song.wav", "w"}}, {"song.cdg", "song.wav"}, "song.cdg"},
      {"backslashes", {{"disc\\track.cdg", "g"}}, {"track.cdg"}, "track.cdg"},
      {"no graphics", {{"song.mp3", "a"}, {"cover.jpg", "j"}, {"readme.txt", "t"}}, {"song.mp3"}, ""},
      {"no dot", {{"notes_cdg", "g"}, {"x.mp3.bak", "b"}}, {"notes_cdg"}, "notes_cdg"},
      {"high bytes", {{"Caf\xC3\xA9.cdg", "g"}}, {"Caf__.cdg"}, "Caf__.cdg"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    fs::create_directory(dir.file("out"));
    makeZip(dir.file("k.zip"), c.entries);
    Extracted r = extract(dir.file("k.zip"), dir.file("out"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(zipFilesIn(dir.file("out")), c.files);
    EXPECT_EQ(r.written, c.files);
    EXPECT_EQ(r.cdgName, c.cdgName);
  }
}

TEST(ExtractZipCdgFileTest, KeepsTheBytesAndTheStoredTime) {
  TempDir dir;
  std::string audio(100000, '\0');
  // The pattern repeats every 251 bytes, a prime, so it never lines up with blocks whose size is a
  // power of two. A block lost, doubled or swapped on the way would therefore change the content.
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>(i * 7 % 251);
  makeZip(dir.file("k.zip"), {{"song.mp3", audio}});
  ASSERT_TRUE(extract(dir.file("k.zip"), dir.path().string() + "/").ok);
  EXPECT_EQ(readFileText(dir.file("song.mp3")), audio);

  std::tm local{};
  // std::tm counts years from 1900, while the zip time above holds the full year; both count
  // months from 0, so 4 is May. Zip times carry no zone and are read as local time, and tm_isdst
  // of -1 lets mktime work out daylight saving.
  local.tm_year = 2019 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 4;
  local.tm_hour = 13;
  local.tm_min = 14;
  local.tm_sec = 16;
  local.tm_isdst = -1;
  struct stat st {};
  ASSERT_EQ(stat(dir.file("song.mp3").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, std::mktime(&local));
}

TEST(ExtractZipCdgFileTest, ReplacesAnExistingFileOnlyWhenAskedTo) {
  TempDir dir;
  makeZip(dir.file("k.zip"), {{"song.cdg", "new"}});
  writeFileText(dir.file("song.cdg"), "old and longer");
  Extracted keep = extract(dir.file("k.zip"), dir.path().string(), 0);
  EXPECT_EQ(readFileText(dir.file("song.cdg")), "old and longer");
  // A file left alone counts as not written, so it is neither listed nor named as the graphics
  // file, even though one of that name exists.
  EXPECT_TRUE(keep.written.empty());
  EXPECT_EQ(keep.cdgName, "");
  Extracted replace = extract(dir.file("k.zip"), dir.path().string(), 1);
  EXPECT_EQ(readFileText(dir.file("song.cdg")), "new");
  EXPECT_EQ(replace.cdgName, "song.cdg");
}

TEST(ExtractZipCdgFileTest, MissingOrCorruptArchiveFailsWithTheOpenMessage) {
  TempDir dir;
  writeFileText(dir.file("text.zip"), "this is not an archive");
  makeZip(dir.file("good.zip"), {{"song.cdg", std::string(5000, 'g')}});
  std::string good = readFileText(dir.file("good.zip"));
  // A zip file's directory of entries is at its end, so the first half has none and cannot be
  // opened, although the entry's local header is intact.
  writeFileText(dir.file("cut.zip"), good.substr(0, good.size() / 2));
  for (std::string name : {"missing.zip", "text.zip", "cut.zip"}) {
    Extracted r = extract(dir.file(name), dir.path().string());
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.out, "-- jvr: error(zip): can not open file '" + dir.file(name) + "'\n");
    EXPECT_EQ(r.cdgName, "");
    EXPECT_FALSE(doesZipContainsCdg(dir.file(name).c_str())) << name;
  }
}

// A FIFO or a link to a device under an archive's name is never opened: the first would wait
// for a writer, the second be read without end.
TEST(ExtractZipCdgFileTest, OnlyRegularFilesAreOpened) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe.zip").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.path() / "zero.zip");
  // Opening a FIFO for reading waits until someone opens it for writing. The guard has to stand
  // before the loop, so that a wrong open shows up through released() rather than as a test that
  // hangs.
  FifoWriterGuard writer(dir.file("pipe.zip"));
  for (std::string name : {"pipe.zip", "zero.zip"}) {
    EXPECT_FALSE(extract(dir.file(name), dir.path().string()).ok) << name;
    EXPECT_FALSE(doesZipContainsCdg(dir.file(name).c_str())) << name;
  }
  EXPECT_FALSE(writer.released()) << "an open waited on the FIFO";
}

TEST(ExtractZipCdgFileTest, DamagedEntryDataIsReportedAndEndsTheWalk) {
  TempDir dir;
  // Stored as written (no compression gain on this text), so one byte can be damaged in place.
  makeZip(dir.file("k.zip"), {{"a.cdg", "GRAPHICS-GRAPHICS"}, {"b.mp3", "audio"}});
  std::string bytes = readFileText(dir.file("k.zip"));
  size_t at = bytes.find("a.cdg");
  ASSERT_NE(at, std::string::npos);
  // The first match is the name in the local header, as the archive's directory follows the
  // entries. Five bytes skip the name, no extra field follows it, and two more reach the third
  // byte of data. The damage must surface as -105, minizip's code for a checksum mismatch.
  bytes[at + 5 + 2] ^= 0x55;  // inside the compressed data just after the local name
  writeFileText(dir.file("k.zip"), bytes);
  fs::create_directory(dir.file("out"));
  Extracted r = extract(dir.file("k.zip"), dir.file("out"));
  // True although nothing was extracted: the result reports that the archive could be opened, and
  // the written list tells what came out of it.
  EXPECT_TRUE(r.ok);
  EXPECT_NE(r.out.find("-- jvr: error -105 with zipfile in unzCloseCurrentFile\n"), std::string::npos) << r.out;
  // Neither the damaged entry nor the ones after it are written.
  EXPECT_TRUE(zipFilesIn(dir.file("out")).empty());
  EXPECT_TRUE(r.written.empty());
  EXPECT_EQ(r.cdgName, "");
}

TEST(ExtractZipCdgFileTest, AnEntryThatCannotBeWrittenIsSkipped) {
  TempDir dir;
  makeZip(dir.file("k.zip"), {{"song.mp3", "a"}, {"song.cdg", "g"}});
  fs::create_directories(dir.file("out/song.mp3"));  // a folder where the file should go
  Extracted r = extract(dir.file("k.zip"), dir.file("out"));
  EXPECT_TRUE(r.ok);
  EXPECT_NE(r.out.find("-- jvr: error opening song.mp3\n"), std::string::npos) << r.out;
  // Here the walk goes on after the failure, unlike with damaged data: the entry after the blocked
  // one is still written.
  EXPECT_EQ(readFileText(dir.file("out/song.cdg")), "g");
  EXPECT_EQ(r.written, std::vector<std::string>{"song.cdg"});
}

TEST(ExtractZipCdgFileTest, EntriesReachingOutsideTheFolderAreRefused) {
  TempDir dir;
  fs::create_directories(dir.file("samples/out"));
  fs::create_directories(dir.file("samples/other"));
  // The first two would climb out of "out": "x/../../other/evil.cdg" goes into x, back to out, up
  // to samples and down into other. That folder exists, so a wrong write there would succeed and
  // appear in the listing below. The good entry comes last to show that refusals do not end the
  // walk.
  makeZip(dir.file("k.zip"), {{"../evil.mp3", "x"},
                              {"x/../../other/evil.cdg", "x"},
                              {"/tmp/abs.mp3", "x"},
                              {"disc/..", "x"},
                              {"link.cdg", "/etc/passwd", true},
                              {"good.mp3", "a"}});
  Extracted r = extract(dir.file("k.zip"), dir.file("samples/out"));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(zipFilesIn(dir.file("samples")), (std::vector<std::string>{"other", "out", "out/good.mp3"}));
  EXPECT_EQ(r.written, std::vector<std::string>{"good.mp3"});
  EXPECT_EQ(r.cdgName, "");
  for (char const* name : {"../evil.mp3", "x/../../other/evil.cdg", "/tmp/abs.mp3", "link.cdg"})
    EXPECT_NE(r.out.find(std::string("-- jvr: refused zip entry '") + name + "'"), std::string::npos) << name;
}

TEST(ExtractZipCdgFileTest, ReplacingALinkNeverWritesThroughIt) {
  TempDir dir;
  writeFileText(dir.file("victim.txt"), "precious");
  fs::create_directory(dir.file("out"));
  fs::create_symlink(dir.file("victim.txt"), dir.file("out/song.cdg"));
  makeZip(dir.file("k.zip"), {{"song.cdg", "graphics"}});
  Extracted r = extract(dir.file("k.zip"), dir.file("out"));
  EXPECT_EQ(readFileText(dir.file("victim.txt")), "precious");
  // The link must be replaced by a new plain file. Opening it for writing would have followed it
  // and emptied the victim instead.
  EXPECT_FALSE(fs::is_symlink(dir.file("out/song.cdg")));
  EXPECT_EQ(readFileText(dir.file("out/song.cdg")), "graphics");
}

TEST(ExtractZipCdgFileTest, StopsAnArchiveThatExpandsBeyondTheLimit) {
  TempDir dir;
  // 20000 equal letters compress to far less than 10000 bytes, so the limit can only trip by
  // counting bytes as they are expanded, not by the archive's size. The small second entry would
  // fit on its own but must not be written either.
  makeZip(dir.file("k.zip"), {{"a.mp3", std::string(20000, 'a')}, {"b.cdg", "g"}});
  Extracted r = extract(dir.file("k.zip"), dir.path().string(), 1, 10000);
  EXPECT_NE(r.out.find("expands beyond 10000 bytes"), std::string::npos) << r.out;
  EXPECT_EQ(zipFilesIn(dir.path()), std::vector<std::string>{"k.zip"});  // no part file left
  EXPECT_TRUE(r.written.empty());
}

TEST(DoesZipContainsCdgTest, LooksForAnEntryEndingInCdg) {
  struct Case {
    std::vector<ZipEntry> entries;
    bool expected;
  } const cases[] = {
      {{{"song.mp3", "a"}, {"Song.CDG", "g"}}, true},
      {{{"deep/folder/x.cdg", "g"}}, true},
      {{{"notes_cdg", "g"}}, true},
      {{{"song.mp3", "a"}, {"cover.jpg", "j"}}, false},
      {{{"song.cdg.txt", "a"}}, false},
      {{}, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    TempDir dir;
    makeZip(dir.file("k.zip"), cases[i].entries);
    EXPECT_EQ(doesZipContainsCdg(dir.file("k.zip").c_str()), cases[i].expected) << i;
  }
  // A null path must answer no instead of being opened.
  EXPECT_FALSE(doesZipContainsCdg(nullptr));
}

TEST(ExtractKaraokeArchiveTest, ExtractsIntoAPrivateFolderAndRemovesOnlyWhatItWrote) {
  TempDir dir;
  std::string samples = dir.file("Samples");
  fs::create_directory(samples);
  writeFileText(samples + "/song.mp3", "the user's own sample");
  writeFileText(samples + "/song.wav", "another user sample");
  makeZip(dir.file("k.zip"), {{"disc/song.mp3", "audio"}, {"disc/song.cdg", "graphics"}});

  // Two extractions of one archive stand for two decks playing it at once; each needs its own
  // folder, so that removing one leaves the other's files in place.
  QVKaraokeExtraction a;
  QVKaraokeExtraction b;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(extractKaraokeArchive(QVString::fromUtf8(dir.file("k.zip")), QVString::fromUtf8(samples), a));
  ASSERT_TRUE(extractKaraokeArchive(QVString::fromUtf8(dir.file("k.zip")), QVString::fromUtf8(samples + "/"), b));
  testing::internal::GetCapturedStdout();

  std::string folder = a.folder.toStdString();
  // rfind with start 0 can match only at the beginning, so this is a test for the prefix.
  EXPECT_EQ(folder.rfind(samples + "/.", 0), 0u) << folder;  // hidden, inside the samples folder
  EXPECT_EQ(folder.back(), '/');
  EXPECT_NE(a.folder.toStdString(), b.folder.toStdString());
  EXPECT_EQ(a.cdgPath.toStdString(), folder + "song.cdg");
  EXPECT_EQ(readFileText(a.cdgPath.toStdString()), "graphics");
  ASSERT_EQ(a.files.size(), 2u);
  EXPECT_EQ(readFileText(folder + "song.mp3"), "audio");

  removeKaraokeExtraction(a);
  EXPECT_FALSE(fs::exists(folder));
  // Removal also empties the record, so it no longer points at files that are gone.
  EXPECT_TRUE(a.files.empty() && a.folder.isEmpty() && a.cdgPath.isEmpty());
  EXPECT_EQ(readFileText(samples + "/song.mp3"), "the user's own sample");
  EXPECT_EQ(readFileText(samples + "/song.wav"), "another user sample");
  EXPECT_EQ(readFileText(b.cdgPath.toStdString()), "graphics");  // the other deck's copy stays

  // A file that appeared in the folder from elsewhere keeps the folder, and itself, alive.
  writeFileText(b.folder.toStdString() + "stranger", "x");
  // Copied first, because removeKaraokeExtraction clears b.folder and the listing below still
  // needs the path.
  std::string bFolder = b.folder.toStdString();
  removeKaraokeExtraction(b);
  EXPECT_EQ(zipFilesIn(bFolder), std::vector<std::string>{"stranger"});
}

TEST(ExtractKaraokeArchiveTest, LeavesNothingBehindWhenItCannotExtract) {
  TempDir dir;
  fs::create_directory(dir.file("Samples"));
  QVKaraokeExtraction x;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(extractKaraokeArchive(QVString::fromUtf8(dir.file("missing.zip")),
                                     QVString::fromUtf8(dir.file("Samples")), x));
  // The samples folder itself is missing here and must not be created. The message checked below
  // names that folder, although the archive is missing as well.
  EXPECT_FALSE(extractKaraokeArchive(QVString::fromUtf8(dir.file("missing.zip")),
                                     QVString::fromUtf8(dir.file("NoSuchFolder")), x));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(zipFilesIn(dir.file("Samples")).empty());
  EXPECT_TRUE(x.folder.isEmpty());
  EXPECT_NE(out.find("-- jvr: couldn't create directory " + dir.file("NoSuchFolder")), std::string::npos) << out;
}

// Extraction folders of a run that was killed are removed by the next run's first extraction;
// one of this run, and anything that only looks similar, stays.
TEST(ExtractKaraokeArchiveTest, FirstExtractionRemovesFoldersAKilledRunLeft) {
  TempDir dir;
  std::string const samples = dir.file("Samples");
  fs::create_directory(samples);
  // Moves both the access and the modification time an hour back, so that the folder looks like
  // one from before this run.
  auto makeOld = [](std::string const& path) {
    timeval hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimes(path.c_str(), hourAgo), 0) << path;
  };
  // Only the first row meets every condition: a leading dot, the "karaoke-" prefix, exactly six
  // characters after it, a folder, and an old time. Each other row breaks one of them;
  // "notes-folder", for example, is too long for the six.
  struct Case {
    char const* name;
    bool folder;
    bool old;
    bool removed;
  } const cases[] = {
      {".karaoke-ab12CD", true, true, true},
      {".karaoke-xy34EF", true, false, false},  // an extraction of this run
      {".karaoke-notes-folder", true, true, false},
      {".karaoke-ab12CE", false, true, false},  // a file, not an extraction
      {"karaoke-ab12CG", true, true, false},
  };
  for (Case const& c : cases) {
    std::string const path = samples + "/" + c.name;
    if (c.folder) {
      fs::create_directory(path);
      writeFileText(path + "/song.cdg", "graphics");
    } else {
      writeFileText(path, "the user's");
    }
    // Must come after the file is written inside: adding an entry sets the folder's modification
    // time to now and would make it look new again.
    if (c.old) makeOld(path);
  }
  makeZip(dir.file("k.zip"), {{"song.mp3", "audio"}});
  QVKaraokeExtraction x;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(extractKaraokeArchive(QVString::fromUtf8(dir.file("k.zip")), QVString::fromUtf8(samples), x));
  testing::internal::GetCapturedStdout();
  for (Case const& c : cases) EXPECT_EQ(fs::exists(samples + "/" + c.name), !c.removed) << c.name;
  EXPECT_EQ(readFileText(x.folder.toStdString() + "song.mp3"), "audio");
  removeKaraokeExtraction(x);
}
