/*
 * Drives the pool of menu command ids through acquire, release and exhaustion, checking that ids
 * from 6000 to 10095 go out lowest first.
 */
#include "gui_nodes/QVMenuIdPool.h"

#include <gtest/gtest.h>

#include "gui_nodes/QVMenu.h"
#include "tests/gui_nodes/RecordingToolkit.h"
#include "tests/support/LogCapture.h"

TEST(QVMenuIdPoolTest, HandsOutTheLowestFreeIdAndRunsOutOnlyWhenAllAreHeld) {
  RecordingToolkit toolkit;
  QVMenuIdPool pool;
  QVMenu menu(pool, toolkit, nullptr);
  EXPECT_EQ(pool.acquire(&menu, 0), 6000);
  EXPECT_EQ(pool.acquire(&menu, 1), 6001);
  EXPECT_EQ(pool.acquire(&menu, 2), 6002);
  pool.release(6001);
  pool.release(6001);  // twice: ignored
  // One below the first id and one above the last: neither release may change the count.
  pool.release(5999);
  pool.release(10096);
  EXPECT_EQ(pool.idsInUse(), 2);
  EXPECT_EQ(pool.acquire(&menu, 3), 6001);
  EXPECT_EQ(pool.acquire(&menu, 4), 6003);
  // Ids 6000 to 6003 are held here, so 4092 more fill the pool.
  for (int i = 4; i < QVMenuIdPool::kIdCount; ++i) pool.acquire(&menu, 0);
  EXPECT_EQ(pool.idsInUse(), 4096);
  LogCapture log;
  EXPECT_EQ(pool.acquire(&menu, 0), -1);
  EXPECT_EQ(log.lines("menu command ids are in use"), 1);
  pool.release(10095);
  EXPECT_EQ(pool.acquire(&menu, 0), 10095) << "the last id comes back";
  for (int id = 6000; id <= 10095; ++id) pool.release(id);
}
