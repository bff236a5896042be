// The library at 100 000 tracks with realistic tags (bench/support/RealisticLibrary.h): adding
// the records and the memory a track costs; the search index built (as the worker does after a
// load); word searches (target under 10 ms) on the calling thread and through the worker as
// the views ask for them, also with tracks changed since the index was built; a word typed
// into the empty search field, letter by letter, through the worker as the view asks (target:
// every letter under 5 ms, the first included), then two more after it; the simple search;
// sorting the 100 000 rows by title and by tempo through the worker (target under 300 ms,
// drawing included, which bench_tracklist adds); and copying every row with its record.
//
// Other work on the machine stretches the wall times: each figure comes with the CPU time the
// process spent on it (all its threads) and the load average is printed.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/ProcessStats.h"
#include "bench/support/RealisticLibrary.h"
#include "bench/support/Usage.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"

namespace {

constexpr int kTracks = 100000;

using bench_process::loadAverage;
using bench_process::statusKb;

double processCpuMs() { return bench_process::cpuSeconds() * 1e3; }

struct Cost {
  double wallMs;
  double cpuMs;
};

template <typename F>
Cost measure(F&& f) {
  double const cpu = processCpuMs();
  auto const start = std::chrono::steady_clock::now();
  f();
  double const wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return {wall, processCpuMs() - cpu};
}

// The best of five, so that one pass the machine's other work slowed does not stand for it.
template <typename F>
Cost bestOfFive(F&& f) {
  Cost best{1e300, 1e300};
  for (int i = 0; i < 5; ++i) {
    Cost c = measure(f);
    if (c.wallMs < best.wallMs) best = c;
  }
  return best;
}

void print(char const* what, Cost c, char const* note = "") {
  std::printf("%-44s %9.2f ms wall %9.2f ms CPU%s\n", what, c.wallMs, c.cpuMs, note);
}

// A word typed into the search field, one letter at a time: each letter asks the worker for a
// search of the text so far and waits until the list holds its rows, as the view then shows
// them. The first letter matches the most tracks.
std::vector<Cost> typeWord(QVDatabase& db, QVList* results, std::string const& word) {
  std::vector<Cost> letters;
  for (size_t n = 1; n <= word.size(); ++n) {
    QVString const text = QVString::fromUtf8(word.substr(0, n));
    letters.push_back(measure([&] {
      db.requestSearch(text, true, results);
      db.finishQueries();
    }));
  }
  return letters;
}

void printTyping(char const* what, std::string const& word, std::vector<Cost> const& letters) {
  std::printf("%s \"%s\" (target: every letter under 5 ms):\n", what, word.c_str());
  for (size_t n = 0; n < letters.size(); ++n) {
    std::printf("  %-42s %9.2f ms wall %9.2f ms CPU\n", ("\"" + word.substr(0, n + 1) + "\"").c_str(), letters[n].wallMs,
                letters[n].cpuMs);
  }
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_library\n"
    "The library at 100,000 tracks with realistic tags: adding the records, memory a track, the\n"
    "search index, a word typed into the search field letter by letter, searches, sorts, walks.\n"
    "No arguments.\n"
    "  -h, --help   this text\n";

int main(int argc, char** argv) {
  bench_usage::answerHelp(argc, argv, kUsage);
  if (argc > 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::printf("load average at the start: %s\n", loadAverage().c_str());
  bench_library::RealisticLibrary generator;
  // The process-wide database, so that the lists' record lookups reach these tracks. Its worker
  // runs the searches and sorts the views ask for.
  QVDatabase& db = *QVDatabase::getInstance();
  std::vector<TQVDatabaseTrack> tracks;
  tracks.reserve(kTracks);
  for (int i = 0; i < kTracks; ++i) tracks.push_back(generator.track(i));
  long const rssTracks = statusKb("VmRSS:");
  Cost const add = measure([&] {
    for (TQVDatabaseTrack& t : tracks) db.addOrUpdate(&t);
  });
  long const rssAfter = statusKb("VmRSS:");
  tracks.clear();
  tracks.shrink_to_fit();
  double const perTrack = (static_cast<double>(rssAfter - rssTracks) * 1024.0) / kTracks;
  long const rssBeforeIndex = statusKb("VmRSS:");

  Cost const index = measure([&] { db.prepareSearchIndex(); });
  long const rssIndexed = statusKb("VmRSS:");
  double const indexPerTrack = (static_cast<double>(rssIndexed - rssBeforeIndex) * 1024.0) / kTracks;

  // Typed first, as a DJ does once the library is up: the results list has never held rows.
  QVList* results = QVList::create("Search results", false, 0, 0);
  std::vector<std::pair<std::string, std::vector<Cost>>> typed;
  for (char const* word : {"love", "b128", "dance"}) typed.emplace_back(word, typeWord(db, results, word));

  QVList* list = QVList::create("bench", false, 0, 0);
  Cost const oneWord = bestOfFive([&] { db.searchAdvanced("love", list); });
  int const oneWordRows = list->getCount();
  Cost const twoWords = bestOfFive([&] { db.searchAdvanced("love night", list); });
  int const twoWordRows = list->getCount();
  Cost const prefixes = bestOfFive([&] { db.searchAdvanced("b128 k8a", list); });
  db.setSearchInMiddleOfWords(true);
  Cost const middle = bestOfFive([&] { db.searchAdvanced("ight", list); });
  db.setSearchInMiddleOfWords(false);
  Cost const viaWorker = bestOfFive([&] {
    db.requestSearch("fire gold", true, list);
    db.finishQueries();
  });
  // A DJ's session: tracks analysed and edited since the index was built.
  for (int i = 0; i < 2000; ++i) {
    TQVDatabaseTrack t;
    if (db.getTrackIdData(i * 37, &t)) db.updateTrack(t.tag(TagFieldTypes::fnam), 128.0f, 0, false, "8A", false, 0);
  }
  Cost const changed = bestOfFive([&] { db.searchAdvanced("love night", list); });
  Cost const all = bestOfFive([&] { db.searchAdvanced("", list); });
  int const allRows = list->getCount();
  Cost const simple = bestOfFive([&] { db.search("fire", list); });

  db.searchAdvanced("", list);
  db.forgetSortKeys();  // the worker may have built them while idle: this sort builds them
  Cost const sortTitle = measure([&] {
    db.requestSort(list, TagFieldTypes::titl, QVDatabase::SortOrder::ascending);
    db.finishQueries();
  });
  Cost const sortTitleAgain = measure([&] {
    db.requestSort(list, TagFieldTypes::titl, QVDatabase::SortOrder::reverseWhenSorted);
    db.finishQueries();
  });
  db.forgetSortKeys();
  Cost const prepareKeys = measure([&] { db.prepareSortKeys(TagFieldTypes::titl); });
  db.requestSort(list, TagFieldTypes::numb, QVDatabase::SortOrder::ascending);
  db.finishQueries();
  Cost const sortTitlePrepared = measure([&] {
    db.requestSort(list, TagFieldTypes::titl, QVDatabase::SortOrder::ascending);
    db.finishQueries();
  });
  Cost const sortTempo = measure([&] {
    db.requestSort(list, TagFieldTypes::bpmt, QVDatabase::SortOrder::descending);
    db.finishQueries();
  });
  TQVListTrack row;
  TQVDatabaseTrack record;
  Cost const walk = measure([&] {
    int n = list->getCount();
    for (int i = 0; i < n; ++i) list->getRowDataFull(i, &row, &record);
  });

  char note[64];
  std::printf("tracks                                       %d\n", kTracks);
  print("add every record", add);
  std::printf("%-44s %9.0f bytes (target < 1024), and %.0f for the search index\n", "memory a track", perTrack,
              indexPerTrack);
  print("build the search index (the worker, at load)", index);
  std::snprintf(note, sizeof note, "  (%d rows; target < 10 ms)", oneWordRows);
  for (size_t w = 0; w < typed.size(); ++w)
    printTyping(w == 0 ? "typed into the empty search field, the session's first search" : "typed again, after Escape",
                typed[w].first, typed[w].second);
  print("word search, one word", oneWord, note);
  std::snprintf(note, sizeof note, "  (%d rows)", twoWordRows);
  print("word search, two words", twoWords, note);
  print("word search, b/k prefixes", prefixes);
  print("word search, in the middle of words", middle);
  print("word search through the worker, rows shown", viaWorker);
  print("word search, 2000 tracks changed since", changed);
  std::snprintf(note, sizeof note, "  (%d rows)", allRows);
  print("empty word search (all rows)", all, note);
  print("simple search", simple);
  print("sort 100k rows by title, through the worker", sortTitle, "  (no key built yet; target < 300 ms with drawing)");
  print("the same again, reversed", sortTitleAgain);
  print("the titles' keys built ahead (worker, idle)", prepareKeys);
  print("sort by title after that, first sort of the list", sortTitlePrepared);
  print("sort 100k rows by tempo, through the worker", sortTempo);
  print("copy every row with its record", walk);
  std::printf("peak resident                                %ld KB\n", statusKb("VmHWM:"));
  std::printf("load average at the end: %s\n", loadAverage().c_str());
  for (QVList* made : {list, results}) {
    QVList::removeList(made);
    delete made;
  }
  db.stopAsyncOps();
  return 0;
}
