// Language files: checking, listing and loading one. A file that does not load leaves every
// text, label and hint as it was.
#include <filesystem>
#include <string>
#include <vector>

#include "actions_dj/ActionVocabulary.h"
#include "actions_dj/Translations.h"
#include "common/LanguageFiles.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

std::vector<QVString> snapshot() {
  std::vector<QVString> all;
  all.reserve(kTextIdCount + 2 * kActionCount);
  for (int i = 0; i < kTextIdCount; ++i) all.push_back(getTextName(i));
  for (int i = 0; i < kActionCount; ++i) all.push_back(getLabelName(i));
  for (int i = 0; i < kActionCount; ++i) all.push_back(getHintName(i));
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Some wording in place, so that a failed load has something to lose.
  std::string const good =
      "<languagestrings language=\"fuzz\" targetversion=\"100\">"
      "<string action=\"txt_ok\" value=\"Gut\"/><label action=\"cfg\" value=\"Einstellungen\"/>"
      "<hint action=\"close\" value=\"Schlie\xC3\x9F" "en\"/></languagestrings>";
  std::string const path = fuzz::writeInput("good.xml", reinterpret_cast<uint8_t const*>(good.data()), good.size());
  if (!LoadLanguage(QVString::fromUtf8(path))) fuzz::fail("loading the starting language", __FILE__, __LINE__);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const folder = fuzz::scratchFolder() + "languages/";
  fuzz::emptyFolder(folder);
  std::filesystem::create_directories(folder);
  std::string const path = folder + "lang.xml";
  fuzz::writeInput("languages/lang.xml", data, size);
  QVString const file = QVString::fromUtf8(path);

  TQVLanguageScan scan = ScanForLanguages(QVString::fromUtf8(folder));
  FUZZ_CHECK(scan.records.size() <= 1);
  FUZZ_CHECK(scan.selection == (scan.records.empty() ? -1 : 0));
  if (!scan.records.empty()) {
    FUZZ_CHECK(scan.records[0].targetVersion >= kOldestCompatibleLanguageVersion);
    FUZZ_CHECK(GetLanguageFilename(0) == file);
    (void)languageChoiceText(scan.records[0]);
  }
  bool const usable = CheckLanguageFile(file, 0);
  // The listing also needs a language name; anything it lists must pass the check.
  FUZZ_CHECK(usable || scan.records.empty(), "a listed file fails the check");

  std::vector<QVString> before = snapshot();
  if (!LoadLanguage(file)) {
    FUZZ_CHECK(snapshot() == before, "a failed load changed the wording");
  }
  // With deleteIfBad a bad file goes, a good one stays.
  CheckLanguageFile(file, 1);
  FUZZ_CHECK(std::filesystem::exists(path) == usable);
  return 0;
}
