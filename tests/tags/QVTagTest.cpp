/*
 * Tests QVTag on files in a temporary folder: most are built from the fixtures, filled through
 * TagLib directly, then opened, edited and saved through QVTag. Results are read back through
 * QVTag and, where the stored form matters, through TagLib or as raw bytes. Fields go by number: 1
 * artist, 2 title, 3 tempo, 5 genre, 6 key, 7 comment, 8 album, 9 track, 10 year, 11 file name.
 * Several tests also search the log, which is opened before each QVTagTest case and closed after
 * it. The last three tests call static functions and need no file.
 */
#include "tags/QVTag.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <taglib/aifffile.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>

#include "common/QVLogging.h"
#include "tests/support/TempDir.h"
#include "tests/tags/AudioFixtures.h"

namespace {

using TagLib::ByteVector;
using TagLib::String;

// The value starts as "unset", so a getField that reports success without writing anything fails
// the comparison instead of passing as an empty field.
QVString field(QVTag& tag, int number) {
  QVString out("unset");
  EXPECT_TRUE(tag.getField(number, &out));
  return out;
}

std::string text(QVTag& tag, int number) { return field(tag, number).toStdString(); }

// The tag takes ownership of the frame, so nothing is deleted here. `id` must have four
// characters.
void addText(TagLib::ID3v2::Tag* tag, char const* id, char const* value) {
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame(ByteVector(id, 4), String::UTF8);
  frame->setText(value);
  tag->addFrame(frame);
}

// Adds a frame beside the existing ones rather than replacing them, so a tag can hold several
// comments told apart by their descriptions.
void addComment(TagLib::ID3v2::Tag* tag, char const* description, char const* value) {
  auto* frame = new TagLib::ID3v2::CommentsFrame(String::UTF8);
  frame->setDescription(description);
  frame->setText(value);
  tag->addFrame(frame);
}

// An MP3 whose ID3v2 tag is filled by `fill` through TagLib itself.
void writeMp3(std::string const& path, std::function<void(TagLib::ID3v2::Tag*)> const& fill) {
  // The file is rewritten from the fixture each time, so a loop that reuses one name starts every
  // case without old tags.
  fixtures::writeFile(path, fixtures::mp3());
  TagLib::MPEG::File file(path.c_str());
  ASSERT_TRUE(file.isValid()) << path;
  // Passing true creates the tag, which the bare fixture does not have.
  fill(file.ID3v2Tag(true));
  // Only the ID3v2 tag is written, so no ID3v1 copy can supply a value the test left out.
  ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
}

void writeM4a(std::string const& path, std::function<void(TagLib::MP4::Tag*)> const& fill) {
  fixtures::writeFile(path, fixtures::m4a());
  TagLib::MP4::File file(path.c_str());
  ASSERT_TRUE(file.isValid()) << path;
  fill(file.tag());
  ASSERT_TRUE(file.save());
}

bool contains(ByteVector const& haystack, ByteVector const& needle) { return haystack.find(needle) >= 0; }

// The log has a folder of its own so that `dir` holds nothing but the songs: several tests count
// its entries to find leftover temporary copies.
class QVTagTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QVLogging::getInstance()->openLogFile(logDir.file("log.txt").c_str())); }
  void TearDown() override { QVLogging::getInstance()->closeLogFile(); }
  std::string logged() { return readFileText(logDir.file("log.txt")); }
  std::string file(std::string const& name) { return dir.file(name); }

  TempDir dir;
  TempDir logDir;
};

// The name is split at its first " - ", so "A - B - C" gives the artist "A" and the title "B - C",
// and a name without the separator is all title. One of the two fields in the tag is enough to
// switch the name off: "X - Y" with only a title keeps an empty artist.
TEST_F(QVTagTest, ArtistAndTitleComeFromTheNameOnlyWhenTheTagHasNeither) {
  struct Case {
    std::string fileName;
    char const* tagArtist;
    char const* tagTitle;
    std::string artist;
    std::string title;
  };
  std::vector<Case> const cases = {
      {"Artist - Title.mp3", nullptr, nullptr, "Artist", "Title"},
      {"Just A Name.mp3", nullptr, nullptr, "", "Just A Name"},
      {"A - B - C.mp3", nullptr, nullptr, "A", "B - C"},
      {"Bjørk - Jóga.mp3", nullptr, nullptr, "Bjørk", "Jóga"},
      {"X - Y.mp3", nullptr, "Tagged", "", "Tagged"},
      {"X - Z.mp3", "Tagged", nullptr, "Tagged", ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.fileName);
    writeMp3(file(c.fileName), [&](TagLib::ID3v2::Tag* tag) {
      if (c.tagArtist) tag->setArtist(c.tagArtist);
      if (c.tagTitle) tag->setTitle(c.tagTitle);
      addText(tag, "TALB", "album keeps the tag non-empty");
    });
    QVTag tag;
    ASSERT_TRUE(tag.open(QVString::fromUtf8(file(c.fileName))));
    EXPECT_EQ(text(tag, 1), c.artist);
    EXPECT_EQ(text(tag, 2), c.title);
  }
}

