// A time limit for the media library's open and probe of one input. The library reads
// until it has seen enough of a file; a file on a hung network mount (or anything that is not
// a plain file) could keep it reading forever, holding the worker or the deck that asked. The
// deadline is armed on the format context before the open and disarmed once the stream is
// known, so that decoding itself (paused for minutes on a deck) is never cut short.
//
// Lives as long as the format context it is armed on; used by the thread that opens.
#pragma once

#include <chrono>

struct AVFormatContext;

class MediaOpenDeadline {
 public:
  static constexpr std::chrono::milliseconds kDefaultLimit{10000};

  void arm(AVFormatContext* context, std::chrono::milliseconds limit = kDefaultLimit);
  void disarm(AVFormatContext* context);
  bool expired() const;

 private:
  static int interrupt(void* self);

  std::chrono::steady_clock::time_point until_{};
  bool armed_ = false;
};
