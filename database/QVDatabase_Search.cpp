// The two searches over the whole library. Rows are collected under the database lock, shared:
// every stored record carries its search text, built when it was stored, so a search only
// reads. The rows are handed to the list after the lock is released, keeping the library's
// lock order.
#include <utility>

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
    std::as_const(records_).forEach([&](TQVDatabaseTrack const& record) {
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
  SearchWords search;
  for (int i = 0; i < wordCount; ++i) search.words[i] = std::move(words[i]);
  search.count = wordCount;
  search.newOnly = text == QVString("new");

  QVListRows rows;
  {
    QVSharedLock guard(lock_);
    std::as_const(records_).forEach([&](TQVDatabaseTrack const& record) {
      if (isSearchable(record) && matchesSearch(record, search)) rows.push_back(rowFor(record.id));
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

void QVDatabase::prepareStoredTexts(TQVDatabaseTrack* record) {
  for (QVString& tag : record->tags) tracktext::cutStoredText(tag);
  tracktext::cutStoredText(record->imgurl);
  tracktext::cutStoredText(record->linkedfile);
  buildSearchText(record);
}

bool QVDatabase::matchesSearch(TQVDatabaseTrack const& record, SearchWords const& search) {
  if (search.count == 0) return true;
  if (search.newOnly && record.isnew) return true;
  std::u16string const& text = record.searchText.utf16();
  for (int i = 0; i < search.count; ++i) {
    if (text.find(search.words[i].utf16()) == std::u16string::npos) return false;
  }
  return true;
}
