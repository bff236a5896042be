// The database file at 100 000 tracks with realistic texts and a playlist of every track:
// saving it, loading it into an empty library, and, for scale, the time libxml2's own
// streaming parser (xmllint --noout --stream) takes to read the same file. The load aims at
// no more than three times the parser's floor, the save at no more than the load. Then the
// playlist sorted by a text column and by tempo, shuffled, and filtered by media type, and how
// long the library is held exclusive while a save or a word search runs (target under 5 ms),
// as a reader polling it all along sees it. Last, two files made to be slow, against the same
// parser floor: 1.2 MB whose every track refers to a declared entity (its references are left
// out, never expanded one by one), and one track element with 100 000 attributes (refused
// before the parser's quadratic attribute handling sees it; the parser alone takes minutes on
// it, so it is not run there).
//
// The load above runs in a process that has just made and saved the library, whose memory it
// reuses. At start-up the reader meets fresh memory, whose every page costs a fault: the file
// is also read in five processes of their own (`bench_database --read <file>` each), and the
// median of their CPU time is printed (target under 0.4 s at 100 000 tracks).
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Usage.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"

namespace {

constexpr int kTracks = 100000;

template <typename F>
double millis(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The best of three runs, so that one slow pass (a cold cache, a busy machine) does not
// stand for the code.
template <typename F>
double bestOfThree(F&& f) {
  double best = 1e300;
  for (int i = 0; i < 3; ++i) best = std::min(best, millis(f));
  return best;
}

// The longest exclusive hold of the library while `work` runs, and, as a reader polling it all
// along sees it, the longest a read waited (which a loaded machine's scheduling adds to).
struct Holds {
  double exclusiveMs;
  double readerWaitMs;
};
template <typename F>
Holds holdsDuring(QVDatabase& db, F&& work) {
  std::atomic<bool> done{false};
  double longestWait = 0;
  std::thread reader([&] {
    while (!done.load(std::memory_order_relaxed)) longestWait = std::max(longestWait, millis([&] { db.getTrackCount(); }));
  });
  db.startHoldTiming();
  work();
  double exclusive = db.stopHoldTimingMs();
  done = true;
  reader.join();
  return {exclusive, longestWait};
}

QVList* keepEveryList(QVString const& name, int type, int subtype, void*) {
  static QVList* list = nullptr;
  if (!list) list = QVList::create(name, false, type, subtype);
  list->clear();
  return list;
}

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// `--read <file>`: the file read into an empty library in this fresh process; prints the CPU
// seconds that took (the reader's: the calling thread only waits) and the tracks read.
int readOnly(char const* file) {
  QVDatabase target;
  target.stopAsyncOps();
  double const before = processCpuSeconds();
  bool const loaded = target.load(QVString::fromUtf8(file), &keepEveryList, nullptr);
  std::printf("%.4f %d\n", processCpuSeconds() - before, target.getTrackCount());
  return loaded ? 0 : 1;
}

// The CPU seconds of reading the file in processes of their own, sorted; empty when one failed.
std::vector<double> readInFreshProcesses(std::string const& file, int runs) {
  std::vector<double> seconds;
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return {};
  for (int run = 0; run < runs; ++run) {
    std::string const command = std::string("'") + self + "' --read '" + file + "'";
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) return {};
    double cpu = -1;
    int tracks = 0;
    bool const read = std::fscanf(child, "%lf %d", &cpu, &tracks) == 2;
    if (pclose(child) != 0 || !read) return {};
    seconds.push_back(cpu);
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds;
}

constexpr char kUsage[] =
    "usage: bench_database            the file at 100 000 tracks: save, load, holds, list operations\n"
    "       bench_database --read F   read database file F in this process; print its CPU seconds\n"
    "       bench_database --help     this text\n";

}  // namespace

int main(int argc, char** argv) {
  bench_usage::answerHelp(argc, argv, kUsage);
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return readOnly(argv[2]);
  if (argc != 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  static char const* const words[] = {"love", "night", "dance", "fire", "heart", "city", "dream", "light",
                                      "summer", "shadow", "river", "gold", "electric", "wild", "blue", "soul"};
  static char const* const genres[] = {"House", "Techno", "Hip-Hop", "Pop", "Drum & Bass", "Disco", "Funk", "Trance"};
  std::mt19937 random(11);
  auto word = [&] { return std::string(words[random() % 16]); };

  // The process-wide library: the lists read their records from it when sorting.
  QVDatabase& source = *QVDatabase::getInstance();
  source.stopAsyncOps();
  QVList* playlist = QVList::create("Everything", true, 0, 0);
  for (int i = 0; i < kTracks; ++i) {
    TQVDatabaseTrack t;
    std::string artist = word() + " " + word();
    std::string title = word() + " " + word() + " " + word();
    t.tag(TagFieldTypes::arti) = QVString::fromUtf8(artist);
    t.tag(TagFieldTypes::titl) = QVString::fromUtf8(title);
    t.tag(TagFieldTypes::albm) = QVString::fromUtf8(word() + " " + word());
    t.tag(TagFieldTypes::genr) = genres[random() % 8];
    t.tag(TagFieldTypes::year) = QVString::fromUtf8(std::to_string(1970 + random() % 55));
    t.tag(TagFieldTypes::fnam) =
        QVString::fromUtf8("/home/dj/Music/" + artist + "/" + title + " " + std::to_string(i) + ".mp3");
    t.bpm = 90.0f + static_cast<float>(random() % 8000) / 100.0f;
    t.tag(TagFieldTypes::bpmt) = tracktext::bpmText(t.bpm);
    t.duration_ms = 120000 + static_cast<int>(random() % 300000);
    t.tag(TagFieldTypes::time) = tracktext::lengthText(t.duration_ms);
    t.size = 3000000 + static_cast<int>(random() % 9000000);
    t.mediatype = i % 10 == 0 ? 1 : 0;
    t.cues[0] = static_cast<int>(random() % 100000);
    t.cue_out = t.duration_ms * 44;
    t.bitRate = 320000;
    t.sr = 44100;
    t.ch = 2;
    t.playCount = static_cast<int>(random() % 40);
    t.dtAdded = 1600000000 + i;
    int id = source.addOrUpdate(&t);
    TQVListTrack row;
    row.id = id;
    playlist->addLine(row, -1, false, true);
  }

  std::string folder = std::filesystem::temp_directory_path() / ("bench-database-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::string path = folder + "/database.xml";
  QVString qpath = QVString::fromUtf8(path);

  bool saved = true;
  double saveMs = bestOfThree([&] { saved &= source.save(qpath, true); });
  auto bytes = std::filesystem::file_size(path);
  double finalSaveMs = bestOfThree([&] {
    source.beginFinalSave(qpath);
    saved &= source.finishFinalSave(60000);
  });

  // Each load goes into an empty library made before the clock starts and freed after it
  // stops: the time is the reading alone.
  bool loaded = true;
  int tracksLoaded = 0;
  double loadMs = 1e300;
  for (int pass = 0; pass < 3; ++pass) {
    auto target = std::make_unique<QVDatabase>();
    target->stopAsyncOps();
    loadMs = std::min(loadMs, millis([&] { loaded &= target->load(qpath, &keepEveryList, nullptr); }));
    tracksLoaded = target->getTrackCount();
  }

  std::string command = "xmllint --noout --stream '" + path + "' 2>/dev/null";
  int parserStatus = 0;
  double parserMs = bestOfThree([&] { parserStatus = std::system(command.c_str()); });

  std::printf("database file: %d tracks and a list of them, %.1f MB\n", kTracks, static_cast<double>(bytes) / 1e6);
  std::printf("  save                      %8.1f ms%s\n", saveMs, saved ? "" : "  (FAILED)");
  std::printf("  the save at close         %8.1f ms  (its records formatted by several threads)\n", finalSaveMs);
  std::printf("  load                      %8.1f ms  (%d tracks)%s\n", loadMs, tracksLoaded, loaded ? "" : "  (FAILED)");
  if (parserStatus == 0) {
    std::printf("  xmllint --stream (floor)  %8.1f ms\n", parserMs);
    std::printf("  load / floor              %8.2f  (target <= 3)\n", loadMs / parserMs);
  } else {
    std::printf("  xmllint --stream          not available (install libxml2-utils)\n");
  }
  std::printf("  save / load               %8.2f  (target <= 1)\n", saveMs / loadMs);
  std::vector<double> const fresh = readInFreshProcesses(path, 5);
  if (fresh.empty()) {
    loaded = false;
    std::printf("  load in a fresh process   FAILED\n");
  } else {
    std::printf("  load in a fresh process   %8.3f s of CPU, median of 5 (%.3f to %.3f; target < 0.4 s)\n", fresh[2],
                fresh.front(), fresh.back());
  }

  QVList* results = QVList::create("Results", false, 0, 0);
  Holds save = holdsDuring(source, [&] { saved &= source.save(qpath, true); });
  double searchMs = 0;
  Holds search = holdsDuring(source, [&] {
    searchMs = millis([&] {
      source.searchAdvanced("love night", results);
      source.searchAdvanced("b120", results);
      source.search("electric", results);
    });
  });
  // A deck storing its analysis meanwhile: the one kind of hold the library takes while in use.
  TQVDatabaseTrack deck;
  source.getTrackIdData(7, &deck);
  Holds update = holdsDuring(source, [&] {
    for (int i = 0; i < 1000; ++i) {
      source.updateTrack(deck.tag(TagFieldTypes::fnam), 120.0f + static_cast<float>(i % 7), 0, false, "8A", false, 0);
    }
    for (int i = 0; i < 1000; ++i) {
      deck.bpm = 121.0f + static_cast<float>(i % 5);
      source.updateTrackMerge(&deck);
    }
  });
  std::printf("library held exclusive, longest (target < 5 ms); a polling reader's longest wait:\n");
  std::printf("  during a save             %8.3f ms  %8.3f ms\n", save.exclusiveMs, save.readerWaitMs);
  std::printf("  during three searches     %8.3f ms  %8.3f ms  (searches %.1f ms)\n", search.exclusiveMs,
              search.readerWaitMs, searchMs);
  std::printf("  during 2000 deck updates  %8.3f ms  %8.3f ms\n", update.exclusiveMs, update.readerWaitMs);

  double sortTextMs = millis([&] { playlist->sort(TagFieldTypes::arti, true); });
  double sortTempoMs = millis([&] { playlist->sort(TagFieldTypes::bpmt, false); });
  double shuffleMs = millis([&] { playlist->shuffle(); });
  double filterMs = millis([&] { playlist->filter(nullptr, 1, 0, 0, 0, 0, "", "", false, -1, -1, false); });
  int shown = playlist->getCount();
  double endFilterMs = millis([&] { playlist->endFiltering(true); });
  std::printf("list of %d rows:\n", kTracks);
  std::printf("  sort by artist            %8.1f ms\n", sortTextMs);
  std::printf("  sort by tempo             %8.1f ms\n", sortTempoMs);
  std::printf("  shuffle                   %8.1f ms\n", shuffleMs);
  std::printf("  filter by media type      %8.1f ms  (%d rows shown)\n", filterMs, shown);
  std::printf("  end the filter            %8.1f ms\n", endFilterMs);

  std::printf("hostile files:\n");
  struct Hostile {
    char const* label;
    std::string text;
  } hostile[2];
  std::string const header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  hostile[0].label = "entity in every track";
  hostile[0].text = header + "<!DOCTYPE database [<!ENTITY e \"" + std::string(4000, 'x') + "\">]>\n<database><tracks>\n";
  for (int i = 0; hostile[0].text.size() < 1200000; ++i)
    hostile[0].text += "<track id=\"" + std::to_string(i) + "\" fnam=\"/m/" + std::to_string(i) + "&e;.mp3\" titl=\"&e;&e;\"/>\n";
  hostile[0].text += "</tracks></database>\n";
  hostile[1].label = "100000 attributes";
  hostile[1].text = header + "<database><tracks><track fnam=\"/a.mp3\"";
  for (int i = 0; i < 100000; ++i) hostile[1].text += " a" + std::to_string(i) + "=\"1\"";
  hostile[1].text += "/></tracks></database>\n";
  for (Hostile const& h : hostile) {
    std::string file = folder + "/hostile.xml";
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out) {
      std::fwrite(h.text.data(), 1, h.text.size(), out);
      std::fclose(out);
    }
    QVDatabase target;
    target.stopAsyncOps();
    double ms = millis([&] { target.load(QVString::fromUtf8(file), &keepEveryList, nullptr); });
    std::printf("  %-24s %8.1f ms  (%.1f MB, %d tracks", h.label, ms, static_cast<double>(h.text.size()) / 1e6,
                target.getTrackCount());
    if (&h == &hostile[0]) {
      // The parser alone on the attributes file takes minutes: it is not run on that one.
      std::string lint = "xmllint --noout --stream '" + file + "' >/dev/null 2>&1";
      double lintMs = millis([&] { std::system(lint.c_str()); });
      std::printf("; xmllint --stream %.1f ms, ratio %.2f", lintMs, ms / lintMs);
    }
    std::printf(")\n");
  }

  std::filesystem::remove_all(folder);
  return saved && loaded && tracksLoaded == kTracks ? 0 : 1;
}
