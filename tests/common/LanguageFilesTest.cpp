/*
 * Exercises the check of one language XML file and the scan of a folder of them, using real files
 * in a temporary folder. The log goes to a second folder, so it never turns up among the scanned
 * files. Outcomes are read from the returned value, from what is left on disk and from the log
 * text. GetLanguageFilename takes only an index, so its answer depends on the latest
 * ScanForLanguages call.
 */
#include "common/LanguageFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/QVLogging.h"
#include "tests/support/TempDir.h"

namespace {

// The attributes go into the root tag as they stand, so a caller can leave one out or give a bad
// value. The root name is used in both tags, which keeps the XML well formed even under a wrong
// root.
std::string languageFile(std::string const& attributes, std::string const& root = "languagestrings") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " " + attributes +
         "><string action=\"txt_ok\" value=\"OK\"/></" + root + ">\n";
}

QVString pathText(std::string const& path) { return QVString(path.c_str()); }

class LanguageFilesTest : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a log.
  void SetUp() override { ASSERT_TRUE(QVLogging::getInstance()->openLogFile(logDir.file("log.txt").c_str())); }
  void TearDown() override { QVLogging::getInstance()->closeLogFile(); }
  // Reads the file while the logger still has it open, so a message must reach the disk before the
  // call that logs it returns.
  std::string logged() { return readFileText(logDir.file("log.txt")); }

  TempDir dir;
  TempDir logDir;
};

}  // namespace

TEST_F(LanguageFilesTest, CheckAcceptsCurrentFilesAndLogsAndDeletesBadOnes) {
  struct Case {
    char const* text;
    // The logged version is -1 when the attribute is absent and 0 for the text "new". The lowest
    // accepted version is 100, so 99 is the nearest failing value.
    char const* logLine;  // nullptr: a usable file
  } const cases[] = {
      {"language=\"english\" targetversion=\"100\"", nullptr},
      {"language=\"english\" targetversion=\"120\"", nullptr},
      {"language=\"english\" targetversion=\"99\"",
       "lang: xml targetversion is not correct - oldestCompatibleVer=100, ver=99"},
      {"language=\"english\"", "lang: xml targetversion is not correct - oldestCompatibleVer=100, ver=-1"},
      {"language=\"english\" targetversion=\"new\"",
       "lang: xml targetversion is not correct - oldestCompatibleVer=100, ver=0"},
      {"<not xml", "lang: xml is bad formed"},
      {"<languagestrings targetversion=\"100\">", "lang: xml is bad formed"},
      {"ROOT:preferences", "lang: xml root element is not languagestrings"},
  };
  for (Case const& c : cases) {
    std::string text = c.text;
    // Text after "ROOT:" names another root element, text that begins with '<' is written
    // unchanged so that it can be malformed, and the rest are attributes for a languagestrings
    // root.
    if (text.rfind("ROOT:", 0) == 0) {
      text = languageFile("targetversion=\"100\"", text.substr(5));
    } else if (text[0] != '<') {
      text = languageFile(text);
    }
    // The file is written anew for each flag value.
    for (int deleteIfBad : {0, 1}) {
      std::string path = dir.file("language.xml");
      writeFileText(path, text);
      bool ok = CheckLanguageFile(pathText(path), deleteIfBad);
      EXPECT_EQ(ok, c.logLine == nullptr) << c.text;
      // A usable file survives both flag values; a bad one survives 0 and is gone after 1.
      EXPECT_EQ(std::filesystem::exists(path), ok || !deleteIfBad) << c.text << " delete " << deleteIfBad;
      if (c.logLine) {
        EXPECT_NE(logged().find(c.logLine), std::string::npos) << c.text;
      }
    }
  }
}

TEST_F(LanguageFilesTest, CheckOfAMissingPathOrAFolderTouchesNothing) {
  EXPECT_FALSE(CheckLanguageFile(pathText(dir.file("missing.xml")), 1));
  std::filesystem::create_directory(dir.file("folder.xml"));
  EXPECT_FALSE(CheckLanguageFile(pathText(dir.file("folder.xml")), 1));
  // The folder is empty, so a plain std::filesystem::remove would have deleted it.
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.xml")));
  EXPECT_EQ(logged(), "");
}

