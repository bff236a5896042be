#include "platform/system/PlatformMemory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

long pageFaultsOfThisThread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// The process forks only to execute another program, and a child that shared a block would cost
// the process a fault and a copy for every page of it written while the child lived (the
// library's read, writing its records and texts while the toolkit starts a helper, took
// thousands). A block stays the process's own: writing it again costs nothing.
TEST(PlatformMemoryTest, ABlockWrittenWhileAForkedChildLivesTakesNoPageFaults) {
  constexpr size_t kBytes = size_t{8} << 20;
  auto* block = static_cast<unsigned char*>(platform::mapHugeBlock(kBytes));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % platform::kHugePageBytes, 0u);
  std::memset(block, 1, kBytes);

  int release[2];
  ASSERT_EQ(pipe(release), 0);
  pid_t const child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char byte;
    close(release[1]);
    ssize_t const got = read(release[0], &byte, 1);  // until the parent is through
    _exit(got < 0 ? 1 : 0);
  }
  close(release[0]);
  long const before = pageFaultsOfThisThread();
  std::memset(block, 2, kBytes);
  long const faults = pageFaultsOfThisThread() - before;
  close(release[1]);
  int status = 0;
  waitpid(child, &status, 0);

  EXPECT_LT(faults, 16) << "of " << kBytes / 4096 << " pages";
  EXPECT_EQ(block[kBytes - 1], 2);
  platform::unmapHugeBlock(block, kBytes);
}

}  // namespace
