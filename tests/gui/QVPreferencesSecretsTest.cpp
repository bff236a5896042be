// Where the broadcast password is kept: in a desktop secret store when one runs (the settings
// file holding only a reference), else in the file, readable by its owner only, with the user
// told once. Files from before the secret store keep their password.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "common/UserNotices.h"
#include "gui/QVPreferences.h"
#include "gui/QVSecretKeeper.h"
#include "tests/support/TempDir.h"

namespace {

constexpr char kPassword[] = "hunter2 & <more>";
std::string const kOldFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<preferences version=\"100\">\n"
    "\t<pref name=\"BroadcastHost\" value=\"localhost\" type=\"3\" />\n"
    "\t<pref name=\"BroadcastPass\" value=\"hunter2 &amp; &lt;more&gt;\" type=\"3\" />\n</preferences>\n";

// A keyring in memory that can be away, or refuse to store.
class StandInKeeper : public QVSecretKeeper {
 public:
  bool available() override { return running; }
  bool store(std::string const& name, std::string const& value) override {
    ++stores;
    if (!accepts) return false;
    secrets[name] = value;
    return true;
  }
  std::optional<std::string> lookup(std::string const& name) override {
    if (!running) return std::nullopt;
    auto it = secrets.find(name);
    return it == secrets.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  bool clear(std::string const& name) override {
    secrets.erase(name);
    return true;
  }
  bool running = true;
  bool accepts = true;
  int stores = 0;
  std::map<std::string, std::string> secrets;
};

class QVPreferencesSecretsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeText(file, kOldFile);
    ::chmod(file.c_str(), 0644);
    takeUserNotices();
  }
  // The application's store as start-up makes it.
  std::unique_ptr<QVPreferences> open(QVSecretKeeper* keeper) {
    auto prefs = std::make_unique<QVPreferences>(file.c_str(), nullptr);
    prefs->markSecret("BroadcastPass");
    prefs->setSecretKeeper(keeper);
    prefs->loadAll(nullptr);
    return prefs;
  }
  static std::string password(QVPreferences const& prefs) {
    char buf[128] = {};
    prefs.getValue("BroadcastPass", buf, sizeof buf);
    return buf;
  }
  unsigned mode() const {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
  }
  std::string text() const { return readText(file); }
  static void writeText(std::string const& path, std::string const& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  static std::string readText(std::string const& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
      std::fclose(f);
    }
    return out;
  }

  TempDir dir;
  std::string const file = dir.file("preferences.xml");
};

// No keeper at all, one that is not running, and the desktop's own with no session bus (as in
// CI): the password stays readable, the file is the owner's alone from the load on, and the
// user hears of it once, for good.
TEST_F(QVPreferencesSecretsTest, WithoutASecretStoreThePasswordStaysInAnOwnerOnlyFileToldOnce) {
  StandInKeeper away;
  away.running = false;
  char const* const bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string const busAddress = bus != nullptr ? bus : "";
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  struct Case {
    char const* what;
    QVSecretKeeper* keeper;
  } const cases[] = {{"no keeper", nullptr}, {"keeper away", &away}, {"desktop, no bus", &desktopSecretKeeper()}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    auto prefs = open(c.keeper);
    EXPECT_EQ(password(*prefs), kPassword);
    EXPECT_EQ(mode(), 0600u) << "a readable file with a password in it";
    ASSERT_TRUE(prefs->saveAll(nullptr));
    EXPECT_EQ(mode(), 0600u);
    EXPECT_NE(text().find("hunter2"), std::string::npos);
    auto notices = takeUserNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("unencrypted"), std::string::npos);
    EXPECT_NE(notices[0].find(file), std::string::npos);
    EXPECT_EQ(notices[0].find("hunter2"), std::string::npos);

    prefs->setValue("BroadcastHost", "example.org", 0, false, false);
    ASSERT_TRUE(prefs->saveAll(nullptr));
    auto again = open(c.keeper);
    EXPECT_EQ(password(*again), kPassword);
    again->setValue("BroadcastPass", "another", 0, false, false);
    ASSERT_TRUE(again->saveAll(nullptr));
    EXPECT_TRUE(takeUserNotices().empty()) << "told more than once";
  }
  if (!busAddress.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);
}

// With a running store an old file's clear password moves there at the first save, the file
// keeps only a reference, and the next start reads the password back. A change is stored
// anew, an unchanged one is not stored at every save, and a cleared one leaves the store.
TEST_F(QVPreferencesSecretsTest, WithASecretStoreTheFileHoldsOnlyAReference) {
  StandInKeeper keeper;
  auto prefs = open(&keeper);
  EXPECT_EQ(password(*prefs), kPassword);
  ASSERT_TRUE(prefs->saveAll(nullptr));
  EXPECT_EQ(text().find("hunter2"), std::string::npos) << text();
  EXPECT_NE(text().find("name=\"BroadcastPass\" value=\"\" type=\"3\" secret=\"desktop\""), std::string::npos) << text();
  EXPECT_EQ(keeper.secrets["BroadcastPass"], kPassword);
  EXPECT_TRUE(takeUserNotices().empty());

  auto restarted = open(&keeper);
  EXPECT_EQ(password(*restarted), kPassword);
  char forScript[128] = "x";
  restarted->getValueForScript("BroadcastPass", forScript, sizeof forScript);
  EXPECT_STREQ(forScript, "");
  restarted->setValue("BroadcastHost", "example.org", 0, false, false);
  ASSERT_TRUE(restarted->saveAll(nullptr));
  EXPECT_EQ(keeper.stores, 1);
  restarted->setValue("BroadcastPass", "new one", 0, false, false);
  ASSERT_TRUE(restarted->saveAll(nullptr));
  EXPECT_EQ(keeper.secrets["BroadcastPass"], "new one");
  EXPECT_EQ(text().find("new one"), std::string::npos);
  restarted->setValue("BroadcastPass", "", 0, false, false);
  ASSERT_TRUE(restarted->saveAll(nullptr));
  EXPECT_EQ(keeper.secrets.count("BroadcastPass"), 0u);
  EXPECT_EQ(text().find("secret="), std::string::npos);
  EXPECT_EQ(password(*open(&keeper)), "");
}

// The store away at a start (a locked keyring): the password is not there to use, the user is
// told, and the reference survives the saves of that session, so the next start finds it. A
// store that refuses a password leaves it in the file instead of losing it.
TEST_F(QVPreferencesSecretsTest, AStoreAwayOrRefusingLosesNoPassword) {
  StandInKeeper keeper;
  ASSERT_TRUE(open(&keeper)->saveAll(nullptr));
  keeper.running = false;
  auto locked = open(&keeper);
  EXPECT_EQ(password(*locked), "");
  EXPECT_EQ(takeUserNotices().size(), 1u);
  locked->setValue("BroadcastHost", "example.org", 0, false, false);
  ASSERT_TRUE(locked->saveAll(nullptr));
  EXPECT_NE(text().find("secret=\"desktop\""), std::string::npos);
  keeper.running = true;
  EXPECT_EQ(password(*open(&keeper)), kPassword);

  StandInKeeper refusing;
  refusing.accepts = false;
  auto prefs = open(&refusing);
  prefs->setValue("BroadcastPass", "kept in the file", 0, false, false);
  ASSERT_TRUE(prefs->saveAll(nullptr));
  EXPECT_NE(text().find("kept in the file"), std::string::npos);
  EXPECT_EQ(mode(), 0600u);
  EXPECT_EQ(password(*open(&refusing)), "kept in the file");
}

}  // namespace
