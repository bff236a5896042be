/*
 * Checks how the application's folder paths are formed: the resources folder from an environment
 * variable or from the executable's place, the start-up folders from one process-wide record, and
 * the documents folder from the desktop's user-dirs file. Environment variables and that record
 * outlive a single test, so variables are changed through a guard object that puts them back, and
 * the record is emptied by hand. The expected default path is worked out from the running binary,
 * so the build folder does not matter.
 */
#include "common/AppFolders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace {

// Sets or clears an environment variable for one test and restores it afterwards.
class ScopedEnv {
 public:
  // Keeps only the pointer to the name, so the name must outlive the guard. The old value is
  // copied before the change, because setenv may invalidate the string getenv returned. A null
  // value clears the variable.
  ScopedEnv(char const* name, char const* value) : name_(name) {
    if (char const* old = getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  char const* name_;
  bool had_ = false;
  std::string old_;
};

std::string executableFolder() {
  char buffer[4096];
  // readlink adds no terminator, so the path is built from the returned length. On failure the
  // path is empty, rfind gives npos, npos + 1 wraps to 0 and the result is an empty string.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string path(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

TEST(GetResourcesDirTest, RelativeFormsAllNameTheSameFolder) {
  ScopedEnv env(kResourcesDirVariable, "/opt/vm/res");
  struct Case {
    char const* relative;
    char const* expected;
  } const cases[] = {
      {"languages", "/opt/vm/res/languages/"}, {"/languages/", "/opt/vm/res/languages/"},
      {"/languages", "/opt/vm/res/languages/"}, {"", "/opt/vm/res/"},
      {"/", "/opt/vm/res/"},                     {"a", "/opt/vm/res/a/"},
      {"skins/Default", "/opt/vm/res/skins/Default/"},
  };
  for (Case const& c : cases) EXPECT_EQ(getResourcesDir(c.relative).toStdString(), c.expected) << c.relative;
}

TEST(GetResourcesDirTest, DefaultsToTheResourcesFolderBesideTheExecutable) {
  ScopedEnv env(kResourcesDirVariable, nullptr);
  char buffer[kResourcesDirBytes];
  GetResourcesDir_Apple(buffer);
  EXPECT_EQ(std::string(buffer), executableFolder() + "resources/");
  EXPECT_EQ(getResourcesDir("samples").toStdString(), executableFolder() + "resources/samples/");
}

TEST(GetResourcesDirTest, APathTooLongForTheBufferGivesNothingRatherThanACut) {
  // One slash plus kResourcesDirBytes letters exceeds the buffer even before the terminator is
  // counted.
  std::string longPath = "/" + std::string(kResourcesDirBytes, 'r');
  ScopedEnv env(kResourcesDirVariable, longPath.c_str());
  char buffer[kResourcesDirBytes];
  GetResourcesDir_Apple(buffer);
  EXPECT_STREQ(buffer, "");
}

TEST(AppFoldersTest, AccessorsReturnTheStartUpValues) {
  processFolders().app = "/work/app";
  processFolders().userHome = "/home/dj/";
  processFolders().samples = "/home/dj/Documents/Velmorant/Samples/";
  EXPECT_EQ(GetAppDir().toStdString(), "/work/app");
  EXPECT_EQ(GetUserHomeDir().toStdString(), "/home/dj/");
  EXPECT_EQ(GetSamplesDir().toStdString(), "/home/dj/Documents/Velmorant/Samples/");
  QVString copy;
  EXPECT_TRUE(getiTunesLibraryXmlPath_Apple(&copy) == false && copy.isEmpty());
  EXPECT_FALSE(getiTunesLibraryXmlPath_Apple(nullptr));
  processFolders().app = processFolders().userHome = processFolders().samples = QVString();
}

TEST(GetDocumentsFolderTest, FollowsTheUserDirsFileElseHomeDocuments) {
  TempDir dir;
  std::string home = dir.path().string();
  ScopedEnv homeEnv("HOME", home.c_str());
  ScopedEnv configEnv("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(getDocumentsFolder_Apple().toStdString(), home + "/Documents");

  std::filesystem::create_directory(dir.file(".config"));
  writeFileText(dir.file(".config/user-dirs.dirs"), "# written by the desktop\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(getDocumentsFolder_Apple().toStdString(), home + "/Dokumente");

  // XDG_CONFIG_HOME moves the file; one without the entry falls back again.
  ScopedEnv movedEnv("XDG_CONFIG_HOME", (home + "/elsewhere").c_str());
  // Nothing was created under "elsewhere", so no entry is found there. The guards end in reverse
  // order: the variable is first unset again, then given its value from before the test.
  EXPECT_EQ(getDocumentsFolder_Apple().toStdString(), home + "/Documents");
}
