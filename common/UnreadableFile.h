// QVUnreadableFile: what a store remembers of its file when a load could not read it whole
// (cut short, a stray byte, the wrong root element). The next save would replace what could
// not be read with what the store holds now, perhaps only defaults; so before the first save
// over it the file is copied under "<path>.unreadable-<local date and time>", and a save whose
// copy fails is refused. The user is told when the damage is found, and once more, the first
// time a save is refused.
//
// Any thread; the store's load and save call it.
#pragma once

#include <mutex>
#include <string>

class QVUnreadableFile {
 public:
  // `what` names the file in messages: "database", "preferences".
  explicit QVUnreadableFile(char const* what) : what_(what) {}

  void markUnreadable(std::string const& path);
  // Marks the file and copies it at once, without a notice (the caller tells the user what it
  // lost, and where the copy is). Returns the copy's path, or "" when it could not be made: the
  // file then stays marked, and the first save over it tries again.
  std::string keepNow(std::string const& path);
  // Call before writing `path`. True when the save may go on: the file was readable, or is
  // gone, or its copy is now kept. False (logged) when the copy could not be made.
  bool keepBeforeSaving(std::string const& path);

 private:
  std::string const what_;
  std::mutex lock_;
  std::string path_;  // empty while nothing unread is at stake
  bool refusalTold_ = false;
};
