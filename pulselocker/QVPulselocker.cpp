/*
 * Loads a streamed song for a deck and passes on its progress, its result and the deck's play
 * events. loadSong drops what the deck held, parses the id, then takes the song from the library's
 * cache or requests it; with a song in hand, both ways go on to startMedia, whose callbacks fill
 * the deck's slot and report to the caller. A Request carries one load through those callbacks,
 * while Decks keeps the current media and cancel token of each deck under its lock. sendPlayEvent
 * finds the media through the slot, so it does nothing before the load has started.
 */
#include "pulselocker/QVPulselocker.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/QVLogging.h"

namespace {

constexpr char kNotLoggedInMessage[] = "Please login to Pulselocker first";
constexpr char kBadSongIdMessage[] = "Pulselocker song id not valid";

// Widened before multiplying: as a 32-bit int the product would overflow from 2,147,484 ms, about
// 36 minutes.
pl::Duration microseconds(int ms) { return pl::Duration(static_cast<int64_t>(ms) * 1000); }

bool validDeck(int deck) { return deck >= 0 && deck < QVPulselocker::kDeckCount; }

}  // namespace

// Held by shared pointer from both the loader and each Request, so a late callback still finds the
// lock and slots after the loader is gone.
struct QVPulselocker::Decks {
  struct Slot {
    std::shared_ptr<pl::SongMedia> media;
    std::shared_ptr<pl::Cancel> cancel;
  };
  std::mutex lock;
  Slot slots[kDeckCount];
};

// One loadSong call, shared by the library's callbacks.
struct QVPulselocker::Request {
  int deck = 0;
  std::shared_ptr<pl::Cancel> cancel = std::make_shared<pl::Cancel>();
  std::shared_ptr<Decks> decks;
  CompleteCallback onComplete;
  ProgressCallback onProgress;
  std::shared_ptr<pl::SongMedia> media;  // under decks->lock

  bool cancelled() const { return cancel->cancelled.load(); }
  void complete(std::istream* stream, std::string const& message, bool isError) {
    if (onComplete) onComplete(stream, message, isError);
  }
  // The deck's answer stops the load when it no longer wants the song.
  void progress(float fraction) {
    // Only the flag is set here; the slot keeps its media until cancelAndDestroySong empties it.
    if (onProgress && !onProgress(fraction)) cancel->cancelled.store(true);
  }
  void cannotGetSong(std::string const& text) {
    QVLOG("loadSongMedia cannot get song error '%s'", text.c_str());
    complete(nullptr, text, true);
  }
};

QVPulselocker::QVPulselocker(std::shared_ptr<IStreamingSdk> sdk)
    : sdk_(std::move(sdk)), decks_(std::make_shared<Decks>()) {}

QVPulselocker::~QVPulselocker() {
  for (int deck = 0; deck < kDeckCount; ++deck) cancelAndDestroySong(deck);
}

