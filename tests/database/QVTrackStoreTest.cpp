#include "database/QVTrackStore.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TQVDatabaseTrack track(int id, char const* artist) {
  TQVDatabaseTrack t;
  t.id = id;
  t.tag(TagFieldTypes::arti) = artist;
  return t;
}

std::vector<int> walk(QVTrackStore& store) {
  std::vector<int> ids;
  store.forEach([&ids](TQVDatabaseTrack const& t) { ids.push_back(t.id); });
  return ids;
}

TEST(QVTrackStoreTest, StoreReplaceEraseAndReuse) {
  QVTrackStore store;
  store.store(track(5, "a"));
  store.store(track(9, "b"));
  store.store(track(5, "c"));  // replaces
  EXPECT_EQ(store.size(), 2);
  EXPECT_EQ(store.find(5)->tag(TagFieldTypes::arti).toStdString(), "c");

  TQVDatabaseTrack* nine = store.find(9);
  store.erase(5);
  store.erase(42);  // not stored: nothing
  EXPECT_EQ(store.find(5), nullptr);
  EXPECT_FALSE(store.contains(5));
  EXPECT_EQ(walk(store), std::vector<int>({9}));

  store.store(track(12, "d"));  // takes the freed slot
  EXPECT_EQ(walk(store), std::vector<int>({12, 9}));
  EXPECT_EQ(store.find(9), nine);  // others stay where they were
  EXPECT_EQ(store.find(12)->tag(TagFieldTypes::arti).toStdString(), "d");
  EXPECT_EQ(store.size(), 2);
}

}  // namespace
