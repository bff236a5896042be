// The two searches over the whole library. Rows are collected under the database lock and
// handed to the list after it is released, keeping the library's lock order.
#include "database/QVDatabase.h"
#include "database/QVList.h"

namespace {

// Only tracks that are local files or kept for offline use can be played from a search.
bool isSearchable(TQVDatabaseTrack const& record) { return record.ostatus == 0 || record.ostatus == 2; }

TQVListTrack rowFor(int id) {
  TQVListTrack row;
  row.id = id;
  return row;
}

}  // namespace

void QVDatabase::search(QVString const& text, QVList* list) {
  if (!list) return;
  QVListRows rows;
  {
    QVSharedLock guard(lock_);
    records_.forEach([&](TQVDatabaseTrack const& record) {
      if (!isSearchable(record)) return;
      if (record.tag(TagFieldTypes::arti).containsNoCase(text) || record.tag(TagFieldTypes::titl).containsNoCase(text)) {
        rows.push_back(rowFor(record.id));
      }
    });
  }
  list->setContentFrom(&rows);
}

void QVDatabase::searchAdvanced(QVString text, QVList* list) {
  if (!list) return;
  text.trim();
  text.makeLowercase();
  bool middleOfWords = searchInMiddleOfWords_.load(std::memory_order_relaxed);
  QVString words[kMaxSearchWords];
  int wordCount = 0;
  std::u16string const& units = text.utf16();
  size_t pos = 0;
  while (wordCount < kMaxSearchWords) {
    while (pos < units.size() && (units[pos] == u' ' || units[pos] == u'\t')) ++pos;
    if (pos >= units.size()) break;
    size_t end = pos;
    while (end < units.size() && units[end] != u' ' && units[end] != u'\t') ++end;
    QVString word = QVString::fromUtf16(units.substr(pos, end - pos));
    // A leading blank anchors the word at the start of a word of the search text, every part
    // of which begins after a blank.
    words[wordCount++] = middleOfWords ? word : QVString(" ") + word;
    pos = end;
  }
  bool newOnly = text == QVString("new");

  QVListRows rows;
  {
    QVExclusiveLock guard(lock_);
    currentSearch_ = text;
    for (int i = 0; i < kMaxSearchWords; ++i) searchWords_[i] = i < wordCount ? words[i] : QVString();
    searchWordCount_ = wordCount;
    searchNew_ = newOnly;
    records_.forEach([&](TQVDatabaseTrack& record) {
      if (isSearchable(record) && filterItemUsingCurrentSearch(&record)) rows.push_back(rowFor(record.id));
    });
  }
  list->setContentFrom(&rows);
}

void QVDatabase::buildSearchText(TQVDatabaseTrack* record) {
  QVString blank(" ");
  QVString text = blank + record->tag(TagFieldTypes::arti) + blank + record->tag(TagFieldTypes::titl) + blank +
                  record->tag(TagFieldTypes::albm) + blank + record->tag(TagFieldTypes::comm) + blank +
                  record->tag(TagFieldTypes::genr) + QVString(" b") + record->tag(TagFieldTypes::bpmt) +
                  QVString(" k") + record->tag(TagFieldTypes::pkey) + QVString(" y") + record->tag(TagFieldTypes::year);
  text.makeLowercase();
  record->searchText = std::move(text);
}

bool QVDatabase::filterItemUsingCurrentSearch(TQVDatabaseTrack* record) {
  if (searchWordCount_ == 0) return true;
  if (searchNew_ && record->isnew) return true;
  if (record->searchText.isEmpty()) buildSearchText(record);
  std::u16string const& text = record->searchText.utf16();
  for (int i = 0; i < searchWordCount_; ++i) {
    if (text.find(searchWords_[i].utf16()) == std::u16string::npos) return false;
  }
  return true;
}
