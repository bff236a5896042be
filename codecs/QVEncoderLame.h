// QVEncoderLame: the MP3 writer of the audio recorder (codec name "lamenc"), over the LAME
// library. The library is loaded at run time, never linked, so that a system without it still
// records WAV and AIFF: isOk() tells whether it was found when the object was made.
//
// Threads: open() and close() run on the main thread while the recorder holds its recording
// thread stopped; putSamples() runs on the recorder's "recording" thread. The encoder handle is
// used by one thread at a time and is made afresh for every recording, because LAME lets a
// handle's parameters be initialised only once.
//
// Audio is encoded in blocks of one second (44100 frames); what is left at close is encoded
// before the flush, so a recording keeps its last second. LAME starts the stream with an empty
// frame that its final VBR/Info tag frame must replace: close overwrites it in place. The file
// is written through QVPcmFile: unbuffered, so a full disk shows at the write that hits it,
// and under its own name from the start, so that a recording cut off by a crash keeps every
// frame written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/QVCodecBase.h"
#include "codecs/QVPcmFile.h"

class QVRingBuffer;

class QVEncoderLame : public QVCodecBase {
 public:
  static constexpr int kBlockFrames = 44100;
  static constexpr int kMp3BufferBytes = 244052;  // a block's worst case, and the flush's
  static constexpr int kQueueBytes = 768000;
  static constexpr int kTagFrameBytes = 2880;

  // Where the library is looked for: by its soname, through the system's loader only (never a
  // path relative to the working or application folder).
  static std::vector<std::string> defaultLibraryPaths();

  explicit QVEncoderLame(int codecId);
  // Tries each of `libraryPaths` in order until one loads.
  QVEncoderLame(int codecId, std::vector<std::string> const& libraryPaths);
  ~QVEncoderLame() override;

  bool isOk() const { return libraryOk; }
  // Settings for the next open.
  void setBitrate(int kbps) { bitrateKbps = kbps; }
  void setIsVBR(int on) { vbr = on != 0; }

  // Accepts 16-bit mono or stereo; the file is created at once.
  bool open(OpenStruct* request) override;
  // Returns `count`, or 0 when not open or when the encoder or the file failed.
  int putSamples(char const* frames, int count) override;
  int getSamples(char*, int, int) override { return 0; }
  bool getNeedEndianConversion() override { return false; }
  // Whole seconds encoded so far while open, else 0.
  float getSeconds() override;
  // Encodes the rest, flushes, replaces the leading frame by the tag frame, completes the file.
  void close() override;
  char const* getCodecName() override { return "lamenc"; }
  bool canOpenStream() override { return false; }

 private:
  struct Api;

  bool LoadLibrary(std::string const& path);
  void FreeLibrary();
  bool configure();
  // Encodes `frames` frames of blockBuffer and appends the result.
  bool encodeFrames(int frames);
  // Appends `bytes` of mp3Buffer; a partial write is cut back so the file holds whole frames.
  bool writeOutput(int bytes);
  void writeTagFrame();
  void endRecording();

  int bitrateKbps = 128;
  bool vbr = false;
  bool opened = false;
  std::vector<unsigned char> mp3Buffer;
  std::vector<unsigned char> blockBuffer;
  int blockBytes = 0;
  int frameBytes = 0;
  std::unique_ptr<Api> api;
  void* encoder = nullptr;  // the LAME handle of the current recording
  unsigned char tagFrame[kTagFrameBytes] = {};
  std::unique_ptr<QVRingBuffer> queue;
  void* library = nullptr;
  bool libraryOk = false;
  QVPcmFile file;
  TDSPAudioFormat format;
  int64_t framesEncoded = 0;
  int64_t bytesWritten = 0;
  bool firstOutput = true;      // the next output starts the stream (with LAME's empty frame)
  bool tagSlotWritten = false;  // that empty frame is at the start of the file
  bool writeErrorLogged = false;
  std::string pathUtf8;  // for log lines
};
