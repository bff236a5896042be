// A home folder for the real application with a library of generated tracks with realistic
// tags (RealisticLibrary.h): every track in the Database list, and a History of 500 plays. The
// benchmarks that start the application write one before their runs.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

#include "bench/support/RealisticLibrary.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"

namespace bench_library {

constexpr int kTracks = 100000;
constexpr int kHistoryRows = 500;
constexpr int kDatabaseListType = 200;  // the browser's Database list
constexpr int kHistoryListType = 202;

inline bool writeLibrary(std::string const& path, int tracks) {
  QVDatabase db;
  db.stopAsyncOps();
  QVList* all = QVList::create("Database", true, kDatabaseListType, -1);
  QVList* history = QVList::create("History", true, kHistoryListType, -1);
  RealisticLibrary generator;
  int const historyEvery = std::max(1, tracks / kHistoryRows);
  for (int i = 0; i < tracks; ++i) {
    TQVDatabaseTrack t = generator.track(i);
    TQVListTrack row;
    row.id = db.addOrUpdate(&t);
    all->addLine(row, -1, false, false);
    if (i % historyEvery == 0) {
      row.added = 1700000000 + i;
      history->addLine(row, -1, false, false);
    }
  }
  bool const saved = db.save(QVString::fromUtf8(path), true);
  for (QVList* list : {all, history}) {
    QVList::removeList(list);
    delete list;
  }
  return saved;
}

// The library file's path, empty when it could not be written.
inline std::string writeHome(std::string const& home, int tracks) {
  std::string const database = home + "/.local/share/Velmorant/Database/database.xml";
  std::filesystem::create_directories(std::filesystem::path(database).parent_path());
  return writeLibrary(database, tracks) ? database : std::string();
}

}  // namespace bench_library
