// QVCodecBase: the one interface of every codec, readers and writers alike. A reader delivers
// raw interleaved samples in the source's own format and leaves conversion to the master
// codec (QVMasterCodec); a writer takes frames already in the format it was opened with.
// A codec object is used by one thread at a time; the master codec serialises opens, closes
// and converting reads of all readers of the process under ReadSession().
#pragma once

#include <cstdint>
#include <istream>

#include "common/QVString.h"

// The audio format record: what a source holds, or what a caller wants.
struct TDSPAudioFormat {
  int32_t sampleRate = 0;     // frames per second
  int32_t channels = 0;       // interleaved channels per frame
  int32_t sampleBits = 0;     // declared width; producers set it equal to bitsPerSample
  int32_t bitsPerSample = 0;  // stored width of one sample: 8, 16, 24 or 32 (32 is float)
  int32_t reserved = 0;
  int32_t frames = 0;  // length in frames, 0 when unknown or for a wanted format
};

class QVCodecBase {
 public:
  struct OpenStruct {
    QVString path;       // rewritten in place by the master codec (karaoke pairs, archives)
    QVString videoPath;  // a video linked to an audio track; empty otherwise
    std::istream* stream = nullptr;  // a seekable source; `path` then only names it
    bool forWriting = false;
    TDSPAudioFormat format;  // in: the wanted format; out of open: the source's format
    bool autoPlay = false;   // carried for the deck; no codec reads it
  };

  explicit QVCodecBase(int codecId) : codecId(codecId) {}
  virtual ~QVCodecBase() = default;
  QVCodecBase(QVCodecBase const&) = delete;
  QVCodecBase& operator=(QVCodecBase const&) = delete;

  virtual bool open(OpenStruct* request) = 0;
  // Reads `frames` frames in the source's format, after positioning at `startFrame` unless it
  // is -1 (continue where the last read stopped). Returns the frames delivered.
  virtual int getSamples(char* buffer, int frames, int startFrame) = 0;
  // Writers: appends frames and returns the whole frames written. Readers return 0.
  virtual int putSamples(char const* buffer, int frames) = 0;
  // The raw samples are big-endian and the caller must swap them.
  virtual bool getNeedEndianConversion() = 0;
  // Readers: the source's length; writers: the time written so far.
  virtual float getSeconds() = 0;
  virtual void close() = 0;
  virtual char const* getCodecName() = 0;
  virtual void announceSeekToSample(int sample, bool flag) {
    (void)sample;
    (void)flag;
  }
  virtual bool canOpenStream() = 0;
  // A codec that hands its opens and closes over to another thread waits for it here. The
  // master codec calls these around open() and close() but outside ReadSession(), so that one
  // player's wait never stalls every other player's decoding.
  virtual void beforeOpen(OpenStruct const& request) { (void)request; }
  virtual void afterClose() {}

  int codecId;  // the player id given at construction
};

// The file a codec should open for a source name. The master codec turns the names of
// encrypted karaoke tracks into "kv:/<path>"; no decoder of this system has a protocol of that
// name, so decoders open the file behind the prefix.
QVString codecSourcePath(QVString const& path);