bool QVPulselocker::parseSongId(std::string const& path, uint64_t* songId) {
  size_t const prefixLength = std::strlen(kSongPathPrefix);
  if (songId == nullptr || path.compare(0, prefixLength, kSongPathPrefix) != 0) return false;
  char const* first = path.data() + prefixLength;
  char const* last = path.data() + path.size();
  if (first == last) return false;
  for (char const* c = first; c != last; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  auto [end, error] = std::from_chars(first, last, *songId);
  // Digits alone are not enough: a number above 18446744073709551615 does not fit and is refused
  // here.
  return error == std::errc() && end == last;
}

void QVPulselocker::loadSong(int deck, std::string const& path, CompleteCallback&& onComplete,
                             ProgressCallback&& onProgress) {
  if (!validDeck(deck)) {
    QVLOG("error: deck number not valid");
    if (onComplete) onComplete(nullptr, "", false);
    return;
  }
  // Also false when there is no library, so sdk_ can be used without a null check below.
  if (!isLoggedIn()) {
    QVLOG("error: user not logged in");
    if (onComplete) onComplete(nullptr, kNotLoggedInMessage, true);
    return;
  }
  // Comes before the id is parsed, so a bad song path still unloads the deck, while the two
  // refusals above leave it as it was.
  cancelAndDestroySong(deck);
  uint64_t songId = 0;
  if (!parseSongId(path, &songId)) {
    QVLOG("error: song id not valid '%s'", path.c_str());
    if (onComplete) onComplete(nullptr, kBadSongIdMessage, true);
    return;
  }

  auto request = std::make_shared<Request>();
  request->deck = deck;
  request->decks = decks_;
  request->onComplete = std::move(onComplete);
  request->onProgress = std::move(onProgress);
  {
    // The token is the deck's from now on, so that a song request still under way is
    // cancelled with the deck as well.
    std::lock_guard<std::mutex> guard(decks_->lock);
    decks_->slots[deck].cancel = request->cancel;
  }

  pl::Error error;
  std::shared_ptr<pl::Song> song = sdk_->getCachedSong(songId, &error);
  if (song) {
    startMedia(request, *sdk_, song);
    return;
  }
  // The other two kinds, a missing or mismatched cache entry, go on to a fetch from the service.
  if (error.kind == pl::Error::Kind::other) {
    request->cannotGetSong(error.toString());
    return;
  }
  // Weak, so that a callback the library stores does not keep the library itself alive.
  std::weak_ptr<IStreamingSdk> library = sdk_;
  sdk_->requestSong(songId, [request, library](std::shared_ptr<pl::Song> song, pl::Error const* error) {
    if (request->cancelled()) return;
    std::shared_ptr<IStreamingSdk> sdk = library.lock();
    if (!sdk) return;
    if (song) {
      startMedia(request, *sdk, song);
    } else {
      request->cannotGetSong(error ? error->toString() : std::string());
    }
  });
}

void QVPulselocker::startMedia(std::shared_ptr<Request> const& request, IStreamingSdk& sdk,
                               std::shared_ptr<pl::Song> const& song) {
  auto started = [request](std::shared_ptr<pl::SongMedia> media) {
    {
      std::lock_guard<std::mutex> guard(request->decks->lock);
      // Not cancelled under the lock means the deck's slot still holds this request's token.
      if (request->cancelled()) return;
      request->media = media;
      request->decks->slots[request->deck].media = std::move(media);
    }
    QVLOG("loadSongMedia started");
    // Called with the lock released: a callback that cancels the deck takes the same mutex, which
    // cannot be locked twice by one thread.
    request->progress(0.0f);
  };
  auto progress = [request](int64_t doneBytes, int64_t totalBytes) {
    if (request->cancelled()) return;
    // 250 of 1000 bytes gives 0.25; an unknown or zero total reports 0 instead of dividing by it.
    request->progress(totalBytes > 0 ? static_cast<float>(doneBytes) / static_cast<float>(totalBytes) : 0.0f);
  };
  auto complete = [request]() {
    std::shared_ptr<pl::SongMedia> media;
    {
      std::lock_guard<std::mutex> guard(request->decks->lock);
      if (request->cancelled()) return;
      media = request->media;
    }
    QVLOG("loadSongMedia fully loaded");
    // The stream belongs to the media, which the deck's slot holds until cancelAndDestroySong, so
    // the receiver must stop reading before it unloads the deck.
    request->complete(media ? media->getInputStream() : nullptr, "", false);
  };
  auto failed = [request](pl::Error const& error) {
    if (request->cancelled()) return;
    QVLOG("loadSongMedia error '%s'", error.toString().c_str());
    // A quiet error still completes the load with a null stream and its text; only the error flag
    // is false.
    request->complete(nullptr, error.toString(), error.getClassCode() != kQuietErrorClass);
  };
  sdk.loadSongMedia(sdk.toPartial(song), request->cancel, std::move(started), std::move(progress),
                    std::move(complete), std::move(failed));
}

void QVPulselocker::sendPlayEvent(int deck, PlayEventType type, int positionMs, int targetMs) {
  if (!validDeck(deck) || positionMs < 0) return;
  std::shared_ptr<pl::SongMedia> media;
  {
    std::lock_guard<std::mutex> guard(decks_->lock);
    // The copy keeps the media alive through the call below even if the deck is unloaded
    // meanwhile, and lets the library run without holding up the other decks.
    media = decks_->slots[deck].media;
  }
  if (!media) return;
  switch (type) {
    case play:
      media->playAt(microseconds(positionMs));
      break;
    case pause:
      media->pauseAt(microseconds(positionMs));
      break;
    case eject:
      media->ejectAt(microseconds(positionMs));
      break;
    case seek:
      // A seek from 10000 to 10200 ms is dropped as too short, one from 10000 to 9700 ms is
      // reported. The target matters for seeks alone.
      if (targetMs < 0 || std::llabs(static_cast<int64_t>(targetMs) - positionMs) < kShortestSeekMs) return;
      media->seek(microseconds(positionMs), microseconds(targetMs));
      break;
  }
}

void QVPulselocker::cancelAndDestroySong(int deck) {
  if (!validDeck(deck)) {
    QVLOG("error: deck number not valid");
    return;
  }
  std::shared_ptr<pl::SongMedia> media;
  std::shared_ptr<pl::Cancel> cancel;
  {
    std::lock_guard<std::mutex> guard(decks_->lock);
    Decks::Slot& slot = decks_->slots[deck];
    // Set in the same locked section that empties the slot: a racing `started` callback has either
    // stored its media already, and it is taken out here, or sees the flag and stores nothing. An
    // empty slot is left as it is.
    if (slot.cancel) slot.cancel->cancelled.store(true);
    cancel = std::move(slot.cancel);
    media = std::move(slot.media);
  }
  // Released outside the lock: the library may do real work when its media goes.
}
