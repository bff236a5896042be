// What the streaming-service loader needs from the service's client library, as an interface
// of our own. The service ships its library for another platform only, so no implementation
// exists here: a loader is only ever given one by whoever supplies it (the tests give a
// simulated service), and without one it finds no service at all.
//
// Threads: any thread may call the library. It calls the callbacks of a media load on its own
// threads, one at a time and in order: started, progress (any number of times), then either
// complete or error. The callbacks of a song request arrive the same way, once.
//
// Ownership: the library hands out songs, partial songs and media as shared objects; the input
// stream of a media object belongs to it and lives as long as it does.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>

namespace pl {

using Duration = std::chrono::microseconds;

struct Error {
  enum class Kind {
    other,
    shape,     // the cache holds something that is not this song
    notFound,  // the cache does not hold the song
  };
  Kind kind = Kind::other;
  std::string text;
  int classCode = 0;

  std::string const& toString() const { return text; }
  int getClassCode() const { return classCode; }
};

// The token of one media load: the library stops the load once the flag is set.
struct Cancel {
  std::atomic<bool> cancelled{false};
};

class Song {
 public:
  virtual ~Song() = default;
};

// The part of a song a media load starts from.
class SongPartial {
 public:
  virtual ~SongPartial() = default;
};

// A loaded song: its media as a stream, and the play reports the service keeps for it.
class SongMedia {
 public:
  virtual ~SongMedia() = default;
  virtual std::istream* getInputStream() = 0;
  virtual void playAt(Duration position) = 0;
  virtual void pauseAt(Duration position) = 0;
  virtual void ejectAt(Duration position) = 0;
  virtual void seek(Duration from, Duration to) = 0;
};

}  // namespace pl

class IStreamingSdk {
 public:
  using SongDone = std::function<void(std::shared_ptr<pl::Song> song, pl::Error const* error)>;
  using Started = std::function<void(std::shared_ptr<pl::SongMedia> media)>;
  using Progress = std::function<void(int64_t doneBytes, int64_t totalBytes)>;
  using Complete = std::function<void()>;
  using Failed = std::function<void(pl::Error const& error)>;

  virtual ~IStreamingSdk() = default;

  // The song from the library's cache, or null with *error saying why.
  virtual std::shared_ptr<pl::Song> getCachedSong(uint64_t songId, pl::Error* error) = 0;
  // Fetches the song from the service; `done` gets the song, or null and the error.
  virtual void requestSong(uint64_t songId, SongDone done) = 0;
  virtual std::shared_ptr<pl::SongPartial> toPartial(std::shared_ptr<pl::Song> const& song) = 0;
  virtual void loadSongMedia(std::shared_ptr<pl::SongPartial> const& song, std::shared_ptr<pl::Cancel> const& cancel,
                             Started started, Progress progress, Complete complete, Failed failed) = 0;
};
