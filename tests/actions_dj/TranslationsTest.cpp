/*
 * Loads small XML language files and reads the texts, labels and hints back by number. The tables
 * outlast a load, and a load changes only the entries its file names, so a test first sets the
 * entries it relies on and several load twice to see what stays. The cases cover wording rules,
 * refused files, length limits and numbers outside the tables. One test reads from several threads
 * during reloads, and the last one checks the English file the program comes with.
 */
#include "actions_dj/Translations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "actions_dj/ActionVocabulary.h"
#include "common/LanguageFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"

namespace {

// These must equal the positions in the vocabulary's tables: the files name entries by text, while
// the getters take numbers.
constexpr int kTxtOk = 1, kTxtCancel = 2, kTxtYes = 3, kTxtNo = 4;
constexpr int kCfg = 59, kCfg2 = 60, kPlayPause = 86;

// The body goes in as it is, so a caller escapes XML characters itself. Another `root` gives a
// well-formed file of the wrong kind.
std::string languageFile(std::string const& body, std::string const& root = "languagestrings") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root +
         " language=\"test\" targetversion=\"100\">\n" + body + "</" + root + ">\n";
}

class TranslationsTest : public testing::Test {
 protected:
  // Writes a language file into the test's folder and loads it.
  bool load(std::string const& body, std::string const& name = "lang.xml") {
    // A second load under the default name replaces the file on disk, but not the entries the
    // first load put in the tables.
    writeFileText(dir.file(name), languageFile(body));
    return LoadLanguage(QVString(dir.file(name).c_str()));
  }
  TempDir dir;
};

}  // namespace

