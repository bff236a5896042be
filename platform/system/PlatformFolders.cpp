/*
 * Finds the running executable's folder, the home folder and the user's named folders. userFolder
 * does the work for the latter: it takes the home folder, reads user-dirs.dirs from the
 * configuration folder, lets userDirFromUserDirs pick the entry, and falls back to a folder under
 * home. An empty string means not found throughout.
 */
#include "platform/system/PlatformFolders.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string_view>

namespace platform {

std::string executableFolder() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink cuts a long path silently and adds no terminator. A result that fills all 4095 bytes
  // may have been cut, so it is refused.
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer - 1)) return "";
  std::string path(buffer, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string homeFolder() {
  char const* home = getenv("HOME");
  std::string result;
  // A relative HOME names no folder of its own (it moves with the working folder): the
  // account's home stands in, as for an unset one.
  if (home != nullptr && home[0] == '/') {
    result = home;
  } else {
    passwd entry{};
    passwd* found = nullptr;
    // `found->pw_dir` points into this buffer, so the path must be copied into `result` before the
    // block ends.
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
      result = found->pw_dir;
  }
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

std::string documentsFolderFromUserDirs(std::string const& userDirsText, std::string const& home) {
  return userDirFromUserDirs(userDirsText, home, "XDG_DOCUMENTS_DIR");
}

std::string userDirFromUserDirs(std::string const& userDirsText, std::string const& home, std::string_view name) {
  std::istringstream lines(userDirsText);
  std::string line;
  std::string result;
  while (std::getline(lines, line)) {
    std::string_view rest(line);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // The "=" must follow directly, so a longer name that merely starts with `name` does not
    // match. The first test also guarantees that the second substr starts within the line.
    if (rest.substr(0, name.size()) != name || rest.substr(name.size(), 1) != "=") continue;
    rest.remove_prefix(name.size() + 1);
    // The file's format always quotes the value; an unquoted line is not one the desktop wrote.
    if (rest.size() < 2 || rest.front() != '"') continue;
    size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) continue;
    std::string_view value = rest.substr(1, close - 1);
    std::string path;
    // With home "/home/u", "$HOME/Music/" becomes "/home/u/Music" once the slash is trimmed.
    // "$HOMES/Music" fails both this test and the absolute one, and the line is skipped.
    if (value.substr(0, 5) == "$HOME" && (value.size() == 5 || value[5] == '/')) {
      if (home.empty()) continue;
      path = home + std::string(value.substr(5));
    } else if (!value.empty() && value.front() == '/') {
      path = std::string(value);
    } else {
      continue;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // A later unusable line is skipped before this point, so it does not erase an earlier good
    // entry.
    result = path;  // the last entry wins, as the desktop's own reader does
  }
  return result;
}

std::string documentsFolder() { return userFolder("XDG_DOCUMENTS_DIR", "Documents"); }

std::string desktopFolder() { return userFolder("XDG_DESKTOP_DIR", "Desktop"); }

std::string userFolder(std::string_view name, std::string const& fallback) {
  std::string home = homeFolder();
  std::string configHome;
  char const* xdgConfig = getenv("XDG_CONFIG_HOME");
  if (xdgConfig != nullptr && xdgConfig[0] == '/')
    configHome = xdgConfig;
  else if (!home.empty())
    configHome = home + "/.config";
  if (!configHome.empty()) {
    std::ifstream in(configHome + "/user-dirs.dirs", std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      std::string named = userDirFromUserDirs(text.str(), home, name);
      if (!named.empty()) return named;
    }
  }
  if (home.empty()) return "";
  // A home of "/" already ends in a slash; adding another would give "//Documents".
  return (home == "/" ? "/" : home + "/") + fallback;
}

}  // namespace platform
