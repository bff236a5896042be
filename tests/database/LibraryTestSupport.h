// Shared helpers of the library tests: records with given texts, lists that leave the registry
// when the test ends, and the row ids of a list.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/QVDatabase.h"
#include "database/QVList.h"

namespace librarytest {

inline TQVDatabaseTrack makeTrack(std::string const& path, std::string const& artist = "", std::string const& title = "") {
  TQVDatabaseTrack record;
  record.tag(TagFieldTypes::fnam) = QVString::fromUtf8(path);
  record.tag(TagFieldTypes::arti) = QVString::fromUtf8(artist);
  record.tag(TagFieldTypes::titl) = QVString::fromUtf8(title);
  return record;
}

// Unregisters and deletes the list when it goes out of scope.
struct ListDeleter {
  void operator()(QVList* list) const {
    QVList::removeList(list);
    delete list;
  }
};
using ListPtr = std::unique_ptr<QVList, ListDeleter>;

inline ListPtr makeList(char const* name = "test", int type = 0) { return ListPtr(QVList::create(name, false, type, 0)); }

inline TQVListTrack row(int id, bool marked = false) {
  TQVListTrack r;
  r.id = id;
  r.ins = marked;
  return r;
}

inline std::vector<int> ids(QVList& list) {
  std::vector<int> out;
  TQVListTrack r;
  for (int i = 0; list.getRowData(i, &r); ++i) out.push_back(r.id);
  return out;
}

// Counts the change callbacks of the lists it is installed on.
struct CallbackCounter {
  static int& count() {
    thread_local int n = 0;
    return n;
  }
  static void onChanged(QVList*) { ++count(); }
};

}  // namespace librarytest
