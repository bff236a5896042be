#include "common/QVPointerList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

std::vector<int> tagsOf(CQVPointerList& list) {
  std::vector<int> tags;
  list.StartEnum(1);
  void* p;
  int a, b;
  while (list.GetNextElement(p, a, b, 1)) tags.push_back(a);
  list.EndEnum(1);
  return tags;
}

}  // namespace

TEST(CQVPointerListTest, InsertPositionsAndRemove) {
  int objects[5];
  CQVPointerList list(1);
  EXPECT_TRUE(list.InsertElement(&objects[0], 0, 0, 0, 0));  // empty list: the only element
  EXPECT_TRUE(list.InsertElement(&objects[1], 1, 0, -1, 0));
  EXPECT_TRUE(list.InsertElement(&objects[2], 2, 0, -1, 0));
  EXPECT_TRUE(list.InsertElement(&objects[3], 3, 0, 0, 0));   // after the first: second
  EXPECT_TRUE(list.InsertElement(&objects[4], 4, 0, 5, 0));   // past the end: last
  EXPECT_FALSE(list.InsertElement(&objects[4], 9, 0, -2, 0));
  EXPECT_EQ(tagsOf(list), (std::vector<int>{0, 3, 1, 2, 4}));
  EXPECT_EQ(list.FindElementNumber(&objects[2]), 3);
  EXPECT_EQ(list.FindElementNumber(nullptr), -1);
  EXPECT_EQ(list.FindElementNumber(&list), -1);
  EXPECT_EQ(list.GetElement(5), nullptr);
  EXPECT_EQ(list.GetElement(-1), nullptr);

  EXPECT_TRUE(list.RemoveElement(0, 0));
  EXPECT_TRUE(list.RemoveElement(3, 0));  // the last
  EXPECT_FALSE(list.RemoveElement(3, 0));
  EXPECT_EQ(tagsOf(list), (std::vector<int>{3, 1, 2}));
  // Appending after removing the tail must link to the new tail.
  EXPECT_TRUE(list.InsertElement(&objects[0], 7, 0, -1, 0));
  EXPECT_EQ(tagsOf(list), (std::vector<int>{3, 1, 2, 7}));
  list.ClearList();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(tagsOf(list).empty());
}

TEST(CQVPointerListTest, OwnerOfEnumerationZeroChangesTheListWithoutDeadlock) {
  int objects[3];
  CQVPointerList list(1);
  for (int i = 0; i < 3; ++i) list.InsertElement(&objects[i], i, 0, -1, 0);
  list.StartEnum(0);
  list.StartEnum(0);  // already ours: no second lock
  void* p;
  int a, b;
  ASSERT_TRUE(list.GetNextElement(p, a, b, 0));
  EXPECT_TRUE(list.RemoveElement(1, 1));  // the element under the cursor
  EXPECT_TRUE(list.InsertElement(&objects[0], 9, 0, -1, 1));
  std::vector<int> rest;
  while (list.GetNextElement(p, a, b, 0)) rest.push_back(a);
  list.EndEnum(0);
  EXPECT_EQ(rest, (std::vector<int>{2, 9}));
  EXPECT_FALSE(list.GetNextElement(p, a, b, 0));  // not active any more
}

TEST(CQVPointerListTest, AnotherThreadWaitsForEnumerationZero) {
  int object = 0;
  CQVPointerList list(1);
  list.InsertElement(&object, 1, 0, -1, 0);
  list.StartEnum(0);
  std::atomic<bool> walking{false};
  std::atomic<bool> inserted{false};
  std::thread walker([&] {
    list.StartEnum(0);  // "already active", but not for this thread: it must wait
    walking = true;
    list.EndEnum(0);
  });
  std::thread inserter([&] {
    list.InsertElement(&object, 2, 0, -1, 1);  // claims to hold the lock, but does not
    inserted = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(walking.load());
  EXPECT_FALSE(inserted.load());
  EXPECT_EQ(list.Count(), 1);
  list.EndEnum(0);
  walker.join();
  inserter.join();
  EXPECT_TRUE(walking.load());
  EXPECT_EQ(list.Count(), 2);
}

TEST(CQVPointerListTest, EndEnumFromAnotherThreadDoesNotReleaseTheLock) {
  int object = 0;
  CQVPointerList list(1);
  list.StartEnum(0);
  std::thread([&] { list.EndEnum(0); }).join();
  std::atomic<bool> inserted{false};
  std::thread other([&] {
    list.InsertElement(&object, 1, 0, -1, 0);
    inserted = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(inserted.load());
  list.EndEnum(0);
  other.join();
  EXPECT_EQ(list.Count(), 1);
}