TEST_F(QVTagTest, OpenRefusesMissingFilesExceptStreamedTracks) {
  QVTag tag;
  EXPECT_FALSE(tag.open(QVString::fromUtf8(file("missing.mp3"))));
  // A path of this form opens without any file behind it. The artist comes from the text after the
  // last slash, and field 11 returns the path unchanged.
  ASSERT_TRUE(tag.open("service:track/42/Some One - Song$"));
  EXPECT_EQ(text(tag, 1), "Some One");
  EXPECT_EQ(text(tag, 5), "");
  EXPECT_EQ(text(tag, 11), "service:track/42/Some One - Song$");
  // There is no tag behind a streamed track, so edits and saves are refused although open
  // succeeded.
  EXPECT_FALSE(tag.setField(1, "x"));
  EXPECT_FALSE(tag.save());
}

TEST_F(QVTagTest, KaraokeGraphicsTakeTheTagsOfTheSongBesideThem) {
  fixtures::writeFile(file("song.cdg"), ByteVector(96, '\0'));
  fixtures::writeFile(file("song.wav"), fixtures::wav());
  {
    TagLib::RIFF::WAV::File wav(file("song.wav").c_str());
    wav.ID3v2Tag()->setTitle("from the wav");
    ASSERT_TRUE(wav.save());
  }
  QVTag tag;
  ASSERT_TRUE(tag.open(QVString::fromUtf8(file("song.cdg"))));
  EXPECT_EQ(text(tag, 2), "from the wav");
  // The tags are the song's, but the file name stays that of the graphics file that was opened.
  EXPECT_EQ(text(tag, 11), file("song.cdg"));

  // Now both a WAV and an MP3 lie beside the graphics file, and the MP3 is the one chosen.
  writeMp3(file("song.mp3"), [](TagLib::ID3v2::Tag* t) { t->setTitle("from the mp3"); });
  // The upper-case extension shows that the graphics file is recognised whatever its case.
  std::filesystem::rename(file("song.cdg"), file("song.CDG"));
  ASSERT_TRUE(tag.open(QVString::fromUtf8(file("song.CDG"))));
  EXPECT_EQ(text(tag, 2), "from the mp3");
  int rate = 0, channels = 0, bits = 0, kbps = 0, ms = 0, bytes = 0;
  ASSERT_TRUE(tag.getAudioProperties(rate, channels, bits, kbps, ms, bytes));
  // The WAV beside it would give about 1411 kbit/s (44100 * 4 * 8 bits), so 128 can only come from
  // the MP3.
  EXPECT_EQ(kbps, 128);  // the properties are the song's too
}

// A WAV file's texts are read from its ID3 chunk and, where that is empty, from its RIFF INFO
// list; an edit goes into both, so that no older text in the other shows through afterwards
// (a cleared artist stays cleared).
TEST_F(QVTagTest, AWavReadsItsInfoListBehindItsId3ChunkAndAnEditReachesBoth) {
  fixtures::writeFile(file("t.wav"), fixtures::wav());
  {
    TagLib::RIFF::WAV::File wav(file("t.wav").c_str());
    TagLib::Tag* info = wav.InfoTag();
    info->setArtist("Info Artist");
    info->setTitle("Info Title");
    info->setAlbum("Info Album");
    info->setGenre("Deep House");
    info->setComment("info comment");
    info->setYear(1999);
    info->setTrack(4);
    // Only the title is set in both places, with different texts, which shows that the ID3 chunk
    // wins. Every other field read below can come only from the INFO list.
    wav.ID3v2Tag()->setTitle("Id3 Title");
    ASSERT_TRUE(wav.save());
  }
  QVTag tag;
  ASSERT_TRUE(tag.open(QVString::fromUtf8(file("t.wav"))));
  EXPECT_EQ(text(tag, 1), "Info Artist");
  EXPECT_EQ(text(tag, 2), "Id3 Title");
  EXPECT_EQ(text(tag, 5), "Deep House");
  EXPECT_EQ(text(tag, 7), "info comment");
  EXPECT_EQ(text(tag, 8), "Info Album");
  EXPECT_EQ(text(tag, 9), "4");
  EXPECT_EQ(text(tag, 10), "1999");

  // The artist exists only in the INFO list, so clearing it works only if the edit reaches that
  // list too; otherwise "Info Artist" would be read again after reopening.
  ASSERT_TRUE(tag.setField(1, QVString()));
  ASSERT_TRUE(tag.setField(8, QVString::fromUtf8("New Album")));
  ASSERT_TRUE(tag.save());
  tag.close();
  // The two tags are read separately through TagLib, because QVTag merges them and would hide an
  // edit that reached only one.
  TagLib::RIFF::WAV::File saved(file("t.wav").c_str());
  EXPECT_EQ(saved.InfoTag()->album(), "New Album");
  EXPECT_EQ(saved.ID3v2Tag()->album(), "New Album");
  EXPECT_EQ(saved.InfoTag()->artist(), "");
  ASSERT_TRUE(tag.open(QVString::fromUtf8(file("t.wav"))));
  EXPECT_EQ(text(tag, 1), "");
  EXPECT_EQ(text(tag, 2), "Id3 Title");
  EXPECT_EQ(text(tag, 8), "New Album");
}

