#include "platform/system/PlatformFolderLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace {

using State = platform::FolderLock::State;

// A process of its own that takes the folder's lock, says so on the pipe, and waits to be
// killed: a holder that ends the way a crashed application does.
pid_t holdInAChild(std::string const& folder) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t const child = fork();
  if (child == 0) {
    close(fds[0]);
    platform::FolderLock lock(folder);
    char const said = lock.state() == State::kHeld ? 'y' : 'n';
    [[maybe_unused]] ssize_t const written = write(fds[1], &said, 1);
    for (;;) pause();
  }
  close(fds[1]);
  char said = 0;
  bool const held = read(fds[0], &said, 1) == 1 && said == 'y';
  close(fds[0]);
  return held ? child : -1;
}

TEST(PlatformFolderLockTest, OneHolderAtATimeAndAKilledHolderBlocksNothing) {
  TempDir dir;
  std::string const folder = dir.path().string();
  pid_t const child = holdInAChild(folder);
  ASSERT_GT(child, 0);
  {
    platform::FolderLock second(folder);
    EXPECT_EQ(second.state(), State::kHeldByOther);
    EXPECT_EQ(second.holder(), child) << "the holder is named";
  }
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "no lock file is left behind";

  platform::FolderLock next(folder);
  EXPECT_EQ(next.state(), State::kHeld) << "what the killed holder had goes with it";
  platform::FolderLock again(folder);
  EXPECT_EQ(again.state(), State::kHeldByOther) << "a second holder in the same process is refused too";
  EXPECT_EQ(again.holder(), getpid());
}

// A folder the user may not write (or one on a read-only disk) is locked all the same: the
// lock needs no file in it.
TEST(PlatformFolderLockTest, AReadOnlyFolderIsLockedAndAMissingOneIsNot) {
  TempDir dir;
  std::string const folder = dir.file("read-only");
  std::filesystem::create_directory(folder);
  chmod(folder.c_str(), 0555);
  {
    platform::FolderLock lock(folder);
    EXPECT_EQ(lock.state(), State::kHeld);
  }
  chmod(folder.c_str(), 0755);
  platform::FolderLock missing(dir.file("missing"));
  EXPECT_EQ(missing.state(), State::kUnavailable);
}

}  // namespace
