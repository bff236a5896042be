// QVTrackElementReader: the track elements of the database file made into records and their
// texts, a batch at a time, with nothing of the library touched: reading an element needs no
// lock, and the load then stores the batch under one exclusive hold, so that the library's
// readers wait for a store of a few dozen tracks at most. A record keeps the file's id; the
// counts say what was left out and why.
//
// One thread at a time; owned by the load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/QVDatabaseFileScanner.h"
#include "database/QVStoredTrack.h"

class QVTrackElementReader {
 public:
  // Tracks a batch holds before it is stored: few enough that the store's exclusive hold keeps
  // a reader of the library waiting well under a millisecond.
  static constexpr size_t kBatchTracks = 64;
  // A track read and not stored yet, its texts in its batch's buffer.
  struct Parsed {
    QVStoredTrack numbers;
    uint32_t textStart[QVStoredTrack::kTextCount];
    uint32_t textLength[QVStoredTrack::kTextCount];
    uint32_t textHash[QVStoredTrack::kTextCount];
  };
  struct Batch {
    std::vector<Parsed> tracks;
    std::string texts;

    std::string_view text(Parsed const& track, int i) const {
      return std::string_view(texts).substr(track.textStart[i], track.textLength[i]);
    }
    void clear() {
      tracks.clear();
      texts.clear();
    }
  };
  struct Counts {
    int tracks = 0;          // read into the batch
    int withoutFile = 0;     // skipped: a record without a path is no track
    int datedNow = 0;        // without the time they were added: given the load's
    int broken = 0;          // an attribute given twice, which XML does not allow
    int maxId = -1;          // the highest id an element had, read or skipped
  };

  // `now`: the time a track without its added time is dated.
  explicit QVTrackElementReader(int64_t now);
  ~QVTrackElementReader();
  QVTrackElementReader(QVTrackElementReader const&) = delete;
  QVTrackElementReader& operator=(QVTrackElementReader const&) = delete;

  // A track element that was read whole: appended to the batch, or counted as left out.
  void read(QVDatabaseFileScanner::Element const& element);
  Batch& batch() { return batch_; }
  Counts const& counts() const { return counts_; }

 private:
  struct NameCache;

  std::unique_ptr<NameCache> names_;
  int64_t const now_;
  Batch batch_;
  Counts counts_;
};
