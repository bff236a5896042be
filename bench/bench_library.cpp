// The library at 100 000 tracks with realistic tag texts: adding the records, a word search
// (first with the search texts being built, then warm), a simple search, filling a list of
// every track, marking its rows dirty, walking it with records, and the memory a track costs
// beyond its texts.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "database/QVDatabase.h"
#include "database/QVList.h"

namespace {

constexpr int kTracks = 100000;

long readStatusKb(char const* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  }
  return -1;
}

template <typename F>
double millis(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The heap bytes a UTF-16 text owns (texts of up to 7 units live inside the string).
size_t textBytes(QVString const& s) { return s.len() > 7 ? (static_cast<size_t>(s.len()) + 1) * 2 : 0; }

}  // namespace

int main() {
  static char const* const words[] = {"love", "night", "dance", "fire", "heart", "city", "dream", "light",
                                      "summer", "shadow", "river", "gold", "electric", "wild", "blue", "soul"};
  static char const* const genres[] = {"House", "Techno", "Hip-Hop", "Pop", "Drum & Bass", "Disco", "Funk", "Trance"};
  static char const* const keys[] = {"8A", "9A", "10B", "4A", "11B", "2A"};
  std::mt19937 random(7);
  auto word = [&] { return std::string(words[random() % 16]); };
  auto capital = [](std::string w) {
    w[0] = static_cast<char>(w[0] - 'a' + 'A');
    return w;
  };

  // The process-wide database, so that the lists' record lookups reach these tracks.
  QVDatabase& db = *QVDatabase::getInstance();
  db.stopAsyncOps();
  long rssBefore = readStatusKb("VmRSS:");
  size_t textTotal = 0;
  double addMs = 0;
  for (int i = 0; i < kTracks; ++i) {
    TQVDatabaseTrack t;
    std::string artist = capital(word()) + " " + capital(word()) + (i % 5 == 0 ? " feat. " + capital(word()) : "");
    std::string title = capital(word()) + " " + word() + " " + word();
    std::string album = capital(word()) + " " + capital(word());
    t.tag(TagFieldTypes::arti) = QVString::fromUtf8(artist);
    t.tag(TagFieldTypes::titl) = QVString::fromUtf8(title + (i % 4 == 0 ? " (Extended Mix)" : ""));
    t.tag(TagFieldTypes::albm) = QVString::fromUtf8(album);
    t.tag(TagFieldTypes::genr) = genres[random() % 8];
    t.tag(TagFieldTypes::comm) = i % 3 == 0 ? QVString("Purchased at a record shop") : QVString();
    t.bpm = 90.0f + static_cast<float>(random() % 800) / 10.0f;
    t.tag(TagFieldTypes::bpmt) = tracktext::bpmText(t.bpm);
    t.duration_ms = 120000 + static_cast<int>(random() % 300000);
    t.tag(TagFieldTypes::time) = tracktext::lengthText(t.duration_ms);
    t.tag(TagFieldTypes::pkey) = keys[random() % 6];
    t.tag(TagFieldTypes::trck) = QVString::fromUtf8(std::to_string(random() % 20 + 1));
    t.tag(TagFieldTypes::year) = QVString::fromUtf8(std::to_string(1970 + random() % 55));
    t.tag(TagFieldTypes::fnam) =
        QVString::fromUtf8("/home/dj/Music/" + artist + "/" + album + "/" + std::to_string(i) + " " + title + ".mp3");
    for (auto const& text : t.tags) textTotal += textBytes(text);
    textTotal += textBytes(t.tag(TagFieldTypes::fnam));  // the path index keeps its own copy
    addMs += millis([&] { db.addOrUpdate(&t); });
  }
  long rssAfter = readStatusKb("VmRSS:");
  double perTrack = (static_cast<double>(rssAfter - rssBefore) * 1024.0) / kTracks;
  double textPerTrack = static_cast<double>(textTotal) / kTracks;

  QVList* list = QVList::create("bench", false, 0, 0);
  double searchFirstMs = millis([&] { db.searchAdvanced("love", list); });
  double searchWarmMs = millis([&] { db.searchAdvanced("love night", list); });
  int found = list->getCount();
  double searchPrefixMs = millis([&] { db.searchAdvanced("b128 k8a", list); });
  double simpleMs = millis([&] { db.search("fire", list); });
  double allMs = millis([&] { db.searchAdvanced("", list); });
  double dirtyMs = millis([&] { QVList::markRowsAsDirty(kTracks - 1); });
  TQVListTrack row;
  TQVDatabaseTrack record;
  double walkMs = millis([&] {
    int n = list->getCount();
    for (int i = 0; i < n; ++i) list->getRowDataFull(i, &row, &record);
  });

  std::printf("tracks                         %d\n", kTracks);
  std::printf("add all records                %.1f ms (%.2f us a record)\n", addMs, addMs * 1000.0 / kTracks);
  std::printf("word search, texts built       %.1f ms\n", searchFirstMs);
  std::printf("word search, two words         %.1f ms (%d rows)\n", searchWarmMs, found);
  std::printf("word search, b/k prefixes      %.1f ms\n", searchPrefixMs);
  std::printf("simple search                  %.1f ms\n", simpleMs);
  std::printf("empty word search (all rows)   %.1f ms (%d rows)\n", allMs, list->getCount());
  std::printf("mark rows dirty, 100k-row list %.2f ms\n", dirtyMs);
  std::printf("copy every row with its record %.1f ms (through the process-wide database)\n", walkMs);
  std::printf("memory a track                 %.0f bytes, of which texts %.0f, beyond the texts %.0f\n", perTrack,
              textPerTrack, perTrack - textPerTrack);
  std::printf("peak resident                  %ld KB\n", readStatusKb("VmHWM:"));
  QVList::removeList(list);
  delete list;
  return 0;
}
