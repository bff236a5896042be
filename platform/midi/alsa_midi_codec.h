// Conversions between raw MIDI bytes and ALSA sequencer events, on both sides of the
// sequencer: the output side encodes the bytes a controller sends into events, the reader
// thread decodes each incoming event back into bytes for the packet parser. Each object
// keeps its own running state and is used by one thread.
#pragma once

#include <alsa/asoundlib.h>

#include <cstddef>
#include <functional>

namespace platform {

class AlsaMidiEncoder {
 public:
  // A SysEx message longer than this leaves the encoder in pieces of this size.
  static constexpr size_t kChunkBytes = 256;

  AlsaMidiEncoder();
  ~AlsaMidiEncoder();
  AlsaMidiEncoder(AlsaMidiEncoder const&) = delete;
  AlsaMidiEncoder& operator=(AlsaMidiEncoder const&) = delete;

  // Calls `sink` for every event the bytes complete; false when the encoder could not be
  // made or a sink call failed.
  bool encode(unsigned char const* bytes, size_t length, std::function<bool(snd_seq_event_t&)> const& sink);

 private:
  snd_midi_event_t* encoder_ = nullptr;
};

class AlsaMidiDecoder {
 public:
  AlsaMidiDecoder();
  ~AlsaMidiDecoder();
  AlsaMidiDecoder(AlsaMidiDecoder const&) = delete;
  AlsaMidiDecoder& operator=(AlsaMidiDecoder const&) = delete;

  // The event's MIDI bytes, each message with its own status byte; the number of bytes
  // written, 0 for an event that is no MIDI message, -1 when `capacity` is too small.
  int decode(snd_seq_event_t const& event, unsigned char* out, size_t capacity);

 private:
  snd_midi_event_t* decoder_ = nullptr;
};

}  // namespace platform
