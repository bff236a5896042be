// QVPulselocker: fetches songs of the streaming service for the decks and reports the decks'
// play, pause, seek and eject of them back to the service, through the service's client
// library (pulselocker/IStreamingSdk.h).
//
// The application never creates a loader: the global pointer below stays null, so the decks
// skip the streaming path. The loader is complete but idle.
//
// Threads: a deck's disk thread calls loadSong and cancelAndDestroySong, its play-event queue
// calls sendPlayEvent. The library calls back on its own threads; the callbacks share with the
// decks only the per-deck slots below, under one small lock, and never touch the loader object
// itself, so a loader may go away while the library still holds them.
//
// Cancelling: once a request is cancelled (a new song for the deck, the deck's unload, or its
// progress callback answering false) none of its callbacks reach the deck any more: a song
// that arrives late must never be handed to a deck that moved on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>

#include "pulselocker/IStreamingSdk.h"

class QVPulselocker {
 public:
  enum PlayEventType : int { play = 0, pause = 1, seek = 2, eject = 3 };

  // (stream or null, message for the user, whether it is an error to show)
  using CompleteCallback = std::function<bool(std::istream* stream, std::string const& message, bool isError)>;
  // false asks to stop the load
  using ProgressCallback = std::function<bool(float fraction)>;

  static constexpr int kDeckCount = 3;
  static constexpr char kSongPathPrefix[] = "pulselocker://song/";
  // Errors of this class are not shown to the user.
  static constexpr int kQuietErrorClass = 0x1040000;
  static constexpr int kShortestSeekMs = 250;

  // Without a library the user can never be logged in, so every load ends at once.
  explicit QVPulselocker(std::shared_ptr<IStreamingSdk> sdk);
  ~QVPulselocker();
  QVPulselocker(QVPulselocker const&) = delete;
  QVPulselocker& operator=(QVPulselocker const&) = delete;

  void setLoggedIn(bool on) { loggedIn_.store(on); }
  bool isLoggedIn() const { return sdk_ != nullptr && loggedIn_.load(); }

  void loadSong(int deck, std::string const& path, CompleteCallback&& onComplete, ProgressCallback&& onProgress);
  void sendPlayEvent(int deck, PlayEventType type, int positionMs, int targetMs);
  void cancelAndDestroySong(int deck);

  // The song id of a song path: the prefix followed by decimal digits only, nothing else.
  static bool parseSongId(std::string const& path, uint64_t* songId);

  struct Decks;
  struct Request;

 private:
  static void startMedia(std::shared_ptr<Request> const& request, IStreamingSdk& sdk,
                         std::shared_ptr<pl::Song> const& song);

  std::shared_ptr<IStreamingSdk> sdk_;
  std::atomic<bool> loggedIn_{false};
  std::shared_ptr<Decks> decks_;
};

// The decks' loader: none, the decks load their streamed songs another way.
inline constexpr QVPulselocker* thePulselocker = nullptr;
