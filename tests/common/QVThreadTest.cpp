/*
 * Exercises a thread wrapper that sits out an interval before each call of a plain function, until
 * that function returns false, the interval is negative or the object is destroyed. The tests pass
 * the address of a local state struct as the void* argument, and the function casts it back and
 * reports through atomics. Most declare the state before the thread, so that the thread object,
 * whose destructor waits for a running call, goes first.
 */
#include "common/QVThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point t) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Checks once a millisecond and gives up at the limit, so a thread that never gets there fails the
// test instead of hanging it.
bool waitUntil(std::function<bool()> const& done, int timeoutMs = 5000) {
  auto start = Clock::now();
  while (!done()) {
    if (msSince(start) > timeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct Counter {
  std::atomic<int> calls{0};
  int stopAfter = -1;  // return false on this call
  std::vector<Clock::time_point> times;
  std::mutex timesMutex;
};

bool countCall(void* arg) {
  auto* c = static_cast<Counter*>(arg);
  {
    std::lock_guard<std::mutex> lock(c->timesMutex);
    c->times.push_back(Clock::now());
  }
  // n is the number of this call, counted from 1: with stopAfter 3, calls 1 and 2 return true and
  // call 3 returns false.
  int n = ++c->calls;
  return c->stopAfter < 0 || n < c->stopAfter;
}

TEST(QVThreadTest, NegativeIntervalRunsOnce) {
  Counter c;
  QVThread t(&countCall, &c, 0, -1, "once");
  ASSERT_TRUE(waitUntil([&] { return t.isStopped(); }));
  EXPECT_EQ(c.calls.load(), 1);
}

TEST(QVThreadTest, FunctionReturningFalseEndsTheLoop) {
  Counter c;
  c.stopAfter = 3;
  QVThread t(&countCall, &c, 0, 1, "three");
  ASSERT_TRUE(waitUntil([&] { return t.isStopped(); }));
  // Room for some thirty more 1 ms intervals, in which a loop that had not really ended would push
  // the count past 3.
  QVThread::sleep_ms(30);
  EXPECT_EQ(c.calls.load(), 3);
}

TEST(QVThreadTest, WakeUpShortensTheWaitInProgress) {
  Counter c;
  QVThread t(&countCall, &c, 0, 20000, "waker");
  QVThread::sleep_ms(100);
  EXPECT_EQ(c.calls.load(), 0) << "nothing ended the wait yet";
  // A wake-up sent before the thread has begun to wait is forgotten (see below), and on a
  // loaded machine the thread may begin late: wake it until the call comes.
  EXPECT_TRUE(waitUntil(
      [&] {
        // The 10-second limit is shorter than the 20-second interval, so a call that came only
        // because the wait ran out would be too late to pass.
        t.wakeUpNow();
        return c.calls.load() >= 1;
      },
      10000))
      << "the wake-up should end the 20-second wait early";
}

struct SlowCall {
  std::atomic<int> calls{0};
  std::atomic<bool> inside{false};
  std::atomic<bool> returned{false};
  int durationMs = 150;
};

bool slowCall(void* arg) {
  auto* s = static_cast<SlowCall*>(arg);
  s->inside = true;
  ++s->calls;
  QVThread::sleep_ms(s->durationMs);
  s->returned = true;
  s->inside = false;
  return true;
}

// The first call stays inside until the test lets it go, so a wake-up sent before that surely
// arrives during the call; the times are taken on the thread itself, so a slow test thread
// cannot shorten the gap it measures.
struct HeldCall {
  std::atomic<int> calls{0};
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  Clock::time_point firstReturned, secondStarted;  // published by `calls`
};

bool heldCall(void* arg) {
  auto* h = static_cast<HeldCall*>(arg);
  if (h->calls.load() == 0) {
    h->inside = true;
    // This wait has its own limit, so if the test stops early and never sets release, the thread's
    // destructor is still able to finish.
    waitUntil([&] { return h->release.load(); });
    h->firstReturned = Clock::now();
  } else if (h->calls.load() == 1) {
    h->secondStarted = Clock::now();
  }
  // Raised last: a test that reads 2 here also sees both times written before it. Later calls
  // leave the times alone, so reading them does not race.
  ++h->calls;
  return true;
}

TEST(QVThreadTest, WakeUpDuringTheCallIsForgotten) {
  constexpr int kIntervalMs = 400;
  HeldCall h;
  QVThread t(&heldCall, &h, 0, kIntervalMs, "forgetful");
  ASSERT_TRUE(waitUntil([&] { return h.inside.load(); }, 20000));
  t.wakeUpNow();
  h.release = true;
  ASSERT_TRUE(waitUntil([&] { return h.calls.load() >= 2; }, 20000));
  auto const gapMs = std::chrono::duration_cast<std::chrono::milliseconds>(h.secondStarted - h.firstReturned).count();
  EXPECT_GE(gapMs, kIntervalMs) << "the next wait must run its whole interval";
}

TEST(QVThreadTest, DestructorWaitsForTheRunningCallAndStopsCalling) {
  SlowCall s;
  auto* t = new QVThread(&slowCall, &s, 0, 0, "slow");
  ASSERT_TRUE(waitUntil([&] { return s.inside.load(); }));
  delete t;
  // Checked right after the delete with no waiting, so it holds only if the destructor sat out the
  // 150 ms call.
  EXPECT_TRUE(s.returned.load());
  int calls = s.calls.load();
  QVThread::sleep_ms(50);
  EXPECT_EQ(s.calls.load(), calls);
}

TEST(QVThreadTest, DestructorDoesNotSitOutALongInterval) {
  Counter c;
  auto* t = new QVThread(&countCall, &c, 0, 10000, "long-wait");
  QVThread::sleep_ms(20);
  auto start = Clock::now();
  delete t;
  EXPECT_LT(msSince(start), 1000);
  // Destruction ends the wait without making the call that was due after it.
  EXPECT_EQ(c.calls.load(), 0);
}

struct SelfDelete {
  QVThread* thread = nullptr;
  std::atomic<bool> deleted{false};
  std::mutex ready;
};

bool deleteMyself(void* arg) {
  auto* s = static_cast<SelfDelete*>(arg);
  {
    std::lock_guard<std::mutex> lock(s->ready);
    delete s->thread;
  }
  // The last touch of `s`: the test returns, and its stack goes, once it sees this.
  s->deleted = true;
  return true;
}

TEST(QVThreadTest, DeletingFromItsOwnThreadDoesNotSelfJoin) {
  SelfDelete s;
  {
    // The new thread may run before the pointer is assigned. Holding the lock across both steps
    // makes deleteMyself wait until there is an object to delete.
    std::lock_guard<std::mutex> lock(s.ready);
    s.thread = new QVThread(&deleteMyself, &s, 0, -1, "self-delete");
  }
  EXPECT_TRUE(waitUntil([&] { return s.deleted.load(); }));
}

struct NameProbe {
  std::string seen;
  std::atomic<bool> done{false};
};

bool readName(void* arg) {
  auto* p = static_cast<NameProbe*>(arg);
  char buf[64];
  if (getCurrentThreadName(buf, sizeof buf)) p->seen = buf;
  // Set last, because seen is a plain string that the test reads once this flag is up.
  p->done = true;
  return false;
}

TEST(QVThreadTest, NamesKeepTheirFullLength) {
  struct Case {
    char const* given;
    std::string expected;
  };
  // 31 characters are the longest name kept; 32, like a null pointer, give the fallback. The 19
  // characters of "videoSourceRenderer" already exceed the 15 that Linux keeps for a thread name.
  std::string name31(31, 'n');
  std::string name32(32, 'n');
  Case cases[] = {{"analyze", "analyze"},
                  {"videoSourceRenderer", "videoSourceRenderer"},
                  {name31.c_str(), name31},
                  {name32.c_str(), "unnamed-thread"},
                  {nullptr, "unnamed-thread"}};
  for (Case const& c : cases) {
    NameProbe probe;
    QVThread t(&readName, &probe, 0, -1, c.given);
    ASSERT_TRUE(waitUntil([&] { return probe.done.load(); }));
    EXPECT_EQ(probe.seen, c.expected);
    EXPECT_STREQ(t.name(), c.expected.c_str());
  }
}

TEST(QVThreadTest, CurrentThreadNameNeedsABuffer) {
  EXPECT_FALSE(getCurrentThreadName(nullptr, 10));
  char buf[8] = "x";
  EXPECT_TRUE(getCurrentThreadName(buf, sizeof buf));
}

TEST(QVThreadTest, SleepIgnoresZeroAndNegative) {
  auto start = Clock::now();
  QVThread::sleep_ms(0);
  QVThread::sleep_ms(-5);
  EXPECT_LT(msSince(start), 50);
}

TEST(QVThreadTest, PriorityLevelsMapToTheRange) {
  struct Case {
    int level, lowest, highest, current, expected;
  };
  // The steps are uneven: in 15..47, level 1 lies only 3 above the bottom, level 3 in the middle
  // at 31 and level 5 at 43. Levels outside 0 to 6 give the lowest priority, and a bound of -1
  // returns the current one.
  Case cases[] = {
      {3, 15, 47, 20, 31}, {0, 15, 47, 20, 15}, {6, 15, 47, 20, 47}, {1, 15, 47, 20, 18},
      {5, 15, 47, 20, 43}, {9, 15, 47, 20, 15}, {-1, 15, 47, 20, 15},
      {3, 0, 0, 0, 0},     // Linux's default policy has no range: nothing changes
      {3, -1, 47, 20, 20}, {3, 15, -1, 20, 20},
  };
  for (Case const& c : cases)
    EXPECT_EQ(priorityForLevel(c.level, c.lowest, c.highest, c.current), c.expected)
        << "level " << c.level << " in " << c.lowest << ".." << c.highest;
}

TEST(QVThreadTest, RefusedRealtimePolicyKeepsTheProcessRunning) {
  Counter c;
  // An ordinary user may be denied real-time scheduling; the function has to be called either way.
  QVThread t(&countCall, &c, 6, -1, "realtime");
  ASSERT_TRUE(waitUntil([&] { return t.isStopped(); }));
  EXPECT_EQ(c.calls.load(), 1);
}

TEST(QVThreadTest, LogicalCoresIsPositive) { EXPECT_GE(getTotalLogicalCores(), 1); }

}  // namespace
