#include "common/QVLogging.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/QVThread.h"
#include "tests/support/ChildTest.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<std::string> lines(std::string const& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string line(char const* file, int lineNo, char const* function, std::string const& message) {
  char out[QVLogging::kLineBytes];
  size_t n = QVLogging::formatLine(out, file, lineNo, function, message.data(), message.size());
  return std::string(out, n);
}

class QVLoggingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QVLogging::getInstance()->openLogFile(dir.file("log.txt").c_str())); }
  void TearDown() override { QVLogging::getInstance()->closeLogFile(); }
  std::vector<std::string> logged() { return lines(readFileText(dir.file("log.txt"))); }
  TempDir dir;
};

TEST_F(QVLoggingTest, LineIsPrefixAndMessage) {
  QVLOG("error: XML is empty '%s'", "/tmp/a.xml");
  auto l = logged();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0], "-- jvr: error: XML is empty '/tmp/a.xml'");
}

TEST_F(QVLoggingTest, ConcurrentLinesStayWhole) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) QVLOG("thread %d line %d %s", t, i, std::string(200, 'x').c_str());
    });
  for (auto& t : threads) t.join();
  auto l = logged();
  ASSERT_EQ(l.size(), 1600u);
  for (auto const& s : l) {
    EXPECT_EQ(s.rfind("-- jvr: thread ", 0), 0u) << s;
    EXPECT_EQ(s.size() - s.find(std::string(200, 'x')), 200u) << s;
  }
}

TEST(QVLoggingFormatTest, LongMessagesAreCutTo3999Bytes) {
  std::string message(5000, 'm');
  std::string l = line(nullptr, 0, nullptr, message);
  EXPECT_EQ(l, "-- jvr: " + std::string(3999, 'm'));
}

TEST(QVLoggingFormatTest, CutNeverSplitsACharacter) {
  std::string message(3998, 'm');
  message += "é";  // é needs bytes 3999 and 4000
  std::string l = line(nullptr, 0, nullptr, message);
  EXPECT_EQ(l, "-- jvr: " + std::string(3998, 'm'));
}

TEST(QVLoggingFormatTest, SuffixNeedsFileAndFunction) {
  EXPECT_EQ(line("/src/a.cpp", 3, nullptr, "m"), "-- jvr: m");
  EXPECT_EQ(line(nullptr, 3, "f", "m"), "-- jvr: m");
}

TEST(QVLoggingFormatTest, SuffixNamesTheThread) {
  struct Probe {
    std::string text;
  };
  auto run = [](char const* threadName) {
    static Probe probe;
    probe.text.clear();
    QVThread t(
        [](void*) {
          probe.text = line("/src/common/Files.cpp", 12, "f", "m");
          return false;
        },
        nullptr, 0, -1, threadName);
    while (!t.isStopped()) QVThread::sleep_ms(1);
    return probe.text;
  };
  EXPECT_EQ(run("analyze"), "-- jvr: m (Files.cpp:#12, f, thread:analyze)");
  EXPECT_EQ(run("streamingPreview"), "-- jvr: m (Files.cpp:#12, f, thread:streamingPreview)");
}

TEST(QVLoggingFormatTest, UnnamedThreadShowsItsAddress) {
  std::string l;
  std::thread t([&] { l = line("Files.cpp", 1, "f", "m"); });
  t.join();
  EXPECT_EQ(l.rfind("-- jvr: m (Files.cpp:#1, f, thread:0x", 0), 0u) << l;
}

TEST(QVLoggingFormatTest, LongMessageCutsTheSuffixNotTheBuffer) {
  std::string function(120, 'f');
  std::string l = line("/src/common/Files.cpp", 12, function.c_str(), std::string(5000, 'm'));
  EXPECT_EQ(l.size(), QVLogging::kLineBytes - 1);
  EXPECT_EQ(l.substr(8, 3999), std::string(3999, 'm'));
  EXPECT_EQ(l.substr(8 + 3999, 13), " (Files.cpp:#");
}

// The child half of FirstUseLogsLogStartedFirst, which starts this binary again with only this
// test: a fresh process whose logger nothing has used yet, however the binary was run.
TEST(QVLoggingStartTest, FirstUseInAFreshProcess) {
  char const* out = std::getenv("VELMORANT_LOG_START_CHILD");
  if (out == nullptr) GTEST_SKIP() << "started by FirstUseLogsLogStartedFirst";
  ASSERT_NE(std::freopen(out, "w", stderr), nullptr);
  setenv("VELMORANT_LOG_STDERR", "1", 1);
  QVLOG("caller line");
  std::fflush(stderr);
  _exit(0);
}

TEST(QVLoggingStartTest, FirstUseLogsLogStartedFirst) {
  TempDir dir;
  std::string const path = dir.file("first.txt");
  pid_t const pid = spawnChildTest("QVLoggingStartTest.FirstUseInAFreshProcess",
                                   {"VELMORANT_LOG_START_CHILD=" + path}, {"VELMORANT_LOG_STDERR"});
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  auto l = lines(readFileText(path));
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[0], "-- jvr: log started");
  EXPECT_EQ(l[1], "-- jvr: caller line");
}

}  // namespace
