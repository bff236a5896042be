// The encoder delay and padding an MP3 file declares in its first frame (the Xing or Info
// frame with the encoder's extension), which tell how many decoded samples at the start and
// at the end are not music. The media library's MP3 demuxer reads the same fields and has its
// decoder drop those samples; this reading gives the length that remains, which the library
// does not report (its length counts every frame).
//
// Pure parsing of bytes, no state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

struct Mp3EncoderDelay {
  int64_t frameCount = 0;  // MPEG frames after the info frame, 0 when not declared
  int samplesPerFrame = 0;
  int delaySamples = 0;    // the encoder's delay at the start
  int paddingSamples = 0;  // the padding after the end of the music

  // Frames of music once delay and padding are dropped; -1 when the file does not say.
  int64_t musicFrames() const;
};

// Reads up to `bytes` bytes at byte `offset` of the source into `into`; returns how many.
using Mp3ByteReader = std::function<size_t(int64_t offset, uint8_t* into, size_t bytes)>;

// Looks for the info frame after any leading ID3v2 tag. False when there is none, or when it
// carries no delay and padding from an encoder the media library takes them from.
bool readMp3EncoderDelay(Mp3ByteReader const& read, Mp3EncoderDelay* out);