TEST_F(QVTagTest, CommentIsTheLastFrameNotWrittenByItunesOrACdDatabase) {
  struct Case {
    char const* label;
    std::vector<std::pair<char const*, char const*>> frames;  // description, text
    std::string expected;
  };
  // Frames whose description begins with "iTun" or with "CDDB" in either case shown are passed
  // over, and the last of the others wins. In "last wins" the third frame is skipped, so the
  // second supplies the text.
  std::vector<Case> const cases = {
      {"itunes then plain", {{"iTunNORM", " 00000A2C 00000B1F"}, {"", "mine"}}, "mine"},
      {"plain then itunes", {{"", "mine"}, {"iTunSMPB", " 00000000"}}, "mine"},
      {"last wins", {{"", "first"}, {"notes", "second"}, {"CDDB Disc ID", "e10a4b0f"}}, "second"},
      {"only machine frames", {{"iTunNORM", " 00000A2C"}, {"cddb", "e10a4b0f"}}, ""},
      {"none", {}, ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    writeMp3(file("c.mp3"), [&](TagLib::ID3v2::Tag* tag) {
      // The title gives the tag some content even in the case without any comment frames.
      tag->setTitle("t");
      for (auto const& [description, value] : c.frames) addComment(tag, description, value);
    });
    QVTag tag;
    ASSERT_TRUE(tag.open(QVString::fromUtf8(file("c.mp3"))));
    EXPECT_EQ(text(tag, 7), c.expected);
  }
}

TEST_F(QVTagTest, WritingACommentKeepsTheItunesFrames) {
  writeMp3(file("c.mp3"), [](TagLib::ID3v2::Tag* tag) { addComment(tag, "iTunNORM", " 00000A2C 00000B1F"); });
  {
    QVTag tag;
    ASSERT_TRUE(tag.open(QVString::fromUtf8(file("c.mp3"))));
    ASSERT_TRUE(tag.setField(7, "played at the wedding"));
    ASSERT_TRUE(tag.save());
  }
  QVTag tag;
  ASSERT_TRUE(tag.open(QVString::fromUtf8(file("c.mp3"))));
  EXPECT_EQ(text(tag, 7), "played at the wedding");
  TagLib::MPEG::File mp3(file("c.mp3").c_str());
  bool loudnessKept = false;
  // The frames are read through TagLib because field 7 passes over the iTunes ones. The flag stays
  // false both when the frame is gone and when its text has changed.
  for (auto* frame : mp3.ID3v2Tag()->frameListMap()["COMM"]) {
    auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame);
    if (comment->description() == "iTunNORM") loudnessKept = comment->text() == " 00000A2C 00000B1F";
  }
  EXPECT_TRUE(loudnessKept);
}

