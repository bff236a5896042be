// A simulated streaming service for the loader's tests: a song cache, song requests and media
// loads that the test answers by hand (or from another thread), and media objects that record
// the play reports they get. No network.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "pulselocker/IStreamingSdk.h"

namespace fakesdk {

// Keeps the id so that loadSongMedia can record which song it was asked to load.
struct FakeSong : pl::Song {
  explicit FakeSong(uint64_t id) : id(id) {}
  uint64_t id;
};

// Wraps the song unchanged, so that loadSongMedia can reach its id again.
struct FakePartial : pl::SongPartial {
  explicit FakePartial(std::shared_ptr<pl::Song> song) : song(std::move(song)) {}
  std::shared_ptr<pl::Song> song;
};

// Each report becomes a line of text with the plain count of its pl::Duration, for example "seek
// 1000000 1250000". The list has a lock because reports and takeEvents may come from different
// threads.
class FakeMedia : public pl::SongMedia {
 public:
  explicit FakeMedia(std::string bytes = "media bytes") : stream(std::move(bytes)) {}
  // The stream belongs to this object, so the pointer is good only while the media lives.
  std::istream* getInputStream() override { return &stream; }
  void playAt(pl::Duration at) override { note("play " + std::to_string(at.count())); }
  void pauseAt(pl::Duration at) override { note("pause " + std::to_string(at.count())); }
  void ejectAt(pl::Duration at) override { note("eject " + std::to_string(at.count())); }
  void seek(pl::Duration from, pl::Duration to) override {
    note("seek " + std::to_string(from.count()) + " " + std::to_string(to.count()));
  }
  // Empties the list as it returns it, so a test sees just the reports made since its last call.
  std::vector<std::string> takeEvents() {
    std::lock_guard<std::mutex> guard(lock);
    return std::exchange(events, {});
  }

  std::istringstream stream;

 private:
  void note(std::string event) {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(std::move(event));
  }
  std::mutex lock;
  std::vector<std::string> events;
};

// One loadSongMedia call as it came in. Nothing happens to it until the test calls the stored
// callbacks, in whatever order it wants to try.
struct Load {
  uint64_t songId = 0;
  std::shared_ptr<pl::Cancel> cancel;
  IStreamingSdk::Started started;
  IStreamingSdk::Progress progress;
  IStreamingSdk::Complete complete;
  IStreamingSdk::Failed failed;
};

struct Request {
  uint64_t songId = 0;
  IStreamingSdk::SongDone done;
};

class FakeStreamingSdk : public IStreamingSdk {
 public:
  // The lookup is recorded before its outcome is decided. A set cacheFailure wins even over a song
  // that is in the cache; a plain miss answers with missKind.
  std::shared_ptr<pl::Song> getCachedSong(uint64_t songId, pl::Error* error) override {
    std::lock_guard<std::mutex> guard(lock);
    lookups.push_back(songId);
    if (cacheFailure) {
      *error = *cacheFailure;
      return nullptr;
    }
    auto found = cache.find(songId);
    if (found != cache.end()) return found->second;
    error->kind = missKind;
    error->text = "not in cache";
    return nullptr;
  }
  void requestSong(uint64_t songId, SongDone done) override {
    std::lock_guard<std::mutex> guard(lock);
    requests.push_back({songId, std::move(done)});
  }
  std::shared_ptr<pl::SongPartial> toPartial(std::shared_ptr<pl::Song> const& song) override {
    return std::make_shared<FakePartial>(song);
  }
  // Both casts are unchecked: the partial must come from toPartial and hold a FakeSong. The
  // callbacks are only stored here, so none runs while the lock is held.
  void loadSongMedia(std::shared_ptr<pl::SongPartial> const& song, std::shared_ptr<pl::Cancel> const& cancel,
                     Started started, Progress progress, Complete complete, Failed failed) override {
    auto const& partial = static_cast<FakePartial const&>(*song);
    std::lock_guard<std::mutex> guard(lock);
    loads.push_back({static_cast<FakeSong const&>(*partial.song).id, cancel, std::move(started), std::move(progress),
                     std::move(complete), std::move(failed)});
  }

  void addToCache(uint64_t songId) { cache[songId] = std::make_shared<FakeSong>(songId); }
  // Cache lookups count too, so zero means that not even the cache was asked.
  int calls() const { return static_cast<int>(lookups.size() + requests.size() + loads.size()); }

  std::mutex lock;
  std::map<uint64_t, std::shared_ptr<pl::Song>> cache;
  // Null while the cache works; otherwise the error given for each lookup.
  std::unique_ptr<pl::Error> cacheFailure;
  pl::Error::Kind missKind = pl::Error::Kind::notFound;
  std::vector<uint64_t> lookups;
  std::vector<Request> requests;
  std::vector<Load> loads;
};

}  // namespace fakesdk
