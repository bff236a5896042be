// Making a language active: the user's copy in the Settings folder, taken from the resources'
// English file without asking, or from the user's choice when there is none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "actions_dj/ActionVocabulary.h"
#include "actions_dj/Translations.h"
#include "main_dj/frame/QVAppState.h"
#include "main_dj/QVApplication.h"
#include "main_dj/QVApplicationFolders.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Builds a language file with a single string. The tests compare files with its result exactly, so
// it also serves as the expected content; the text goes in unescaped and must be valid inside an
// XML attribute.
std::string languageFile(char const* language, char const* text) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<languagestrings language=\"") + language +
         "\" locale=\"" + language + "\" targetversion=\"100\">\n<string action=\"txt_ok\" value=\"" + text +
         "\"/>\n</languagestrings>\n";
}

// Points resources and settings at a temporary folder and puts a recording function in place of
// the language dialog, so a test can set the user's answer and count the questions.
class LoadLanguageFileOrShowLanguageSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "resources" / "languages");
    fs::create_directories(dir.path() / "Settings");
    setenv("VELMORANT_RESOURCES_DIR", dir.file("resources").c_str(), 1);
    savedSettings = appState().folders.settings;
    appState().folders.settings = QVString::fromUtf8(dir.file("Settings") + "/");
    // Reads answer when called, so a test can change it between two loads. It captures this
    // fixture and must be removed in TearDown.
    setLanguageChooser([this](TQVLanguageScan const& scan) {
      ++asked;
      offered = static_cast<int>(scan.records.size());
      return answer;
    });
  }
  void TearDown() override {
    setLanguageChooser(nullptr);
    appState().folders.settings = savedSettings;
    unsetenv("VELMORANT_RESOURCES_DIR");
  }
  std::string active() const { return dir.file("Settings/language.xml"); }

  TempDir dir;
  QVString savedSettings;
  // The index of the chosen record; -1 stands for cancelling.
  int answer = -1;
  int asked = 0;
  int offered = 0;
};

TEST_F(LoadLanguageFileOrShowLanguageSelectorTest, TheEnglishFileBecomesTheUsersCopyWithoutAskingAndReplacesADamagedOne) {
  writeFileText(dir.file("resources/languages/english.xml"), languageFile("english", "Hello"));
  // The empty entry writes nothing, so the first pass starts without a user's copy. The second
  // overwrites the copy made by the first with cut-off XML, which must be replaced in turn.
  for (char const* existing : {"", "<languagestrings language=\"x\"><string id=\"1\">cut"}) {
    if (existing[0] != '\0') writeFileText(active(), existing);
    ASSERT_TRUE(LoadLanguageFileOrShowLanguageSelector());
    EXPECT_EQ(readFileText(active()), languageFile("english", "Hello"));
    EXPECT_EQ(getTextName(GetTextIndex("txt_ok")).toStdString(), "Hello");
  }
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(readFileText(dir.file("resources/languages/english.xml")), languageFile("english", "Hello"))
      << "the resources are only read";
}

TEST_F(LoadLanguageFileOrShowLanguageSelectorTest, WithoutTheEnglishFileTheUserChoosesOrCancels) {
  writeFileText(dir.file("resources/languages/deutsch.xml"), languageFile("deutsch", "Hallo"));
  ASSERT_FALSE(LoadLanguageFileOrShowLanguageSelector()) << "cancelled";
  // Cancelling must leave no file behind, or the next load would take a language as already
  // active.
  EXPECT_FALSE(fs::exists(active()));
  answer = 0;
  ASSERT_TRUE(LoadLanguageFileOrShowLanguageSelector());
  // One question was cancelled and one answered; the load further down must leave the count at 2.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(offered, 1);
  EXPECT_EQ(getTextName(GetTextIndex("txt_ok")).toStdString(), "Hallo");
  ASSERT_TRUE(LoadLanguageFileOrShowLanguageSelector());
  EXPECT_EQ(asked, 2) << "an active language is not asked for again";
}

}  // namespace