TEST_F(QVTagTest, TempoAndKeyOfMp4Items) {
  struct Case {
    char const* label;
    std::function<void(TagLib::MP4::Tag*)> fill;
    std::string bpm;
    std::string key;
  };
  // A stored tempo of 0 means no tempo and reads as empty. Each case also expects the item it did
  // not set to be empty, so one cannot be mistaken for the other.
  std::vector<Case> const cases = {
      {"tempo 0", [](TagLib::MP4::Tag* t) { t->setItem("tmpo", TagLib::MP4::Item(0)); }, "", ""},
      {"tempo 128", [](TagLib::MP4::Tag* t) { t->setItem("tmpo", TagLib::MP4::Item(128)); }, "128", ""},
      {"iTunes key",
       [](TagLib::MP4::Tag* t) {
         t->setItem("----:com.apple.iTunes:initialkey", TagLib::MP4::Item(TagLib::StringList("F#m")));
       },
       "", "F#m"},
      {"tempo and key",
       [](TagLib::MP4::Tag* t) {
         t->setItem("tmpo", TagLib::MP4::Item(174));
         t->setItem("----:com.apple.iTunes:initialkey", TagLib::MP4::Item(TagLib::StringList("Am")));
       },
       "174", "Am"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    writeM4a(file("k.m4a"), c.fill);
    QVTag tag;
    ASSERT_TRUE(tag.open(QVString::fromUtf8(file("k.m4a"))));
    EXPECT_EQ(text(tag, 3), c.bpm);
    EXPECT_EQ(text(tag, 6), c.key);
  }
}

TEST_F(QVTagTest, TempoAndKeyFramesAreReadFromMp3sOnly) {
  // Both files get the same frames, so a difference in what is read comes from the kind of file
  // and not from its content.
  auto fill = [](TagLib::ID3v2::Tag* tag) {
    tag->setTitle("t");
    addText(tag, "TBPM", "126");
    addText(tag, "TKEY", "Gm");
  };
  writeMp3(file("a.mp3"), fill);
  fixtures::writeFile(file("a.wav"), fixtures::wav());
  {
    TagLib::RIFF::WAV::File wav(file("a.wav").c_str());
    fill(wav.ID3v2Tag());
    ASSERT_TRUE(wav.save());
  }
  QVTag tag;
  ASSERT_TRUE(tag.open(QVString::fromUtf8(file("a.mp3"))));
  EXPECT_EQ(text(tag, 3), "126");
  EXPECT_EQ(text(tag, 6), "Gm");
  ASSERT_TRUE(tag.open(QVString::fromUtf8(file("a.wav"))));
  // The title proves that the WAV's ID3 chunk was read, so the empty tempo and key below are the
  // rule at work and not an unread tag.
  EXPECT_EQ(text(tag, 2), "t");
  EXPECT_EQ(text(tag, 3), "");
  EXPECT_EQ(text(tag, 6), "");
}

TEST_F(QVTagTest, TrackAndYearZeroReadAsEmpty) {
  writeMp3(file("n.mp3"), [](TagLib::ID3v2::Tag* tag) {
    // The frames are added as raw text because TagLib's setTrack(0) and setYear(0) remove the
    // frame instead of storing a zero.
    addText(tag, "TRCK", "0");
    addText(tag, "TDRC", "0");
    tag->setTitle("t");
  });
  QVTag tag;
  ASSERT_TRUE(tag.open(QVString::fromUtf8(file("n.mp3"))));
  EXPECT_EQ(text(tag, 9), "");
  EXPECT_EQ(text(tag, 10), "");
}

TEST_F(QVTagTest, SetFieldRules) {
  writeMp3(file("s.mp3"), [](TagLib::ID3v2::Tag* tag) {
    tag->setTitle("t");
    // The track and year start with values so that the negative numbers below have something to
    // clear.
    tag->setTrack(7);
    tag->setYear(1999);
  });
  struct Case {
    int number;
    char const* value;
    bool accepted;
  };
  // The cases run in order on one open tag, so their effects add up. For the track, "-1" leaves
  // the 7, "-5" clears it, and the refused "70000" must not bring anything back.
  std::vector<Case> const cases = {
      {9, "-1", true},   {10, "-1", true},    // "leave as it is"
      {9, "-5", true},   {10, "-2000", true},   // stored as "none", never as a wrapped unsigned number
      {9, "70000", false}, {10, "12345", false},  // would be stored cut
      {3, "120", false}, {6, "Am", false},      // tempo and key are not written
      {0, "1", false},   {4, "3:00", false},
      {11, "/elsewhere.mp3", true},
  };
  QVTag tag;
  ASSERT_TRUE(tag.open(QVString::fromUtf8(file("s.mp3"))));
  for (Case const& c : cases) {
    EXPECT_EQ(tag.setField(c.number, c.value), c.accepted) << c.number << " " << c.value;
  }
  EXPECT_EQ(text(tag, 9), "");
  EXPECT_EQ(text(tag, 10), "");
  // Setting the file name is accepted but has no effect: the field still gives the path that was
  // opened.
  EXPECT_EQ(text(tag, 11), file("s.mp3"));
  EXPECT_NE(logged().find("tag: refused track number 70000"), std::string::npos);
  ASSERT_TRUE(tag.save());
  ASSERT_TRUE(tag.open(QVString::fromUtf8(file("s.mp3"))));
  // Checked again after a save and reopen, to show that "none" is what reached the file and not
  // just the state in memory.
  EXPECT_EQ(text(tag, 9), "");
  EXPECT_EQ(text(tag, 10), "");
  {
    TagLib::MPEG::File raw(file("s.mp3").c_str());
    // The frame must be gone altogether, since -5 taken as an unsigned 32-bit number would be
    // stored as 4294967291.
    EXPECT_EQ(raw.ID3v2Tag()->frameListMap()["TRCK"].size(), 0u);  // no "4294967291" in the file
  }
  EXPECT_EQ(text(tag, 3), "");

  ASSERT_TRUE(tag.setField(9, "0"));  // zero clears
  ASSERT_TRUE(tag.setField(10, "2024"));
  EXPECT_EQ(text(tag, 9), "");
  EXPECT_EQ(text(tag, 10), "2024");
}

// getField answers artist from a copy made by open, so an edit shows only after the file is saved
// and opened again. Code that sets this field and reads it straight back gets the old text.
TEST_F(QVTagTest, CachedArtistAndTitleStayUntilReopened) {
  writeMp3(file("a.mp3"), [](TagLib::ID3v2::Tag* tag) {
    tag->setArtist("Old Artist");
    tag->setTitle("Old Title");
  });
  QVTag tag;
  ASSERT_TRUE(tag.open(QVString::fromUtf8(file("a.mp3"))));
  ASSERT_TRUE(tag.setField(1, "New Artist"));
  ASSERT_TRUE(tag.setField(5, "House"));
  EXPECT_EQ(text(tag, 1), "Old Artist");
  EXPECT_EQ(text(tag, 5), "House");  // other fields read the tag in memory
  ASSERT_TRUE(tag.save());
  ASSERT_TRUE(tag.open(QVString::fromUtf8(file("a.mp3"))));
  EXPECT_EQ(text(tag, 1), "New Artist");
}

// Every container: the written fields read back, and the audio and the tags nobody touched are
// still in the file.
TEST_F(QVTagTest, SaveRoundTripKeepsAudioAndOtherTags) {
  struct Case {
    std::string name;
    ByteVector bytes;
    ByteVector audio;  // a run of the payload that must survive
  };
  // The runs are as long as each container keeps the payload unbroken: 396 bytes within one MP3
  // frame, and 1000 frames of 4 bytes for WAV and AIFF.
  std::vector<Case> const cases = {
      {"r.mp3", fixtures::mp3(), fixtures::payload(396)},
      {"r.flac", fixtures::flac(), fixtures::payload(2000)},
      {"r.wav", fixtures::wav(), fixtures::payload(4000)},
      {"r.aiff", fixtures::aiff(), fixtures::payload(4000)},
      {"r.m4a", fixtures::m4a(), fixtures::payload(3000)},
      {"r.wma", fixtures::wma(), fixtures::payload(1000)},
  };
  std::vector<std::pair<int, std::string>> const fields = {
      {1, "Beyoncé & Ünïcode 日本"}, {2, "Title – long dash"}, {5, "Techno"}, {7, "a comment"},
      {8, "Album"},                   {9, "12"},                {10, "2019"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::writeFile(file(c.name), c.bytes);
    {
      TagLib::FileRef ref(file(c.name).c_str());
      ASSERT_FALSE(ref.isNull());
      ref.tag()->setGenre("Old genre");  // written first, then replaced
      ref.file()->setProperties([] {
        TagLib::PropertyMap map;
        // QVTag has no field number for the composer, so its survival shows that a save keeps
        // entries it does not know.
        map["COMPOSER"] = TagLib::StringList("Untouched Composer");
        return map;
      }());
      ASSERT_TRUE(ref.save());
    }
    {
      QVTag tag;
      ASSERT_TRUE(tag.open(QVString::fromUtf8(file(c.name))));
      for (auto const& [number, value] : fields) ASSERT_TRUE(tag.setField(number, QVString::fromUtf8(value)));
      ASSERT_TRUE(tag.save());
    }
    QVTag tag;
    ASSERT_TRUE(tag.open(QVString::fromUtf8(file(c.name))));
    // The texts hold accents, a long dash and Japanese characters, so a container whose text went
    // through a narrower encoding would fail here.
    for (auto const& [number, value] : fields) EXPECT_EQ(text(tag, number), value) << number;
    EXPECT_TRUE(contains(fixtures::readFile(file(c.name)), c.audio)) << "audio lost";
    TagLib::FileRef ref(file(c.name).c_str());
    EXPECT_EQ(ref.file()->properties()["COMPOSER"], TagLib::StringList("Untouched Composer"));
  }
  std::string const log = logged();
  EXPECT_NE(log.find("tag: after saving OK"), std::string::npos);
  // The log covers all six files, so one failed save among them is enough to fail this.
  EXPECT_EQ(log.find("NOT ok"), std::string::npos);
  // Only the tagged files are left: no temporary copies.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), static_cast<long>(cases.size()));
}

TEST_F(QVTagTest, SaveKeepsPicturesAndFileMode) {
  writeMp3(file("p.mp3"), [](TagLib::ID3v2::Tag* tag) {
    auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
    // The length is given because the picture is raw data: one byte 0x89 and 17 characters of
    // text.
    picture->setPicture(ByteVector("\x89PNG picture bytes", 18));
    tag->addFrame(picture);
    addText(tag, "TKEY", "Gm");
  });
  // A mode unlike the usual default for new files, so a save that swaps in a fresh file without
  // copying the mode is noticed.
  std::filesystem::permissions(file("p.mp3"), std::filesystem::perms(0640));
  // The song is opened through the link, and the save must change the file it points to rather
  // than put a regular file in the link's place.
  std::filesystem::create_symlink(file("p.mp3"), file("link.mp3"));
  QVTag tag;
  ASSERT_TRUE(tag.open(QVString::fromUtf8(file("link.mp3"))));
  ASSERT_TRUE(tag.setField(2, std::string(5000, 'x').c_str()));  // outgrows the padding
  ASSERT_TRUE(tag.save());
  char* data = nullptr;
  int size = 0;
  // Called on the object that has just saved, without reopening, so the picture must still be
  // available after the write. The buffer belongs to the caller and is released with delete[].
  ASSERT_TRUE(tag.getPictureData(&data, &size));
  EXPECT_EQ(std::string(data, static_cast<size_t>(size)), "\x89PNG picture bytes");
  delete[] data;
  EXPECT_TRUE(std::filesystem::is_symlink(file("link.mp3")));
  EXPECT_EQ(std::filesystem::status(file("p.mp3")).permissions(), std::filesystem::perms(0640));
  ASSERT_TRUE(tag.open(QVString::fromUtf8(file("p.mp3"))));
  EXPECT_EQ(text(tag, 2), std::string(5000, 'x'));
  EXPECT_EQ(text(tag, 6), "Gm");
}

TEST_F(QVTagTest, UnreadableFilesOpenWithALoggedErrorAndStayUntouched) {
  // Twenty bytes are the 4-byte mark, the 4-byte block header and only 12 of the 34 bytes that
  // header announces.
  ByteVector truncatedFlac = fixtures::flac().mid(0, 20);
  // A tag header that declares a size of zero, with no audio after it. The explicit length is
  // needed because of the zero bytes.
  ByteVector id3WithoutAudio = ByteVector("ID3\x04\x00\x00\x00\x00\x00\x00", 10);
  std::vector<std::pair<std::string, ByteVector>> const cases = {
      {"Noise - Garbage.mp3", ByteVector(3000, '\x01')},
      {"Cut - Short.flac", truncatedFlac},
      {"Tag - Only.mp3", id3WithoutAudio},
  };
  for (auto const& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    fixtures::writeFile(file(name), bytes);
    QVTag tag;
    // Opening succeeds even though no tags can be read, and the artist then comes from the file
    // name. Edits, saves, properties and pictures all report failure.
    ASSERT_TRUE(tag.open(QVString::fromUtf8(file(name))));
    EXPECT_EQ(text(tag, 1), QVString::fromUtf8(name).getName().left(name.find(" - ")).toStdString());
    EXPECT_EQ(text(tag, 5), "");
    EXPECT_FALSE(tag.setField(1, "x"));
    EXPECT_FALSE(tag.save());
    int rate = 0, channels = 0, bits = 0, kbps = 0, ms = 0, fileBytes = 0;
    EXPECT_FALSE(tag.getAudioProperties(rate, channels, bits, kbps, ms, fileBytes));
    // With a file open, a failure sets the rate to -1; without a file the variables are left
    // alone, as the AudioProperties test shows.
    EXPECT_EQ(rate, -1);
    // Starting from a pointer that is not null shows that the failing call sets it to null itself.
    // The value is only compared and never followed.
    char* data = reinterpret_cast<char*>(1);
    int size = 0;
    EXPECT_FALSE(tag.getPictureData(&data, &size));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(fixtures::readFile(file(name)), bytes);
    EXPECT_NE(logged().find("tag: cannot read the tags of " + file(name)), std::string::npos);
  }
  EXPECT_NE(logged().find("tag: after saving NOT ok"), std::string::npos);
  // Opened again at every list refresh (for its artwork): its error is logged once per run.
  for (int i = 0; i < 3; ++i) {
    QVTag again;
    ASSERT_TRUE(again.open(QVString::fromUtf8(file("Noise - Garbage.mp3"))));
  }
  std::string const log = logged();
  std::string const line = "tag: cannot read the tags of " + file("Noise - Garbage.mp3");
  size_t const first = log.find(line);
  ASSERT_NE(first, std::string::npos);
  // The file has been opened four times by now, once in the loop over the cases and three times
  // just above, and still only one line names it.
  EXPECT_EQ(log.find(line, first + 1), std::string::npos);
}

// A disk that fills up while the new file is written must leave the old file whole.
TEST_F(QVTagTest, FailedWriteLeavesTheFileAsItWas) {
  writeMp3(file("f.mp3"), [](TagLib::ID3v2::Tag* tag) { tag->setTitle("Before"); });
  ByteVector const before = fixtures::readFile(file("f.mp3"));
  QVTag tag;
  ASSERT_TRUE(tag.open(QVString::fromUtf8(file("f.mp3"))));
  // The new title needs about 20000 bytes more, far beyond the 1000 the limit below allows, so the
  // write is sure to run out of room.
  ASSERT_TRUE(tag.setField(2, std::string(20000, 'y').c_str()));

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write fails with an error that save can handle.
  auto const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again afterwards without special rights.
  small.rlim_cur = before.size() + 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool const saved_ok = tag.save();
  // The limit and the handler are put back before anything is checked, so a failed expectation
  // cannot leave them in force for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved_ok);
  EXPECT_EQ(fixtures::readFile(file("f.mp3")), before);
  // The single entry is the song itself: the unfinished copy has been removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_NE(logged().find("tag: after saving NOT ok"), std::string::npos);
  // The object matches the file again, and a later save can still succeed.
  EXPECT_EQ(text(tag, 2), "Before");
  // A failed save must not spoil the object: the same one takes a new edit and saves it without
  // being reopened.
  ASSERT_TRUE(tag.setField(2, "After"));
  ASSERT_TRUE(tag.save());
  ASSERT_TRUE(tag.open(QVString::fromUtf8(file("f.mp3"))));
  EXPECT_EQ(text(tag, 2), "After");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // their shadow memory does not fit under an address-space limit
#else
constexpr bool kSanitized = false;
#endif

// The address space this process maps now, in bytes (0 when unknown).
size_t mappedBytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  // The file is read word by word, and the number after the label is in units of 1024 bytes. If
  // the file or the label is absent, the loop runs out and the result is 0.
  while (status >> word) {
    if (word == "VmSize:") {
      size_t kib = 0;
      status >> kib;
      return kib * 1024;
    }
  }
  return 0;
}

// A tag that outgrows its padding moves all the audio behind it. In a child process that may
// map only 64 MiB more than it already has, a file larger than that whole limit is retagged:
// the save goes through a copy on disk and never holds the file in memory.
TEST_F(QVTagTest, SavingAFileLargerThanTheMemoryLimit) {
  if (kSanitized) GTEST_SKIP() << "an address-space limit and a sanitizer's shadow memory exclude each other";
  // The limit is set relative to what is mapped already, because the child starts with all of the
  // parent's mappings.
  size_t const limitBytes = mappedBytes() + (size_t(64) << 20);
  // This fails when mappedBytes returned 0, since the limit is then exactly 64 MiB, and the test
  // stops before using a meaningless limit.
  ASSERT_GT(limitBytes, size_t(64) << 20);
  std::string const path = file("big.mp3");
  writeMp3(path, [](TagLib::ID3v2::Tag* tag) { tag->setTitle("Before"); });
  ByteVector const chunk = fixtures::payload(1 << 20);
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    // The loop ends only after more than limitBytes have been appended, so the file cannot fit in
    // the child's address space even with nothing else mapped.
    for (size_t written = 0; written <= limitBytes; written += chunk.size()) out.write(chunk.data(), chunk.size());
    ByteVector const frames = fixtures::mp3();  // the stream ends in whole frames, where readers look
    out.write(frames.data(), frames.size());
    ASSERT_TRUE(out.good());
  }
  size_t const sizeBefore = std::filesystem::file_size(path);
  ASSERT_GT(sizeBefore, limitBytes);

  // The limit is set in a child so that it ends with that process and the rest of the test run
  // keeps its memory.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{limitBytes, limitBytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    QVTag tag;
    bool ok = tag.open(QVString::fromUtf8(path)) && tag.setField(2, std::string(50000, 't').c_str()) && tag.save();
    // _exit skips the destructors and exit handlers the child inherited, which are the parent's to
    // run. The codes tell the failures apart: 3 when the limit could not be set, 1 when opening,
    // editing or saving failed.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  ASSERT_EQ(WEXITSTATUS(status), 0);

  EXPECT_GT(std::filesystem::file_size(path), sizeBefore + 50000);
  std::ifstream in(path, std::ios::binary);
  // The save may have added an ID3v1 tag of 128 bytes at the end.
  char id3v1[3] = {};
  in.seekg(-128, std::ios::end);
  in.read(id3v1, 3);
  std::streamoff const trailer = std::string(id3v1, 3) == "TAG" ? 128 : 0;
  // Steps back from the end over the optional trailer, the closing MP3 frames (40 * 417 = 16680
  // bytes) and one chunk, landing on the start of the last 1 MiB chunk.
  in.seekg(-std::streamoff(fixtures::mp3().size() + chunk.size()) - trailer, std::ios::end);
  std::string tail(chunk.size(), '\0');
  in.read(tail.data(), std::streamsize(tail.size()));
  EXPECT_TRUE(ByteVector(tail.data(), static_cast<unsigned int>(tail.size())) == chunk) << "the audio moved intact";
  QVTag tag;
  ASSERT_TRUE(tag.open(QVString::fromUtf8(path)));
  EXPECT_EQ(text(tag, 2), std::string(50000, 't'));
  // The copy on disk that the save worked through is gone, leaving only the song.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A damaged MP4 whose padding atom claims far more bytes than the file has: the tag writer would
// take the difference as padding to allocate and write. The file is not written at all.
TEST_F(QVTagTest, Mp4WithAnAtomLargerThanTheFileIsNotSavedInto) {
  std::string const path = file("d.m4a");
  fixtures::writeFile(path, fixtures::m4a());
  {
    // The first save makes the writer create its item list and the padding after it, which the
    // bare fixture does not have.
    QVTag tag;
    ASSERT_TRUE(tag.open(QVString::fromUtf8(path)));
    ASSERT_TRUE(tag.setField(2, "Title"));
    ASSERT_TRUE(tag.save());
  }
  ByteVector bytes = fixtures::readFile(path);
  // The padding the writer leaves after the tag.
  int const free = bytes.find("free", bytes.find("ilst"));
  // The atom's size is in the four bytes before its type, so the position must be at least 4. A
  // search that finds nothing returns a negative number and fails here too.
  ASSERT_GE(free, 4);
  unsigned const claimed = 64u << 20;
  // The size is stored with the most significant byte first: 64 MiB is 0x04000000, written as 04
  // 00 00 00.
  for (int i = 0; i < 4; ++i) bytes[free - 4 + i] = char((claimed >> (24 - 8 * i)) & 0xFF);
  fixtures::writeFile(path, bytes);

  QVTag tag;
  ASSERT_TRUE(tag.open(QVString::fromUtf8(path)));
  // The edit is accepted because it changes only the tag in memory; it is save that refuses the
  // file.
  ASSERT_TRUE(tag.setField(2, "Other"));
  EXPECT_FALSE(tag.save());
  // The comparison is with the damaged bytes, so the file must be neither written to nor repaired.
  EXPECT_EQ(fixtures::readFile(path), bytes);
  EXPECT_NE(logged().find("atoms larger than the file"), std::string::npos);
}

TEST_F(QVTagTest, AudioProperties) {
  // 8000 Hz mono 8-bit, 2.75 s: the length is whole seconds, the width is reported as 16.
  fixtures::writeFile(file("p.wav"), fixtures::wav(8000, 1, 8, 22000));
  QVTag tag;
  int rate = 0, channels = 0, bits = 0, kbps = 0, ms = 0, bytes = 0;
  // The object has not opened anything yet, so the call fails and leaves the variables as they
  // were.
  EXPECT_FALSE(tag.getAudioProperties(rate, channels, bits, kbps, ms, bytes));
  EXPECT_EQ(rate, 0);  // nothing written without a file
  ASSERT_TRUE(tag.open(QVString::fromUtf8(file("p.wav"))));
  ASSERT_TRUE(tag.getAudioProperties(rate, channels, bits, kbps, ms, bytes));
  EXPECT_EQ(rate, 8000);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(bits, 16);
  // 8000 samples of one 8-bit channel are 64000 bits per second, so the rate follows the real
  // width and not the 16 reported above.
  EXPECT_EQ(kbps, 64);
  // 22000 frames at 8000 Hz last 2.75 seconds, and the part below a whole second is dropped rather
  // than rounded up.
  EXPECT_EQ(ms, 2000);
  EXPECT_EQ(bytes, static_cast<int>(std::filesystem::file_size(file("p.wav"))));
}

TEST(QVTagIdsTest, IdsAndNumbers) {
  // The position in this list is the field number used by getField and setField, so the order must
  // not change.
  char const* const ids[] = {"numb", "arti", "titl", "bpmt", "time", "genr",
                             "pkey", "comm", "albm", "trck", "year", "fnam"};
  for (int i = 0; i < 12; ++i) {
    // Room for four letters and the terminator. The question marks make it visible if the call
    // writes nothing.
    char buffer[5] = "????";
    QVTag::getTagID(i, buffer);
    EXPECT_STREQ(buffer, ids[i]);
    EXPECT_STREQ(QVTag::getTagID2(i), ids[i]);
    EXPECT_EQ(QVTag::getTagID(ids[i]), i);
  }
  // An identifier matches only in full and in lower case; anything else gives -1, because 0 is a
  // valid number.
  EXPECT_EQ(QVTag::getTagID("ARTI"), -1);
  EXPECT_EQ(QVTag::getTagID("art"), -1);
  EXPECT_EQ(QVTag::getTagID(""), -1);
}

TEST(QVTagGenreTest, Id3v1Numbers) {
  // Spaces, tabs and line ends around the name are ignored. "Blues" is number 0, so callers must
  // test for -1 and not for zero to find an unknown genre.
  std::vector<std::pair<QVString, int>> const cases = {
      {" Rock ", 17}, {"Blues", 0}, {"\tTechno\n", 18}, {"", -1}, {"   ", -1}, {"Not A Genre", -1},
  };
  for (auto const& [genre, id] : cases) EXPECT_EQ(QVTag::getGenreIdFromString(genre), id) << genre.toStdString();
}

TEST(QVTagComposeTest, ArtistDashTitle) {
  // The separator appears only when both parts have text, so a missing artist or title leaves no
  // stray dash.
  EXPECT_EQ(QVTag::composeArtistTitleString("A", "T").toStdString(), "A - T");
  EXPECT_EQ(QVTag::composeArtistTitleString("", "T").toStdString(), "T");
  EXPECT_EQ(QVTag::composeArtistTitleString("A", "").toStdString(), "A");
  EXPECT_EQ(QVTag::composeArtistTitleString("", "").toStdString(), "");
}

}  // namespace
