#include "database/QVTrackStore.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "tests/database/TrackRecordExpectations.h"

namespace {

TQVDatabaseTrack track(int id, char const* artist, char const* path = "") {
  TQVDatabaseTrack t;
  t.id = id;
  t.tag(TagFieldTypes::arti) = artist;
  t.tag(TagFieldTypes::fnam) = path;
  return t;
}

std::vector<int> walk(QVTrackStore const& store) {
  std::vector<int> ids;
  store.forEach([&ids](QVStoredTrack const& t) { ids.push_back(t.id); });
  return ids;
}

std::string artistOf(QVTrackStore const& store, int id) {
  return std::string(store.text(store.find(id)->tag(TagFieldTypes::arti)));
}

TEST(QVTrackStoreTest, StoreReplaceEraseAndReuse) {
  QVTrackStore store;
  store.store(track(5, "a"));
  store.store(track(9, "b"));
  store.store(track(5, "c"));  // replaces
  EXPECT_EQ(store.size(), 2);
  EXPECT_EQ(artistOf(store, 5), "c");

  QVStoredTrack const* nine = store.find(9);
  store.erase(5);
  store.erase(42);  // not stored: nothing
  EXPECT_EQ(store.find(5), nullptr);
  EXPECT_FALSE(store.contains(5));
  EXPECT_EQ(walk(store), std::vector<int>({9}));

  store.store(track(12, "d"));  // takes the freed slot
  EXPECT_EQ(walk(store), std::vector<int>({12, 9}));
  EXPECT_EQ(store.find(9), nine);  // others stay where they were
  EXPECT_EQ(artistOf(store, 12), "d");
  EXPECT_EQ(store.size(), 2);
}

// Every field goes in and comes back out as it was, texts and all.
TEST(QVTrackStoreTest, RecordsComeBackWhole) {
  TQVDatabaseTrack in = track(3, "Art\xC3\xAFst", "/m/caf\xE9.mp3");  // a file name that is not UTF-8
  in.tag(TagFieldTypes::titl) = QVString::fromUtf8(std::string(5000, 't'));
  in.imgurl = "http://x/i.jpg";
  in.linkedfile = "/v/a.mp4";
  in.hid = 2;
  in.highlightColor[1] = 0.5f;
  in.highlightColorSet = true;
  in.mediatype = 1;
  in.gnr1 = 4;
  in.gnr3 = 254;
  in.size = 123;
  in.playedInThisSession = true;
  in.isnew = true;
  in.explicit_ = true;
  in.duration_ms = 215000;
  in.ostatus = 2;
  in.unreadable = true;
  in.rating = 4.5f;
  in.playCount = 7;
  in.dtAdded = 4102444800;
  in.dtPlayed = 1700000000;
  in.bitRate = 320000;
  in.sr = 44100;
  in.ch = 2;
  in.bitDepth = 16;
  in.pitch_key = 13;
  in.bpm = 127.25f;
  in.suggested_bpm = 64;
  in.pgain = -2.5f;
  in.pgainValid = true;
  in.eql = 0.25f;
  in.eqm = -1;
  in.eqh = 1;
  in.current_cue = 9;
  in.cue_in = 10;
  in.cue_out = 20;
  in.cue_in_user = true;
  in.cue_out_user = true;
  for (int i = 0; i < TQVDatabaseTrack::kCueCount; ++i) in.cues[i] = 100 * i;
  for (int i = 0; i < TQVDatabaseTrack::kLoopCount; ++i) in.loops[i] = {i, 10 * i};
  QVTrackStore store;
  store.store(in);
  TQVDatabaseTrack out;
  ASSERT_TRUE(store.copyTrack(3, &out));
  expectSameTrackRecord(out, in);
}

// A text many tracks share is kept once, and goes with its last user.
// The pool's table takes a text's place from the low bits of its hash: a library's paths and
// titles, alike but for a few bytes anywhere in them, must spread over those bits as random
// numbers would (100,000 texts over 2^17 places fill about 70,000), not pile up.
TEST(QVTrackStoreTest, AlikeTextsSpreadOverTheTable) {
  constexpr int kTexts = 100000;
  constexpr uint32_t kPlaces = 1u << 17;
  std::vector<std::string> const sets[] = {
      [] {
        std::vector<std::string> texts;
        for (int i = 0; i < kTexts; ++i)
          texts.push_back("/home/dj/Music/Artist " + std::to_string(i % 997) + "/Album/" + std::to_string(i) + " Song.mp3");
        return texts;
      }(),
      [] {
        std::vector<std::string> texts;
        for (int i = 0; i < kTexts; ++i) texts.push_back(std::string(1 + i % 23, 'x') + std::to_string(i / 23));
        return texts;
      }(),
      [] {
        std::vector<std::string> texts;
        for (int i = 0; i < kTexts; ++i) texts.push_back(std::string(reinterpret_cast<char const*>(&i), sizeof i) + "/track");
        return texts;
      }(),
  };
  for (auto const& texts : sets) {
    std::unordered_set<uint32_t> places;
    for (std::string const& text : texts) places.insert(QVTextPool::hashOf(text) & (kPlaces - 1));
    EXPECT_GT(places.size(), 65000u) << texts.front();
  }
}

TEST(QVTrackStoreTest, SharedTextsAreKeptOnceAndFreedWithTheirLastUser) {
  QVTrackStore store;
  int const before = store.texts().distinctTexts();
  for (int id = 0; id < 100; ++id) store.store(track(id, "Same Artist", ("/m/" + std::to_string(id)).c_str()));
  EXPECT_EQ(store.texts().distinctTexts(), before + 101);  // the artist and a hundred paths
  for (int id = 0; id < 99; ++id) store.erase(id);
  EXPECT_EQ(store.texts().distinctTexts(), before + 2);
  store.store(track(99, "Another", "/m/99"));
  EXPECT_EQ(store.texts().distinctTexts(), before + 2);
  EXPECT_EQ(artistOf(store, 99), "Another");
  store.erase(99);
  EXPECT_EQ(store.texts().distinctTexts(), before);
}

TEST(QVTrackStoreTest, PathIndexFollowsEveryChange) {
  QVTrackStore store;
  store.store(track(1, "", "/a.mp3"));
  store.store(track(2, "", "/b.mp3"));
  EXPECT_EQ(store.idOfPath(QVString("/a.mp3")), 1);
  EXPECT_EQ(store.idOfPath(QVString("/c.mp3")), -1);
  store.store(track(1, "", "/c.mp3"));  // moved to another file
  EXPECT_EQ(store.idOfPath(QVString("/a.mp3")), -1);
  EXPECT_EQ(store.idOfPath(QVString("/c.mp3")), 1);
  store.erase(2);
  EXPECT_EQ(store.idOfPath(QVString("/b.mp3")), -1);
  // A path freed and its handle used again by another text names nothing.
  store.store(track(3, "/b.mp3", "/d.mp3"));
  EXPECT_EQ(store.idOfPath(QVString("/b.mp3")), -1);
  EXPECT_EQ(store.idOfPath(QVString("/d.mp3")), 3);
  // Ids far from the others (a damaged file's) are found as well.
  store.store(track(2000000000, "", "/far.mp3"));
  EXPECT_EQ(store.idOfPath(QVString("/far.mp3")), 2000000000);
  EXPECT_NE(store.find(2000000000), nullptr);
  store.erase(2000000000);
  EXPECT_EQ(store.find(2000000000), nullptr);
}

// A snapshot reads its texts after the records that held them were changed and removed: the
// pool keeps them while the snapshot lives, and frees them once it is gone.
TEST(QVTrackStoreTest, SnapshotKeepsItsTextsWhileTheStoreChanges) {
  QVTrackStore store;
  store.store(track(1, "Old Artist", "/a.mp3"));
  store.store(track(2, "Gone", "/b.mp3"));
  {
    QVTrackStore::Snapshot shot = store.snapshot();
    store.store(track(1, "New Artist", "/a.mp3"));
    store.erase(2);
    store.store(track(3, "Fresh", "/c.mp3"));
    std::vector<QVStoredTrack> records;
    shot.forEach([&](QVStoredTrack const& r) { records.push_back(r); });
    ASSERT_EQ(records.size(), 2u);  // not the one stored since
    EXPECT_EQ(shot.text(records[0].tag(TagFieldTypes::arti)), "Old Artist");
    EXPECT_EQ(shot.text(records[1].tag(TagFieldTypes::arti)), "Gone");
    EXPECT_EQ(shot.text(records[1].tag(TagFieldTypes::fnam)), "/b.mp3");
    EXPECT_EQ(artistOf(store, 1), "New Artist");
    EXPECT_NE(store.texts().find("Old Artist"), QVTextPool::kEmpty);
  }
  store.store(track(4, "Later", "/d.mp3"));  // the next change lets the old texts go
  EXPECT_EQ(store.texts().find("Old Artist"), QVTextPool::kEmpty);
  EXPECT_EQ(store.texts().find("Gone"), QVTextPool::kEmpty);
  EXPECT_EQ(store.texts().distinctTexts(), 6);
  EXPECT_EQ(store.idOfPath(QVString("/b.mp3")), -1);
}

// A save reads its snapshot on another thread while the store goes on changing (the records
// under the exclusive lock, the snapshot with no lock): the snapshot shows the records of its
// moment throughout, over several chunks, and the store's changes are all there afterwards.
TEST(QVTrackStoreTest, SnapshotReadOnAnotherThreadKeepsItsMoment) {
  constexpr int kTracks = 16000;  // a few chunks of records
  constexpr int kRounds = 20;
  QVTrackStore store;
  auto stamp = [](int id, int round) {
    TQVDatabaseTrack t = track(id, "Artist", "");
    t.tag(TagFieldTypes::fnam) = ("/" + std::to_string(id) + ".mp3").c_str();
    t.playCount = round;
    return t;
  };
  for (int id = 0; id < kTracks; ++id) store.store(stamp(id, 0));
  for (int round = 1; round <= kRounds; ++round) {
    QVTrackStore::Snapshot shot = store.snapshot();
    int seen = 0;
    int wrong = 0;
    std::thread reader([&] {
      for (int pass = 0; pass < 3; ++pass) {
        seen = 0;
        shot.forEach([&](QVStoredTrack const& r) {
          ++seen;
          if (r.playCount != round - 1) ++wrong;
        });
      }
    });
    for (int id = 0; id < kTracks; ++id) store.store(stamp(id, round));
    reader.join();
    EXPECT_EQ(seen, kTracks) << "round " << round;
    EXPECT_EQ(wrong, 0) << "round " << round;
  }
  int current = 0;
  store.forEach([&](QVStoredTrack const& r) { current += r.playCount == kRounds ? 1 : 0; });
  EXPECT_EQ(current, kTracks);
}

// A snapshot let go on its reader's thread while the store changes the chunks it held.
TEST(QVTrackStoreTest, SnapshotDestroyedWhileTheStoreChanges) {
  QVTrackStore store;
  for (int id = 0; id < 2048; ++id) store.store(track(id, "A", ""));
  for (int round = 0; round < 20; ++round) {
    auto* shot = new QVTrackStore::Snapshot(store.snapshot());
    std::thread reader([shot] {
      int n = 0;
      shot->forEach([&n](QVStoredTrack const&) { ++n; });
      delete shot;
      EXPECT_EQ(n, 2048);
    });
    for (int id = 0; id < 2048; ++id) store.store(track(id, round % 2 ? "A" : "B", ""));
    reader.join();
  }
  EXPECT_EQ(store.size(), 2048);
}

TEST(QVTrackStoreTest, ChangedSlotsListWhatTheSearchReads) {
  QVTrackStore store;
  std::vector<int> slots;
  store.store(track(1, "a"));
  store.store(track(2, "b"));
  ASSERT_TRUE(store.takeChangedSlots(slots));
  EXPECT_EQ(slots, std::vector<int>({0, 1}));
  TQVDatabaseTrack unsearched = track(1, "a");
  unsearched.playCount = 4;
  unsearched.tag(TagFieldTypes::fnam) = "/moved.mp3";
  store.store(unsearched);  // neither a count nor a path is searched
  ASSERT_TRUE(store.takeChangedSlots(slots));
  EXPECT_TRUE(slots.empty());
  store.store(track(2, "c"));
  store.erase(1);
  ASSERT_TRUE(store.takeChangedSlots(slots));
  EXPECT_EQ(slots, std::vector<int>({1, 0}));
  for (int id = 10; id < 5000; ++id) store.store(track(id, "x"));
  EXPECT_FALSE(store.takeChangedSlots(slots));  // too many to list
  EXPECT_TRUE(store.takeChangedSlots(slots));
}

}  // namespace
