/*
 * Checks how an iTunes library file is found, parsed and merged into the track database. The
 * helpers build library XML from pieces, the fixture writes it below a temporary home folder, and
 * a QViTunes made afterwards reads it; the file must therefore exist before the object does. From
 * there the tests look at the parsed tracks and playlists, or import them into a list and read the
 * stored records back by path. The log file opened by the fixture shows which path was chosen and
 * why a file was refused. The last test runs imports on two threads against play updates on a
 * third.
 */
#include "common/itunes/QViTunes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/AppFolders.h"
#include "common/QVLogging.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "tests/database/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

using librarytest::ListPtr;
using librarytest::makeList;

namespace {

// The first name in the search order, so a library written here is chosen whatever else lies in
// the home folder.
constexpr char kLibraryFile[] = "Music/iTunes/iTunes Music Library.xml";

// The id is written twice, as the dictionary key and as Track ID, the way iTunes does. The entries
// go in as raw XML, so a caller has to escape its own texts, as in "Ann &amp; Bo".
std::string track(std::string const& id, std::string const& entries) {
  return "<key>" + id + "</key><dict><key>Track ID</key><integer>" + id + "</integer>" + entries + "</dict>\n";
}

std::string items(std::vector<int> const& ids) {
  std::string out = "<key>Playlist Items</key><array>";
  for (int id : ids) out += "<dict><key>Track ID</key><integer>" + std::to_string(id) + "</integer></dict>";
  return out + "</array>";
}

// doctype lands inside the DOCTYPE declaration, just before its closing bracket, which is where an
// internal subset with entity declarations belongs.
std::string plist(std::string const& tracks, std::string const& playlists, std::string const& doctype = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"" +
         doctype +
         ">\n<plist version=\"1.0\">\n<dict>\n"
         "<key>Major Version</key><integer>1</integer>\n"
         "<key>Application Version</key><string>12.0</string>\n"
         "<key>Tracks</key>\n<dict>\n" +
         tracks + "</dict>\n<key>Playlists</key>\n<array>\n" + playlists + "</array>\n</dict>\n</plist>\n";
}

// A small library: a fully described track, a track whose path needs decoding, a video, and
// three tracks without a local file; the playlists iTunes writes around the user's own.
std::string sampleLibrary() {
  // Tracks 103 to 105 must be dropped, each for another reason: no Location at all, an http
  // address, and a path whose %00 decodes to a null character. That leaves 101, 102 and 106.
  std::string tracks =
      track("101",
            "<key>Name</key><string>First Song</string><key>Artist</key><string>Ann &amp; Bo</string>"
            "<key>Album</key><string>Album One</string><key>Genre</key><string>Rock</string>"
            "<key>Comments</key><string>warm-up</string><key>Track Number</key><integer>3</integer>"
            "<key>Year</key><integer>1999</integer><key>MusicalKey</key><string>Am</string>"
            "<key>BPM</key><integer>128</integer><key>Total Time</key><integer>61234</integer>"
            "<key>Size</key><integer>4000000</integer><key>Rating</key><integer>80</integer>"
            "<key>Date Added</key><date>2020-01-01T00:00:00Z</date><key>Compilation</key><true/>"
            "<key>Location</key><string>file://localhost/Users/x/My%20Song.mp3</string>") +
      track("102",
            "<key>Name</key><string>Second</string><key>Artist</key><string>Cy</string>"
            "<key>Location</key><string>file:///music/caf%C3%A9/b.mp3</string><key>Rating</key><integer>50</integer>") +
      track("103", "<key>Name</key><string>No File</string>") +
      track("104", "<key>Name</key><string>Radio</string><key>Location</key><string>http://radio.test/live</string>") +
      track("105", "<key>Name</key><string>Broken</string><key>Location</key><string>file:///a%00b.mp3</string>") +
      track("106", "<key>Name</key><string>Clip</string><key>Location</key><string>file:///video/clip.mp4</string>");
  // Party mixes the item cases: 999 names no track, 103 was dropped for want of a file, and 101
  // appears twice. Five of the eight playlists must not be shown: the master list, the invisible
  // one, the folder, the one with an empty name and the one without a name.
  std::string playlists =
      "<dict><key>Name</key><string>Library</string><key>Master</key><true/>"
      "<key>Playlist ID</key><integer>1</integer>" + items({101, 102}) + "</dict>\n"
      "<dict><key>Name</key><string>Party</string><key>Playlist ID</key><integer>7</integer>"
      "<key>Playlist Persistent ID</key><string>ABC123</string><key>All Items</key><true/>" +
      items({106, 999, 101, 103, 101}) + "</dict>\n"
      "<dict><key>Name</key><string>Hidden</string><key>Visible</key><false/></dict>\n"
      "<dict><key>Name</key><string>Crate</string><key>Folder</key><true/>"
      "<key>Playlist ID</key><integer>8</integer></dict>\n"
      "<dict><key>Name</key><string>Recent</string><key>Smart Info</key><data>AAA=</data>"
      "<key>Smart Criteria</key><data>AAA=</data><key>Playlist ID</key><integer>9</integer></dict>\n"
      "<dict><key>Name</key><string>Music</string><key>Distinguished Kind</key><integer>4</integer>"
      "<key>Smart Info</key><data>AA==</data></dict>\n"
      "<dict><key>Name</key><string></string><key>Playlist ID</key><integer>10</integer></dict>\n"
      "<dict><key>Playlist ID</key><integer>11</integer></dict>\n";
  return plist(tracks, playlists);
}

class QViTunesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QVLogging::getInstance()->openLogFile(logDir.file("log.txt").c_str())); }
  void TearDown() override { QVLogging::getInstance()->closeLogFile(); }

  // The trailing slash matters: the expected paths are the home folder followed directly by
  // "Music/..." or "Documents/...".
  QVString home() const { return QVString::fromUtf8(homeDir.path().string() + "/"); }
  // Overwrites an earlier library of the same name, so a test can try several contents in turn,
  // making a new QViTunes for each.
  std::string writeLibrary(std::string const& text, std::string const& relative = kLibraryFile) {
    std::filesystem::path path = homeDir.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    writeFileText(path.string(), text);
    return path.string();
  }
  std::string log() { return readFileText(logDir.file("log.txt")); }

  TempDir logDir;
  TempDir homeDir;
  QVDatabase db;
};

