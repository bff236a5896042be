// The desktop keyring path against a real Secret Service. The test starts a private session bus
// (dbus-run-session) with a keyring daemon on it (gnome-keyring-daemon, its keyring in a
// temporary home) and runs its child there, so that nothing of a user's own session is read or
// written: the child stores a password through the desktop keeper, and through the settings
// store as start-up sets it up, and reads it back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/QVPreferences.h"
#include "gui/QVSecretKeeper.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

constexpr char kChildVariable[] = "VELMORANT_KEYRING_CHILD";

// The program's full path when `name` is found on PATH; empty otherwise.
std::string onPath(char const* name) {
  char const* path = std::getenv("PATH");
  std::string const folders = path != nullptr ? path : "";
  for (size_t from = 0; from <= folders.size();) {
    size_t const to = std::min(folders.find(':', from), folders.size());
    std::string const candidate = folders.substr(from, to - from) + "/" + name;
    if (to > from && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    from = to + 1;
  }
  return {};
}

// Runs the child test in a session of its own; its output goes to `output`. The exit status,
// or -1 when it did not end within a minute (it is then killed).
int runInPrivateSession(std::string const& busRunner, std::string const& home, std::string const& output) {
  char self[4096] = {};
  ssize_t const length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return -1;
  // The daemon reads the new keyring's password on its standard input and leaves at once; it
  // serves the bus until the session ends.
  std::string const script =
      "printf velmorant | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 3; "
      "exec \"$0\" --gtest_filter=QVDesktopSecretKeeperChild.*";
  std::vector<std::string> const arguments = {busRunner, "--", "sh", "-c", script, self};
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) {
    bool const replaced = std::strncmp(*e, "HOME=", 5) == 0 || std::strncmp(*e, "XDG_", 4) == 0 ||
                          std::strncmp(*e, "DBUS_SESSION_BUS_ADDRESS=", 25) == 0;
    if (!replaced) variables.push_back(*e);
  }
  variables.push_back("HOME=" + home);
  variables.push_back("XDG_DATA_HOME=" + home + "/data");
  variables.push_back("XDG_RUNTIME_DIR=" + home + "/run");
  variables.push_back(std::string(kChildVariable) + "=1");
  std::vector<char*> argv, envp;
  for (std::string const& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string const& v : variables) envp.push_back(const_cast<char*>(v.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  int const spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  auto const giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > giveUp) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(QVDesktopSecretKeeperTest, APasswordIsKeptInARealKeyringAndReadBack) {
  std::string const busRunner = onPath("dbus-run-session");
  if (busRunner.empty() || onPath("gnome-keyring-daemon").empty()) {
    GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed (scripts/install-deps installs them)";
  }
  TempDir dir;
  std::string const home = dir.file("home");
  std::filesystem::create_directories(home + "/data");
  std::filesystem::create_directories(home + "/run");
  ::chmod((home + "/run").c_str(), 0700);
  std::string const output = dir.file("child.txt");
  int const status = runInPrivateSession(busRunner, home, output);
  std::string const printed = readFileText(output);
  EXPECT_EQ(status, 0) << printed;
  EXPECT_NE(printed.find("[  PASSED  ] 2 tests"), std::string::npos) << "the child ran its tests: " << printed;
  EXPECT_TRUE(std::filesystem::exists(home + "/data/keyrings")) << "the keyring was the temporary home's";
}

// The child, inside the private session: skipped when run any other way.
class QVDesktopSecretKeeperChild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv(kChildVariable) == nullptr) {
      GTEST_SKIP() << "runs in a private session bus, started by QVDesktopSecretKeeperTest";
    }
    ASSERT_TRUE(keeper.available()) << "a Secret Service answers on the private bus";
  }
  QVSecretKeeper& keeper = desktopSecretKeeper();
};

TEST_F(QVDesktopSecretKeeperChild, StoresReplacesLooksUpAndClears) {
  char const* const name = "KeeperTestPassword";
  EXPECT_FALSE(keeper.lookup(name).has_value()) << "a new keyring holds nothing";
  ASSERT_TRUE(keeper.store(name, "s3cret & <ünïcode>"));
  EXPECT_EQ(keeper.lookup(name), std::optional<std::string>("s3cret & <ünïcode>"));
  ASSERT_TRUE(keeper.store(name, "another"));
  EXPECT_EQ(keeper.lookup(name), std::optional<std::string>("another")) << "a second store replaces the first";
  EXPECT_FALSE(keeper.lookup("SomeOtherSetting").has_value()) << "each setting under its own name";
  EXPECT_TRUE(keeper.clear(name));
  EXPECT_FALSE(keeper.lookup(name).has_value());
  EXPECT_TRUE(keeper.clear(name)) << "nothing left to clear is no failure";
}

// The settings store as start-up sets it up: an old file's clear password moves into the
// keyring at the first save, the file keeps only a reference, and the next start reads the
// password back from the keyring.
TEST_F(QVDesktopSecretKeeperChild, TheSettingsFileKeepsOnlyAReference) {
  TempDir dir;
  std::string const file = dir.file("preferences.xml");
  writeFileText(file, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<preferences version=\"100\">\n"
                      "\t<pref name=\"BroadcastPass\" value=\"hunter2 &amp; more\" type=\"3\" />\n</preferences>\n");
  auto open = [&] {
    auto prefs = std::make_unique<QVPreferences>(file.c_str(), nullptr);
    prefs->markSecret("BroadcastPass");
    prefs->setSecretKeeper(&keeper);
    prefs->loadAll(nullptr);
    return prefs;
  };
  auto password = [](QVPreferences const& prefs) {
    char buf[128] = {};
    prefs.getValue("BroadcastPass", buf, sizeof buf);
    return std::string(buf);
  };
  auto first = open();
  EXPECT_EQ(password(*first), "hunter2 & more");
  ASSERT_TRUE(first->saveAll(nullptr));
  EXPECT_EQ(readFileText(file).find("hunter2"), std::string::npos) << readFileText(file);
  EXPECT_EQ(keeper.lookup("BroadcastPass"), std::optional<std::string>("hunter2 & more"));
  auto again = open();
  EXPECT_EQ(password(*again), "hunter2 & more") << "read back from the keyring";
}

}  // namespace
