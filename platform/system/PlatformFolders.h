// Where the operating system keeps the folders the application needs to find: the running
// executable, the user's home and the user's documents folder (XDG user directories).
// Stateless; safe from any thread. Paths are UTF-8 bytes exactly as the file system holds them.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The folder holding the running executable, with a trailing '/'; "" when it cannot be read.
std::string executableFolder();

// $HOME when it is absolute, else the password database's home entry; no trailing '/'; "" when
// neither exists.
std::string homeFolder();

// The documents folder the desktop names in user-dirs.dirs (under $XDG_CONFIG_HOME, default
// ~/.config), falling back to <home>/Documents; no trailing '/'; "" when there is no home.
std::string documentsFolder();

// The XDG_DOCUMENTS_DIR entry of a user-dirs.dirs text with "$HOME" expanded to `home`;
// "" when the text has no usable entry (only "$HOME/..." and absolute values are allowed).
std::string documentsFolderFromUserDirs(std::string const& userDirsText, std::string const& home);

// User folders by their user-dirs.dirs entry name ("XDG_DESKTOP_DIR"), as above: the entry
// when usable, else <home>/<fallback>; "" when there is no home.
std::string userDirFromUserDirs(std::string const& userDirsText, std::string const& home, std::string_view name);
std::string userFolder(std::string_view name, std::string const& fallback);
// The desktop's folder, falling back to <home>/Desktop.
std::string desktopFolder();

}  // namespace platform
