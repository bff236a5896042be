// QVSearchIndex: the word search's index over the library, so that a search of 100 000 tracks
// reads a few posting lists instead of every track's text.
//
// A track's search text is " " + artist, title, album, comment and genre, " b" + tempo text,
// " k" + key text and " y" + year, each after a blank, lower-cased. A search word (it holds no
// blank) is found in that text at the start of a word exactly when some token of the text
// (the runs between blanks) starts with it, and anywhere exactly when some token contains it.
// So the index keeps the distinct tokens, sorted, and for each the slots of the tracks that
// hold it; a word's tracks are the union over its matching tokens, a search's the
// intersection over its words.
//
// Tracks that changed since the index was built (the store lists their slots) are matched
// directly against their texts, so a search never waits for the index to be rebuilt; the
// owner rebuilds it when that list grows long (rebuildIsDue).
//
// Threads: one user at a time (the database serialises them with a mutex of the index's own),
// reading the store under the database lock held shared; a build may read the store in slices,
// the lock let go between them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/QVHugePageAllocator.h"
#include "database/QVTrackStore.h"

class QVSearchIndex {
 public:
  struct Query {
    std::vector<std::string> words;  // lower-cased UTF-8, without the leading blank
    bool middleOfWords = false;
    bool newOnly = false;  // the whole search text was "new": tracks flagged new match too
  };

  // The search text of a stored track, lower-cased.
  static std::string searchText(QVTrackStore const& store, QVStoredTrack const& track);
  // Whether a search text matches the words (no words: every text).
  static bool textMatches(std::string_view text, Query const& query);

  // Takes the store's changes since the last call; false when the index no longer knows which
  // tracks changed and must be built again before it answers.
  bool catchUp(QVTrackStore& store);
  bool rebuildIsDue(int storeSlots) const;

  // A build: start it, read slots until it says it is done, then it takes over from the old
  // index. The caller holds the lock shared during each call.
  void startBuild(QVTrackStore& store);
  // Drops a build begun and not finished: the changes startBuild set aside are lost with it, so
  // the index counts as unbuilt until a build completes.
  void abandonBuild();
  bool buildSome(QVTrackStore const& store, int slots);

  // The ids of the searchable tracks that match, in slot order. The index must be built and
  // caught up, the lock held shared since catchUp.
  void search(QVTrackStore const& store, Query const& query, QVHugeVector<int>& ids) const;

 private:
  struct Build;
  void tokensMatching(std::string_view word, bool middleOfWords, std::vector<uint32_t>& tokens) const;
  std::string_view token(uint32_t t) const {
    return std::string_view(tokenBytes_).substr(tokenStart_[t], tokenStart_[t + 1] - tokenStart_[t] - 1);
  }
  void markChanged(int slot);

  bool built_ = false;
  // Tokens sorted bytewise, each ended by a zero byte so that no match runs into the next.
  std::string tokenBytes_;
  std::vector<uint32_t> tokenStart_;    // tokens + 1
  std::vector<uint32_t> postingStart_;  // tokens + 1
  QVHugeVector<uint32_t> postings_;     // slots, ascending within a token
  // What a search lists of each slot the build read, so that it reads no record: the track's
  // id, or -1 for a slot without a track or with one that is not listed (searchable() false);
  // and whether the track is flagged new.
  QVHugeVector<int32_t> listedIds_;
  std::vector<uint64_t> newTracks_;
  // Slots the index does not answer for: changed since the build, or beyond what it read.
  std::vector<uint8_t> changed_;
  std::vector<int> changedList_;
  int builtSlots_ = 0;
  std::unique_ptr<Build> build_;

 public:
  QVSearchIndex();
  ~QVSearchIndex();
  QVSearchIndex(QVSearchIndex const&) = delete;
  QVSearchIndex& operator=(QVSearchIndex const&) = delete;
};