TEST_F(LanguageFilesTest, ScanListsCurrentLanguageFilesAndSelectsEnglish) {
  writeFileText(dir.file("en.xml"), languageFile("language=\"english\" locale=\"English\" targetversion=\"100\""));
  writeFileText(dir.file("old.xml"), languageFile("language=\"german\" locale=\"Deutsch\" targetversion=\"99\""));
  // With no locale attribute the language name takes its place, hence "french (french)" below.
  writeFileText(dir.file("fr.xml"), languageFile("language=\"french\" targetversion=\"120\""));
  // None of these is a language file.
  writeFileText(dir.file("nolanguage.xml"), languageFile("locale=\"Nowhere\" targetversion=\"100\""));
  writeFileText(dir.file("prefs.xml"), languageFile("language=\"x\" targetversion=\"100\"", "preferences"));
  writeFileText(dir.file("notes.txt"), "just text");
  std::filesystem::create_directory(dir.file("sub.xml"));

  TQVLanguageScan scan = ScanForLanguages(pathText(dir.path().string()));
  ASSERT_EQ(scan.records.size(), 2u);
  std::vector<std::string> entries;
  for (TQVLanguageRecord const& r : scan.records) entries.push_back(languageChoiceText(r).toStdString());
  // A directory listing has no fixed order, so the entries are sorted before they are compared.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"English (english)", "french (french)"}));

  // Fatal, because the next line uses the selection as an index.
  ASSERT_GE(scan.selection, 0);
  TQVLanguageRecord const& selected = scan.records[scan.selection];
  EXPECT_EQ(selected.language, QVString("english"));
  EXPECT_EQ(selected.path, pathText(dir.file("en.xml")));
  EXPECT_EQ(selected.targetVersion, 100);
  // Indexes follow the order of scan.records, so a position in the list also finds its path.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(GetLanguageFilename(i), scan.records[i].path);
  EXPECT_EQ(GetLanguageFilename(2), QVString());
  EXPECT_EQ(GetLanguageFilename(5), QVString());
  EXPECT_EQ(GetLanguageFilename(-1), QVString());
}

// An "english" file too old to be listed must not leave the selection pointing at it: the
// position would then name another language, or one past the last entry.
TEST_F(LanguageFilesTest, ScanSelectsTheFirstEntryWhenEnglishIsNotListed) {
  writeFileText(dir.file("en.xml"), languageFile("language=\"english\" targetversion=\"99\""));
  writeFileText(dir.file("it.xml"), languageFile("language=\"italian\" targetversion=\"100\""));
  // The trailing slash covers the second way of writing a folder path.
  TQVLanguageScan scan = ScanForLanguages(pathText(dir.path().string() + "/"));
  ASSERT_EQ(scan.records.size(), 1u);
  EXPECT_EQ(scan.records[0].language, QVString("italian"));
  EXPECT_EQ(scan.selection, 0);
}

TEST_F(LanguageFilesTest, ScanHoldsAtMost32Files) {
  for (int i = 0; i < 40; ++i) {
    writeFileText(dir.file("l" + std::to_string(i) + ".xml"),
                  languageFile("language=\"l" + std::to_string(i) + "\" targetversion=\"100\""));
  }
  TQVLanguageScan scan = ScanForLanguages(pathText(dir.path().string()));
  // Which 32 of the 40 files are kept depends on the listing order, so only the count is checked.
  EXPECT_EQ(scan.records.size(), 32u);
  EXPECT_FALSE(GetLanguageFilename(31).isEmpty());
  EXPECT_EQ(GetLanguageFilename(32), QVString());
}

TEST_F(LanguageFilesTest, ScanOfAnEmptyOrMissingFolderFindsNothing) {
  writeFileText(dir.file("en.xml"), languageFile("language=\"english\" targetversion=\"100\""));
  // This first scan fills the stored list, so the loop below can show that a later scan clears it.
  ASSERT_EQ(ScanForLanguages(pathText(dir.path().string())).records.size(), 1u);

  for (std::string folder : {dir.file("missing"), logDir.path().string() + "/empty", std::string()}) {
    // Creating a folder that already exists is not an error, so this can run on every pass.
    std::filesystem::create_directory(logDir.path() / "empty");
    TQVLanguageScan scan = ScanForLanguages(pathText(folder));
    EXPECT_TRUE(scan.records.empty()) << folder;
    EXPECT_EQ(scan.selection, -1) << folder;
    EXPECT_EQ(GetLanguageFilename(0), QVString()) << "a scan forgets the previous one";
  }
}
