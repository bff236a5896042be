// Every status code a deck raises, in order, for tests that check the sequence.
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "dsp/deck/CSoundSource.h"
#include "tests/dsp/deck/DeckTestSupport.h"

namespace deck_test {

// Every code the deck raises, with its time, whichever thread raises it: the tick's single
// cell keeps only the latest, and a loaded machine may look too late for the one before. It
// outlives the deck it listens to: the deck's threads may report until the deck is gone.
// Listen before the load: the request's own code is raised by the call that makes it.
class RaisedCodes {
 public:
  RaisedCodes() = default;
  void listenTo(CSoundSource& deck) {
    deck.setStatusHook([this](int code) {
      std::lock_guard<std::mutex> guard(lock_);
      raised_.push_back({code, std::chrono::steady_clock::now()});
    });
  }
  RaisedCodes(RaisedCodes const&) = delete;
  RaisedCodes& operator=(RaisedCodes const&) = delete;
  // Forgets what was heard so far: the next wait hears only what comes after.
  void forget() {
    std::lock_guard<std::mutex> guard(lock_);
    raised_.clear();
  }

  // Whether the `count`th `code` has come.
  bool heard(int code, int count = 1) { return at(code, count) >= 0; }

  // The codes up to the `count`th `last` (progress left out), once it came or the time is up.
  std::vector<int> until(int last, int timeoutMs, int count = 1) {
    waitFor([&] { return at(last, count) >= 0; }, timeoutMs);
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<int> codes;
    int lastSeen = 0;
    for (auto const& r : raised_) {
      if (r.code != CSoundSource::kStatusLoading) codes.push_back(r.code);
      if (r.code == last && ++lastSeen == count) break;
    }
    return codes;
  }
  // Milliseconds from the first `from` to the first `to` raised after it; -1 when not both.
  long msBetween(int from, int to) {
    int const a = at(from, 1);
    std::lock_guard<std::mutex> guard(lock_);
    for (size_t i = size_t(std::max(a, 0)); a >= 0 && i < raised_.size(); ++i)
      if (raised_[i].code == to)
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(raised_[i].when - raised_[size_t(a)].when).count());
    return -1;
  }

 private:
  // Where the `count`th `code` stands; -1 before it came.
  int at(int code, int count) {
    std::lock_guard<std::mutex> guard(lock_);
    int seen = 0;
    for (size_t i = 0; i < raised_.size(); ++i)
      if (raised_[i].code == code && ++seen == count) return int(i);
    return -1;
  }

  struct Raised {
    int code;
    std::chrono::steady_clock::time_point when;
  };
  std::mutex lock_;
  std::vector<Raised> raised_;
};

}  // namespace deck_test
