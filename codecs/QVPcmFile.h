// QVPcmFile: the file under the WAV and AIFF codecs, plus the byte-order helpers their
// headers need. Used by one codec on one thread.
//
// A file opened for writing is created under a hidden temporary name beside the target, its
// header written, and then renamed into place at once: a recording is under its own name from
// its first second, so that a crash or a kill leaves a file that plays up to its last write
// (the writers keep the header's sizes true as they go). A header that cannot be written
// leaves no file and replaces nothing. A target that already exists and is not a regular file
// (a device, a pipe) cannot be replaced by a rename and is written directly. Writes go straight
// to the descriptor, unbuffered, so a full disk is reported by the very write that hits it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/AtomicFile.h"
#include "common/QVString.h"

class QVPcmFile {
 public:
  QVPcmFile() = default;
  ~QVPcmFile();  // an unfinished write is abandoned
  QVPcmFile(QVPcmFile const&) = delete;
  QVPcmFile& operator=(QVPcmFile const&) = delete;

  // Creates the file with `header` as its first bytes; false (logged) when it cannot.
  bool createForWriting(QVString const& path, void const* header, size_t headerBytes);
  bool openForReading(QVString const& path);
  bool isOpen() const { return fd_ >= 0; }

  // Appends; returns the bytes written, fewer than asked when the device refuses the rest.
  int64_t write(void const* data, int64_t bytes);
  bool writeAt(int64_t offset, void const* data, size_t bytes);
  // Drops everything from `bytes` on (a partly written frame after a failed write).
  bool truncateTo(int64_t bytes);
  // Reads up to `bytes`; fewer at the end of the file or on an error.
  int64_t read(void* data, int64_t bytes);
  bool readExact(void* data, size_t bytes) { return read(data, static_cast<int64_t>(bytes)) == int64_t(bytes); }
  bool seek(int64_t offset);
  int64_t sizeBytes() const;  // -1 when unknown

  // Writing: flushes to disk and closes; false (logged) when that failed.
  bool finish();
  // Closes without the flush.
  void close();

 private:
  int fd_ = -1;
  bool writing_ = false;
  QVString targetPath_;
  QVAtomicFileWriter replacement_;  // open while writing a regular file
};

// Byte order of header fields.
inline void putLE16(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void putLE32(unsigned char* p, uint32_t v) {
  putLE16(p, v);
  putLE16(p + 2, v >> 16);
}
inline void putBE16(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void putBE32(unsigned char* p, uint32_t v) {
  putBE16(p, v >> 16);
  putBE16(p + 2, v);
}
inline uint32_t getLE16(unsigned char const* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t getLE32(unsigned char const* p) { return getLE16(p) | getLE16(p + 2) << 16; }
inline uint32_t getBE16(unsigned char const* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
inline uint32_t getBE32(unsigned char const* p) { return getBE16(p) << 16 | getBE16(p + 2); }