// The numbers the import fills in, side by side.
struct Numbers {
  int pitchKey;
  float bpm;
  int durationMs;
  float rating;
  int sizeBytes;
  int mediatype;
  int genre;
  bool operator==(Numbers const&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Numbers.
void PrintTo(Numbers const& n, std::ostream* out) {
  *out << "{key " << n.pitchKey << ", bpm " << n.bpm << ", " << n.durationMs << " ms, rating " << n.rating << ", "
       << n.sizeBytes << " bytes, media " << n.mediatype << ", genre " << n.genre << "}";
}

Numbers numbersOf(TQVDatabaseTrack const& r) {
  return {r.pitch_key, r.bpm, r.duration_ms, r.rating, r.size, r.mediatype, r.gnr1};
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. When the path is
// missing the test goes on with a default record, and the path is printed with the failure.
TQVDatabaseTrack storedRecord(QVDatabase& db, std::string const& path) {
  TQVDatabaseTrack record;
  EXPECT_TRUE(db.getTrackIdOnlyIfFound(-1, QVString::fromUtf8(path), &record)) << path;
  return record;
}

}  // namespace

TEST_F(QViTunesTest, LibraryFileIsTheFirstUsualFileThatExistsElseTheLastName) {
  static char const* const kNames[] = {"Music/iTunes/iTunes Music Library.xml", "Music/iTunes/iTunes Library.xml",
                                       "Documents/iTunes/iTunes Music Library.xml",
                                       "Documents/iTunes/iTunes Library.xml"};
  struct Case {
    std::vector<int> present;
    int chosen;
  };
  // The numbers are indexes into kNames, best first. With files 2 and 3 present, 2 is chosen; with
  // none present, the path is still name 3 but isOK() is false.
  Case const cases[] = {{{}, 3}, {{3}, 3}, {{2}, 2}, {{1, 2, 3}, 1}, {{0, 1, 2, 3}, 0}, {{2, 3}, 2}};
  for (Case const& c : cases) {
    // A new home for each case, so files of an earlier case cannot be found by a later one.
    TempDir home;
    for (int i : c.present) {
      std::filesystem::create_directories((home.path() / kNames[i]).parent_path());
      // A library with no tracks and no playlists still counts as a good one.
      writeFileText((home.path() / kNames[i]).string(), plist("", ""));
    }
    QViTunes itunes(QVString::fromUtf8(home.path().string() + "/"), &db);
    std::string expected = home.path().string() + "/" + kNames[c.chosen];
    EXPECT_EQ(itunes.getPath().toStdString(), expected);
    bool found = !c.present.empty();
    EXPECT_EQ(itunes.isOK(), found) << expected;
    // std::to_string turns the bool into 1 or 0, the form the log line uses.
    std::string line = "iTunesIsOK = " + std::to_string(found) + " (xml='" + expected + "')";
    EXPECT_NE(log().find(line), std::string::npos) << line;
  }
}

TEST_F(QViTunesTest, NoHomeFolderMeansNoLibraryRatherThanAPathInTheWorkingFolder) {
  // With an empty home folder the relative names would otherwise be looked up in the current
  // directory.
  QViTunes itunes(QVString(), &db);
  EXPECT_TRUE(itunes.getPath().isEmpty());
  EXPECT_FALSE(itunes.isOK());
  EXPECT_NE(log().find("iTunesIsOK = 0 (xml='')"), std::string::npos);
}

TEST_F(QViTunesTest, UnusableFilesAreLoggedAndLeaveNoLibrary) {
  struct Case {
    char const* content;
    char const* line;
  };
  // The cases go from the outside in: text that is no XML, XML with a wrong root element, then a
  // plist whose first level is not a dictionary with content. An empty dictionary is reported like
  // a missing one.
  Case const cases[] = {
      {"", "parseITunesXML - XML not parsed successfully"},
      {"not xml at all", "parseITunesXML - XML not parsed successfully"},
      {"<plist><dict><key>Tracks</key></plist>", "parseITunesXML - XML not parsed successfully"},
      {"<dict><key>Tracks</key><dict/></dict>", "parseITunesXML - XML root node not OK"},
      {"<plist version=\"1.0\"/>", "parseITunesXML - XML root dict not found"},
      {"<plist><array/></plist>", "parseITunesXML - XML root dict not found"},
      {"<plist><dict></dict></plist>", "parseITunesXML - XML root dict not found"},
  };
  for (Case const& c : cases) {
    writeLibrary(c.content);
    // The log keeps growing through the loop. Only what is written after this point belongs to the
    // current case; otherwise a line from an earlier case could satisfy the check.
    std::size_t before = log().size();
    QViTunes itunes(home(), &db);
    std::string lines = log().substr(before);
    EXPECT_FALSE(itunes.isOK()) << c.content;
    EXPECT_NE(lines.find(c.line), std::string::npos) << c.content << "\n" << lines;
    EXPECT_NE(lines.find("error: iTunes XML parsing"), std::string::npos) << c.content;
    EXPECT_NE(lines.find("iTunesIsOK = 0"), std::string::npos) << c.content;

    // Both start with values that are not the expected ones, which proves that a failing
    // getListDetails() overwrites them with "-" and -1 instead of leaving them alone.
    QVString name("unchanged");
    int playlistId = 5;
    EXPECT_FALSE(itunes.getListDetails(0, &name, &playlistId));
    EXPECT_EQ(name, QVString("-"));
    EXPECT_EQ(playlistId, -1);
    ListPtr list = makeList();
    // -1 asks for the whole library, which fails too when there is none.
    EXPECT_FALSE(itunes.importIntoList(list.get(), -1));
  }
  // None of the refused files left a record behind.
  EXPECT_EQ(db.getTrackCount(), 0);
}

TEST_F(QViTunesTest, TracksAreReadByKeyAndOnlyTracksWithALocalFileAreKept) {
  writeLibrary(sampleLibrary());
  QViTunes itunes(home(), &db);
  ASSERT_TRUE(itunes.isOK());

  std::vector<int> kept;
  // The ids come out in ascending order, which the whole-library import later relies on for its
  // list order.
  for (auto const& [id, t] : itunes.getTracks()) kept.push_back(id);
  EXPECT_EQ(kept, (std::vector<int>{101, 102, 106}));

  QViTunes::iTunesTrack const& first = itunes.getTracks().at(101);
  struct Field {
    TagFieldTypes field;
    char const* text;
  };
  // Track Number goes to trck, and numb stays empty. The time text is cut to whole seconds: 61234
  // ms is 61 s, shown as 01:01, while durationMs keeps the full value.
  Field const fields[] = {
      {TagFieldTypes::numb, ""},          {TagFieldTypes::titl, "First Song"}, {TagFieldTypes::arti, "Ann & Bo"},
      {TagFieldTypes::albm, "Album One"}, {TagFieldTypes::genr, "Rock"},       {TagFieldTypes::comm, "warm-up"},
      {TagFieldTypes::trck, "3"},         {TagFieldTypes::year, "1999"},       {TagFieldTypes::pkey, "Am"},
      {TagFieldTypes::bpmt, "128"},       {TagFieldTypes::time, "01:01"},
      {TagFieldTypes::fnam, "/Users/x/My Song.mp3"},
  };
  for (Field const& f : fields) EXPECT_EQ(first.tag(f.field).toStdString(), f.text) << static_cast<int>(f.field);
  EXPECT_EQ(first.tempo, 128);
  EXPECT_EQ(first.durationMs, 61234);
  EXPECT_EQ(first.sizeBytes, 4000000);
  // iTunes counts 20 per star: 80 / 20 is 4.
  EXPECT_EQ(first.rating, 4);

  QViTunes::iTunesTrack const& second = itunes.getTracks().at(102);
  EXPECT_EQ(second.tag(TagFieldTypes::fnam).toStdString(), "/music/caf\xC3\xA9/b.mp3");
  EXPECT_EQ(second.rating, 2);  // 50 / 20, whole stars
}

TEST_F(QViTunesTest, PlaylistsKeepOnlyVisibleNamedListsAndMarkSmartOnes) {
  writeLibrary(sampleLibrary());
  QViTunes itunes(home(), &db);
  ASSERT_TRUE(itunes.isOK());

  struct Kept {
    char const* name;
    int playlistId;
  };
  // Music carries Smart Info as well but also a Distinguished Kind, and so gets no "(smart list)"
  // mark. It has no Playlist ID, which reads as -1.
  Kept const expected[] = {{"Party", 7}, {"Recent (smart list)", 9}, {"Music", -1}};
  ASSERT_EQ(itunes.getPlaylists().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    QVString name;
    int playlistId = 0;
    EXPECT_TRUE(itunes.getListDetails(static_cast<int>(i), &name, &playlistId));
    EXPECT_EQ(name.toStdString(), expected[i].name);
    EXPECT_EQ(playlistId, expected[i].playlistId);
  }
  QViTunes::iTunesPlaylist const& party = itunes.getPlaylists()[0];
  EXPECT_EQ(party.persistentId, QVString("ABC123"));
  // Items are kept as the file has them, with unknown ids and repeats; tracks that cannot be used
  // are only left out at import.
  EXPECT_EQ(party.itemIds, (std::vector<int>{106, 999, 101, 103, 101}));

  // The browser passes no id pointer; nothing may be written through it.
  QVString name;
  EXPECT_TRUE(itunes.getListDetails(1, &name, nullptr));
  EXPECT_EQ(name, QVString("Recent (smart list)"));
  EXPECT_TRUE(itunes.getListDetails(2, nullptr, nullptr));
  // Index 3 is one past the last of the three playlists. It and -1 are both refused, and the
  // outputs are reset.
  int playlistId = 3;
  EXPECT_FALSE(itunes.getListDetails(3, &name, &playlistId));
  EXPECT_FALSE(itunes.getListDetails(-1, &name, &playlistId));
  EXPECT_EQ(name, QVString("-"));
  EXPECT_EQ(playlistId, -1);
}

TEST_F(QViTunesTest, NewTracksAreCreatedFromTheLibraryInTrackIdOrder) {
  writeLibrary(sampleLibrary());
  QViTunes itunes(home(), &db);
  ListPtr list = makeList();
  ASSERT_TRUE(itunes.importIntoList(list.get(), -1));

  EXPECT_EQ(db.getTrackCount(), 3);
  TQVDatabaseTrack first = storedRecord(db, "/Users/x/My Song.mp3");
  TQVDatabaseTrack second = storedRecord(db, "/music/caf\xC3\xA9/b.mp3");
  TQVDatabaseTrack clip = storedRecord(db, "/video/clip.mp4");
  // The list follows the track ids 101, 102, 106, not the names or the paths.
  EXPECT_EQ(librarytest::ids(*list), (std::vector<int>{first.id, second.id, clip.id}));

  EXPECT_EQ(first.tag(TagFieldTypes::arti), QVString("Ann & Bo"));
  EXPECT_EQ(first.tag(TagFieldTypes::titl), QVString("First Song"));
  EXPECT_EQ(first.tag(TagFieldTypes::pkey), QVString("Am"));
  // Am is key 13; 17 is the standard number of "Rock".
  EXPECT_EQ(numbersOf(first), (Numbers{13, 128, 61234, 4, 4000000, 0, 17}));
  // Track 102 gives nothing but a rating: the other numbers stay 0, and a missing genre is stored
  // as -1, since 0 would be a genre number.
  EXPECT_EQ(numbersOf(second), (Numbers{0, 0, 0, 2, 0, 0, -1}));
  // The .mp4 file gets media type 1, whereas the two .mp3 files above have 0.
  EXPECT_EQ(clip.mediatype, 1);
}

TEST_F(QViTunesTest, ExistingRecordsTakeTheTextsButKeepWhatTheyAlreadyMeasured) {
  writeLibrary(sampleLibrary());
  QViTunes itunes(home(), &db);

  // One record with everything known, one with nothing but texts.
  TQVDatabaseTrack known;
  // The path is what ties a record to a library track; the other fields differ on purpose from
  // track 101, so each value shows where it came from.
  known.tag(TagFieldTypes::fnam) = "/Users/x/My Song.mp3";
  known.tag(TagFieldTypes::arti) = "Old Artist";
  known.tag(TagFieldTypes::comm) = "old comment";
  known.tag(TagFieldTypes::pkey) = "Dm";
  known.pitch_key = 18;
  known.tag(TagFieldTypes::bpmt) = "90.0";
  known.bpm = 90;
  known.tag(TagFieldTypes::time) = "03:00";
  known.duration_ms = 180000;
  known.rating = 1;
  known.size = 123;
  known.mediatype = 2;
  known.gnr1 = 5;
  int knownId = db.addOrUpdate(&known);

  TQVDatabaseTrack bare;
  bare.tag(TagFieldTypes::fnam) = QVString::fromUtf8("/music/caf\xC3\xA9/b.mp3");
  bare.tag(TagFieldTypes::comm) = "keep me?";
  bare.tag(TagFieldTypes::time) = "00:10";  // a text without a length is not a length
  int bareId = db.addOrUpdate(&bare);

  ListPtr list = makeList();
  ASSERT_TRUE(itunes.importIntoList(list.get(), -1));
  // The import found two of the three paths in the database and added only the clip.
  EXPECT_EQ(db.getTrackCount(), 3);

  TQVDatabaseTrack merged = storedRecord(db, "/Users/x/My Song.mp3");
  EXPECT_EQ(merged.id, knownId);
  EXPECT_EQ(merged.tag(TagFieldTypes::arti), QVString("Ann & Bo"));
  // Artist and comment come from the library, but the key and tempo texts stay, because they
  // belong to the numbers already measured.
  EXPECT_EQ(merged.tag(TagFieldTypes::comm), QVString("warm-up"));
  EXPECT_EQ(merged.tag(TagFieldTypes::pkey), QVString("Dm"));
  EXPECT_EQ(merged.tag(TagFieldTypes::bpmt), QVString("90.0"));
  // None of the seven numbers changed; the rating, for example, stays 1 although the library says
  // 4.
  EXPECT_EQ(numbersOf(merged), (Numbers{18, 90, 180000, 1, 123, 2, 5}));

  TQVDatabaseTrack filled = storedRecord(db, "/music/caf\xC3\xA9/b.mp3");
  EXPECT_EQ(filled.id, bareId);
  EXPECT_EQ(filled.tag(TagFieldTypes::titl), QVString("Second"));
  EXPECT_EQ(filled.tag(TagFieldTypes::comm), QVString(""));  // replaced even by nothing
  EXPECT_EQ(filled.tag(TagFieldTypes::time), QVString(""));
  // The rating was still unset in this record, so it is filled from the library: 50 / 20 gives 2.
  EXPECT_EQ(numbersOf(filled), (Numbers{0, 0, 0, 2, 0, 0, -1}));
}

TEST_F(QViTunesTest, MergedTextsAreWhatTheWordSearchFinds) {
  writeLibrary(sampleLibrary());
  TQVDatabaseTrack old;
  old.tag(TagFieldTypes::fnam) = "/Users/x/My Song.mp3";
  old.tag(TagFieldTypes::arti) = "Zebulon";
  db.addOrUpdate(&old);
  ListPtr found = makeList();
  // This search has to come before the import. Only with a search text already built from the old
  // artist can the test notice one that is not renewed by the merge.
  db.searchAdvanced("zebulon", found.get());
  ASSERT_EQ(found->getCount(), 1);  // the search text is now built

  QViTunes itunes(home(), &db);
  ListPtr imported = makeList();
  ASSERT_TRUE(itunes.importIntoList(imported.get(), -1));
  db.searchAdvanced("zebulon", found.get());
  // The same list is used again, so 0 also shows that a search replaces the earlier result.
  EXPECT_EQ(found->getCount(), 0);
  db.searchAdvanced("ann", found.get());
  EXPECT_EQ(found->getCount(), 1);
}

TEST_F(QViTunesTest, PlaylistsImportTheirKnownTracksInOrderAndEachImportAppends) {
  std::string path = writeLibrary(sampleLibrary());
  // Content and modification time are noted before the library is opened and compared at the end,
  // to prove that importing does not write to the user's file.
  std::string original = readFileText(path);
  auto modified = std::filesystem::last_write_time(path);
  QViTunes itunes(home(), &db);
  ListPtr list = makeList();

  ASSERT_TRUE(itunes.importIntoList(list.get(), 0));
  int clip = storedRecord(db, "/video/clip.mp4").id;
  int first = storedRecord(db, "/Users/x/My Song.mp3").id;
  // Of the items 106, 999, 101, 103, 101, the second and fourth have no usable track and are
  // skipped. The repeated 101 stays repeated.
  EXPECT_EQ(librarytest::ids(*list), (std::vector<int>{clip, first, first}));

  ASSERT_TRUE(itunes.importIntoList(list.get(), 0));
  EXPECT_EQ(librarytest::ids(*list), (std::vector<int>{clip, first, first, clip, first, first}));
  // Track 102 is not in Party, so only two records exist, and the second import added none.
  EXPECT_EQ(db.getTrackCount(), 2);

  EXPECT_TRUE(itunes.importIntoList(list.get(), 2));  // "Music" has no items
  EXPECT_FALSE(itunes.importIntoList(list.get(), 3));
  // Only -1 stands for the whole library; other negative indexes are refused, as are indexes past
  // the end and a null list.
  EXPECT_FALSE(itunes.importIntoList(list.get(), -2));
  EXPECT_FALSE(itunes.importIntoList(nullptr, 0));
  EXPECT_EQ(list->getCount(), 6);

  EXPECT_EQ(readFileText(path), original);
  EXPECT_EQ(std::filesystem::last_write_time(path), modified);
}

TEST_F(QViTunesTest, EntitiesInTheFileAreNeverReadOrExpanded) {
  TempDir outside;
  std::string secret = outside.file("secret.txt");
  writeFileText(secret, "SECRET-CONTENT");
  // The declarations name one entity whose content is another file and one that nests: each b
  // holds ten a, and the artist below holds ten b.
  std::string doctype = " [\n<!ENTITY ext SYSTEM \"file://" + secret +
                        "\">\n"
                        "<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
                        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n]";
  std::string tracks = track("1",
                             "<key>Name</key><string>x&ext;y</string>"
                             "<key>Artist</key><string>&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;</string>"
                             "<key>Location</key><string>file:///m/1.mp3</string>");
  writeLibrary(plist(tracks, "<dict><key>Name</key><string>L&ext;</string></dict>", doctype));

  QViTunes itunes(home(), &db);
  ASSERT_TRUE(itunes.isOK());
  ASSERT_EQ(itunes.getTracks().count(1), 1u);
  QViTunes::iTunesTrack const& t = itunes.getTracks().at(1);
  // The reference vanishes and the text around it stays, so x&ext;y reads as "xy"; the artist,
  // which is nothing but references, ends up empty.
  EXPECT_EQ(t.tag(TagFieldTypes::titl), QVString("xy"));
  EXPECT_EQ(t.tag(TagFieldTypes::arti), QVString(""));
  ASSERT_EQ(itunes.getPlaylists().size(), 1u);
  EXPECT_EQ(itunes.getPlaylists()[0].name, QVString("L"));
}

TEST_F(QViTunesTest, ProcessWideFunctionsAnswerForTheLibraryUnderTheHomeFolder) {
  writeLibrary(sampleLibrary());
  // This has to be set before the first of the process-wide functions is called, because later
  // changes to the home folder are not picked up.
  processFolders().userHome = home();  // read once, at the first use
  EXPECT_TRUE(iTunesIsInstalled());
  EXPECT_EQ(iTunesGetTotalLists(), 3);
  QVString name;
  EXPECT_TRUE(iTunesGetListDetails(0, &name, nullptr));
  EXPECT_EQ(name, QVString("Party"));
  EXPECT_FALSE(iTunesGetListDetails(3, &name, nullptr));
  EXPECT_EQ(name, QVString("-"));
  // A null list is refused even though playlist 0 exists.
  EXPECT_FALSE(iTunesGetList(0, nullptr));
  ListPtr list = makeList();
  EXPECT_TRUE(iTunesGetList(0, list.get()));
  // Party gives three entries from its five items, as it does through the class itself.
  EXPECT_EQ(list->getCount(), 3);
  // The singleton database is not the fixture's db and does not end with this test, so its
  // background work is stopped here.
  QVDatabase::getInstance()->stopAsyncOps();
}

namespace {

// Sets just enough for a merge to be visible: the path to match by, an artist and a tempo.
QViTunes::iTunesTrack importedTrack(std::string const& path) {
  QViTunes::iTunesTrack track;
  track.tag(TagFieldTypes::fnam) = QVString::fromUtf8(path);
  track.tag(TagFieldTypes::arti) = "From iTunes";
  track.tempo = 100;
  return track;
}

}  // namespace

// Imports race each other and the decks: two importers bring the same new paths at once, and
// plays of an imported track are reported meanwhile. Every path ends with one record, and
// every play is still counted.
TEST_F(QViTunesTest, ConcurrentImportsAndUpdatesLoseNothingAndNeverDoubleAPath) {
  writeLibrary(sampleLibrary());
  QViTunes itunes(home(), &db);
  std::vector<QViTunes::iTunesTrack> tracks;
  for (int i = 0; i < 2000; ++i) tracks.push_back(importedTrack("/m/" + std::to_string(i) + ".mp3"));
  QViTunes::iTunesTrack const played = importedTrack("/m/played.mp3");
  // Stored before the threads start, so the first reported play already finds a record for this
  // path.
  itunes.addTrackToList(nullptr, &played);

  constexpr int kPlays = 3000;
  std::atomic<bool> playsDone{false};
  // The lambda holds references to locals of the test, so the thread must be joined before the
  // test returns.
  std::thread deck([&] {
    for (int i = 0; i < kPlays; ++i) db.updateTrack("/m/played.mp3", 0, 0, true, nullptr, false, 0);
    playsDone = true;
  });
  // Run by two threads over the same paths in the same order, to make them meet at paths that are
  // still new. The played track is merged again after each one and, once the list is done, until
  // the last play is reported, so that merges and play counts overlap all the way.
  auto importAll = [&] {
    for (auto const& track : tracks) {
      itunes.addTrackToList(nullptr, &track);
      itunes.addTrackToList(nullptr, &played);
    }
    while (!playsDone) itunes.addTrackToList(nullptr, &played);
  };
  std::thread importer(importAll);
  importAll();
  // Both threads have to be finished before the counts are read.
  importer.join();
  deck.join();

  // 2000 paths and the played one make 2001 records, although two importers brought each of them.
  EXPECT_EQ(db.getTrackCount(), static_cast<int>(tracks.size()) + 1);
  TQVDatabaseTrack record = storedRecord(db, "/m/played.mp3");
  // A merge that wrote back a record read before a play was counted would leave fewer than 3000.
  EXPECT_EQ(record.playCount, kPlays);
  EXPECT_EQ(record.tag(TagFieldTypes::arti), QVString("From iTunes"));
}
