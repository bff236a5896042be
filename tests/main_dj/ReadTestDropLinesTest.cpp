// The lines a test that drives the whole application drops into it: a pipe is read for as
// many writers as come, a plain file once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "main_dj/frame/QVTestFileDrops.h"
#include "tests/support/TempDir.h"

namespace {

// Stops the reading once it has given more lines than there are, so that reading the same
// file again fails the test instead of never ending.
std::vector<std::string> readAtMost(std::string const& path, size_t most) {
  std::vector<std::string> lines;
  readTestDropLines(path, [&](std::string const& line) {
    if (lines.size() == most) throw std::runtime_error("the same lines were read again");
    lines.push_back(line);
  });
  return lines;
}

void writeSession(std::string const& path, std::string const& text, bool unlinkBeforeClose = false) {
  int const fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  if (unlinkBeforeClose) unlink(path.c_str());
  close(fd);
}

TEST(ReadTestDropLinesTest, PlainFileIsReadOnceAndMissingFileNotAtAll) {
  TempDir dir;
  std::string const path = dir.file("drops.txt");
  writeFileText(path, "10 20 /music/a.mp3\n30 40 /music/b.mp3|/music/c.mp3\n");
  std::vector<std::string> lines;
  ASSERT_NO_THROW(lines = readAtMost(path, 2));
  EXPECT_EQ(lines, (std::vector<std::string>{"10 20 /music/a.mp3", "30 40 /music/b.mp3|/music/c.mp3"}));
  EXPECT_TRUE(readAtMost(dir.file("none.txt"), 0).empty());
}

TEST(ReadTestDropLinesTest, PipeIsReadAcrossWritersUntilItIsGone) {
  TempDir dir;
  std::string const path = dir.file("drops");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::vector<std::string> lines;
  std::thread reader([&] { lines = readAtMost(path, 2); });
  writeSession(path, "1 2 /a.mp3\n");
  writeSession(path, "3 4 /b.mp3\n");
  // The last writer takes the pipe away before it closes: the reader's next opening fails.
  writeSession(path, "", true);
  reader.join();
  EXPECT_EQ(lines, (std::vector<std::string>{"1 2 /a.mp3", "3 4 /b.mp3"}));
}

}  // namespace