TEST_F(TranslationsTest, FillsTextsAndGivesTheSettingsCaptionToBothSettingsButtons) {
  ASSERT_TRUE(load(R"(<string action="txt_ok" value="Fine"/>
                      <string action="txt_cancel" value="Stop"/>
                      <label action="cfg" value="Options"/>
                      <hint action="cfg" value="Open the options"/>
                      <label action="deck_play_pause" value="Go"/>)"));
  EXPECT_EQ(getTextName(kTxtOk), QVString("Fine"));
  EXPECT_EQ(getTextName(kTxtCancel), QVString("Stop"));
  EXPECT_EQ(getLabelName(kCfg), QVString("Options"));
  // The file never mentions cfg2; it takes over the label given for cfg, and the hint likewise.
  EXPECT_EQ(getLabelName(kCfg2), QVString("Options"));
  EXPECT_EQ(getHintName(kCfg), QVString("Open the options"));
  EXPECT_EQ(getHintName(kCfg2), QVString("Open the options"));
  EXPECT_EQ(getLabelName(kPlayPause), QVString("Go"));

  // Only the first settings button passes its wording on.
  ASSERT_TRUE(load(R"(<label action="cfg2" value="Second"/>)"));
  // The sharing goes one way: a label for cfg2 alone leaves the one cfg got from the earlier load.
  EXPECT_EQ(getLabelName(kCfg), QVString("Options"));
  EXPECT_EQ(getLabelName(kCfg2), QVString("Second"));
}

TEST_F(TranslationsTest, BackslashNBecomesABlankAndALineFeed) {
  // In the raw strings a backslash and an n are two characters, and they become two others, a
  // blank and a line feed, so the length stays the same. A lone backslash, \t and \N are kept as
  // written, and XML entities are decoded.
  struct Case {
    char const* inFile;
    char const* loaded;
  } const cases[] = {
      {R"(Line one\nLine two)", "Line one \nLine two"},
      {R"(\n\n)", " \n \n"},
      {R"(ends with \)", "ends with \\"},
      {R"(a\tb\N)", "a\\tb\\N"},
      {"caf\xC3\xA9 &amp; &quot;bar&quot;", "caf\xC3\xA9 & \"bar\""},
  };
  for (Case const& c : cases) {
    ASSERT_TRUE(load(std::string("<string action=\"txt_yes\" value=\"") + c.inFile + "\"/>"));
    EXPECT_EQ(getTextName(kTxtYes).toStdString(), c.loaded) << c.inFile;
  }
}

TEST_F(TranslationsTest, SkipsElementsThatNameNothingOrLackAValue) {
  // Gives two entries known values first, so that an element wrongly accepted below would be seen
  // to overwrite them.
  ASSERT_TRUE(load(R"(<string action="txt_no" value="No"/><label action="deck_play_pause" value="Play"/>)"));
  // Each element fails for its own reason: entry 0, an unknown name, a name from the other table,
  // a missing value or action, an unknown element, wrong case or an empty name. The load as a
  // whole still succeeds.
  ASSERT_TRUE(load(R"(<string action="_txt_none" value="x"/>
                      <label action="action_none" value="x"/>
                      <hint action="action_none" value="x"/>
                      <string action="txt_nothing" value="x"/>
                      <string action="deck_play_pause" value="x"/>
                      <label action="txt_no" value="x"/>
                      <string action="txt_no"/>
                      <label value="x"/>
                      <text action="txt_no" value="x"/>
                      <string action="TXT_NO" value="x"/>
                      <string action="" value="x"/>)"));
  EXPECT_EQ(getTextName(0), QVString());
  EXPECT_EQ(getLabelName(0), QVString());
  EXPECT_EQ(getHintName(0), QVString());
  EXPECT_EQ(getTextName(kTxtNo), QVString("No"));
  EXPECT_EQ(getLabelName(kPlayPause), QVString("Play"));
}

TEST_F(TranslationsTest, ALaterLoadOverwritesOnlyWhatItNames) {
  ASSERT_TRUE(load(R"(<string action="txt_ok" value="OK"/><string action="txt_cancel" value="Cancel"/>)"));
  // Within one file the later of two equal names wins, and the text the file leaves out keeps its
  // earlier wording.
  ASSERT_TRUE(load(R"(<string action="txt_ok" value="first"/><string action="txt_ok" value="last"/>)"));
  EXPECT_EQ(getTextName(kTxtOk), QVString("last"));
  EXPECT_EQ(getTextName(kTxtCancel), QVString("Cancel"));
}

TEST_F(TranslationsTest, RefusedFilesLeaveTheTablesAsTheyWere) {
  ASSERT_TRUE(load(R"(<string action="txt_ok" value="kept"/>)"));
  // The second file breaks off after a complete element for txt_ok. Since "kept" must survive it,
  // no entry may be stored before the whole file has been accepted.
  std::string const refused[] = {
      "",
      "<languagestrings><string action=\"txt_ok\" value=\"broken\"/>",
      languageFile("<string action=\"txt_ok\" value=\"wrong root\"/>", "preferences"),
  };
  for (std::string const& text : refused) {
    writeFileText(dir.file("bad.xml"), text);
    EXPECT_FALSE(LoadLanguage(QVString(dir.file("bad.xml").c_str()))) << text;
  }
  EXPECT_FALSE(LoadLanguage(QVString(dir.file("missing.xml").c_str())));
  // A folder in place of a file has to be refused like a missing file.
  EXPECT_FALSE(LoadLanguage(QVString(dir.path().c_str())));
  EXPECT_EQ(getTextName(kTxtOk), QVString("kept"));

  // The target version is the checker's business; a load takes an old file as it is.
  writeFileText(dir.file("old.xml"),
                "<languagestrings language=\"old\" targetversion=\"99\"><string action=\"txt_ok\" "
                "value=\"old\"/></languagestrings>");
  EXPECT_TRUE(LoadLanguage(QVString(dir.file("old.xml").c_str())));
  EXPECT_EQ(getTextName(kTxtOk), QVString("old"));
}

TEST_F(TranslationsTest, LongValuesAreCutOnACharacterBoundary) {
  // A text holds at most 4095 bytes. After 4094 letters a two-byte character would need bytes 4095
  // and 4096, so it is dropped whole and 4094 bytes remain.
  std::string value(4094, 'a');
  value += "\xC3\xA9\xC3\xA9";  // the first two-byte character straddles byte 4095
  ASSERT_TRUE(load("<string action=\"txt_ok\" value=\"" + value + "\"/>"));
  EXPECT_EQ(getTextName(kTxtOk).toStdString(), std::string(4094, 'a'));

  // Here 4093 letters and one two-byte character make exactly 4095 bytes, so nothing is cut.
  std::string fits(4093, 'b');
  fits += "\xC3\xA9";
  ASSERT_TRUE(load("<string action=\"txt_ok\" value=\"" + fits + "\"/>"));
  EXPECT_EQ(getTextName(kTxtOk).toStdString(), fits);
}

TEST_F(TranslationsTest, IdsOutsideTheTablesGiveEmptyTexts) {
  // Loads entries near the ends of the tables first, so the empty results below cannot come from
  // tables that were never filled. 273 is the last text id.
  ASSERT_TRUE(load(R"(<string action="txt_sd_menu_exit" value="Quit"/><label action="browser" value="B"/>)"));
  EXPECT_EQ(getTextName(273), QVString("Quit"));
  EXPECT_EQ(getLabelName(638), QVString("B"));
  for (int id : {-1, kTextIdCount, 100000}) EXPECT_EQ(getTextName(id), QVString()) << id;
  for (int action : {-1, kActionCount, 100000}) {
    EXPECT_EQ(getLabelName(action), QVString()) << action;
    EXPECT_EQ(getHintName(action), QVString()) << action;
  }
}

// Readers (the render thread drawing captions) keep fetching while the settings dialog
// switches between two languages; every fetched text must be one of the two wordings, whole.
TEST_F(TranslationsTest, ReadersSeeOneWholeWordingWhileALanguageIsReloaded) {
  // The two wordings differ in both length and digit, so a text cut short or mixed from both
  // equals neither.
  std::string const one(300, '1'), two(500, '2');
  auto body = [](std::string const& v) {
    return "<string action=\"txt_ok\" value=\"" + v + "\"/><label action=\"crossfader\" value=\"" + v +
           "\"/><hint action=\"crossfader\" value=\"" + v + "\"/>";
  };
  writeFileText(dir.file("one.xml"), languageFile(body(one)));
  writeFileText(dir.file("two.xml"), languageFile(body(two)));
  // One wording must be in place before the readers start, or they would count whatever an earlier
  // test left as bad.
  ASSERT_TRUE(LoadLanguage(QVString(dir.file("one.xml").c_str())));

  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        for (QVString const& v : {getTextName(kTxtOk), getLabelName(294), getHintName(294)}) {
          std::string s = v.toStdString();
          // Readers only count mismatches in an atomic; the check itself is made on the main
          // thread after they have ended.
          if (s != one && s != two) bad.fetch_add(1);
        }
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    // Even rounds load the second file. As the first is already loaded, each of the 200 loads
    // really changes the wording.
    ASSERT_TRUE(LoadLanguage(QVString(dir.file(i % 2 ? "one.xml" : "two.xml").c_str())));
  }
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
}

// The file a first run loads: every text id the system uses has a wording, every action a
// label and a hint, and the file passes the start-up check.
TEST(EnglishLanguageFileTest, GivesEveryTextLabelAndHint) {
  std::filesystem::path const source = std::filesystem::path(testpaths::dataDir()).parent_path().parent_path();
  QVString const path((source / "resources/languages/english.xml").c_str());
  ASSERT_TRUE(CheckLanguageFile(path, 0));
  TQVLanguageScan scan = ScanForLanguages(path.getPath());
  // `selection` is used as an index into the records on the next line, so a negative one must stop
  // the test here.
  ASSERT_GE(scan.selection, 0);
  EXPECT_EQ(languageChoiceText(scan.records[scan.selection]), QVString("English (english)"));
  ASSERT_TRUE(LoadLanguage(path));
  // Starts at 1 because entry 0 cannot be given a text, and passes over the empty slots, which
  // have no name a file could use.
  for (int id = 1; id < kTextIdCount; ++id) {
    if (CTXTIDS_REALNAMES[id]) {
      EXPECT_FALSE(getTextName(id).isEmpty()) << CTXTIDS_REALNAMES[id];
    }
  }
  // Leaves out the first and last rows, action_none and action_lastaction, and so covers rows 1 to
  // 638.
  for (int a = 1; a < kActionCount - 1; ++a) {
    EXPECT_FALSE(getLabelName(a).isEmpty()) << GetActionName(a);
    EXPECT_FALSE(getHintName(a).isEmpty()) << GetActionName(a);
  }

  // Two texts are formats: the deck caption takes the deck letter, the clean-up report a count.
  QVString deck;
  // The label itself is the format string, so its wording must keep a conversion that prints a
  // character: 'A' + 1 comes out as B.
  deck.printf(getLabelName(GetActionIndex("label_deck")), 'A' + 1);
  EXPECT_EQ(deck, QVString("Deck B"));
  QVString removed;
  // The count goes in the same way, so a wording without a number conversion would lose the 3.
  removed.printf(getTextName(GetTextIndex("txt_deadfiles_removed")), 3);
  EXPECT_TRUE(removed.contains("3")) << removed.toStdString();
}
