// QVPcmCodec: what the WAV and AIFF codecs share. As writers they serve the recorder: open
// with `forWriting`, append frames already in the file's byte order, close to complete the
// header's size fields. Every append rewrites those sizes too, so that the file under its name
// is a valid recording of what was written so far at any moment. Their readers are complete
// but no master codec holds them.
//
// The header's size fields are 32-bit, so a writer refuses frames (putSamples returns 0)
// once the data would no longer fit them, rather than completing a corrupt header.
#pragma once

#include <cstdint>

#include "codecs/QVCodecBase.h"
#include "codecs/QVPcmFile.h"

class QVPcmCodec : public QVCodecBase {
 public:
  int getSamples(char* buffer, int frames, int startFrame) override;
  int putSamples(char const* buffer, int frames) override;
  float getSeconds() override;
  void close() override;
  bool open(OpenStruct* request) override;
  bool canOpenStream() override { return false; }

  // Lowers the largest amount of sample data a writer accepts, so that tests can reach the
  // limit without writing gigabytes. Never raises it above what the header can describe.
  void setDataLimitBytes(uint64_t bytes);

 protected:
  QVPcmCodec(int codecId, int headerBytes);

  virtual bool acceptsName(QVString const& path) const = 0;
  // The header written at open (headerBytes long) for `format`.
  virtual void buildHeader(unsigned char* header, TDSPAudioFormat const& format) const = 0;
  // Writes the size fields from `dataBytes`; `padded` when a pad byte follows the data.
  virtual bool completeHeader(bool padded) = 0;
  // Reads the header of an open file: fills `format`, `dataOffset` and `dataFrames`.
  virtual bool readHeader() = 0;

  // Bytes the file holds from `offset` to its end, to bound a chunk that claims more.
  int64_t bytesFrom(int64_t offset) const;

  QVPcmFile file;
  TDSPAudioFormat format;
  bool opened = false;
  bool writing = false;
  int bytesPerFrame = 0;
  int sampleRate = 0;
  int64_t framesDone = 0;  // frames read or written since open
  int64_t dataOffset = 0;  // where the sample data starts
  int64_t dataFrames = 0;  // reading: frames of sample data in the file
  uint64_t dataBytes = 0;  // writing: sample bytes written

 private:
  bool openForWriting(OpenStruct* request);
  bool openForReading(OpenStruct* request);

  int const headerBytes_;
  uint64_t dataLimitBytes_;
  bool limitLogged_ = false;
};
