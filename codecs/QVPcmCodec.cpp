#include "codecs/QVPcmCodec.h"

#include <algorithm>
#include <vector>

#include "common/QVLogging.h"

namespace {

// The size fields count the whole file but 8 bytes at most; one byte stays free for the pad
// byte an odd-sized data chunk needs.
uint64_t largestDataBytes(int headerBytes) { return 0xFFFFFFFFull - uint64_t(headerBytes) - 1; }

bool isStoredWidth(int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

}  // namespace

QVPcmCodec::QVPcmCodec(int codecId, int headerBytes)
    : QVCodecBase(codecId), headerBytes_(headerBytes), dataLimitBytes_(largestDataBytes(headerBytes)) {}

void QVPcmCodec::setDataLimitBytes(uint64_t bytes) {
  dataLimitBytes_ = std::min(bytes, largestDataBytes(headerBytes_));
}

bool QVPcmCodec::open(OpenStruct* request) {
  if (opened || request == nullptr || !acceptsName(request->path)) return false;
  return request->forWriting ? openForWriting(request) : openForReading(request);
}

bool QVPcmCodec::openForWriting(OpenStruct* request) {
  TDSPAudioFormat const& f = request->format;
  if (f.sampleRate <= 0 || f.channels <= 0 || f.channels > 0xFFFF || !isStoredWidth(f.bitsPerSample)) {
    QVLOG("error - cannot write %d Hz, %d channels, %d bits to '%s'", f.sampleRate, f.channels, f.bitsPerSample,
          request->path.toStdString().c_str());
    return false;
  }
  std::vector<unsigned char> header(size_t(headerBytes_), 0);
  buildHeader(header.data(), f);
  if (!file.createForWriting(request->path, header.data(), header.size())) return false;
  format = f;
  bytesPerFrame = (f.bitsPerSample + 7) / 8 * f.channels;
  sampleRate = f.sampleRate;
  dataOffset = headerBytes_;
  dataBytes = 0;
  framesDone = 0;
  limitLogged_ = false;
  writing = true;
  opened = true;
  return true;
}

bool QVPcmCodec::openForReading(OpenStruct* request) {
  if (!file.openForReading(request->path)) return false;
  format = TDSPAudioFormat();
  dataOffset = 0;
  dataFrames = 0;
  if (!readHeader() || format.sampleRate <= 0 || format.channels <= 0) {
    file.close();
    return false;
  }
  bytesPerFrame = (format.bitsPerSample + 7) / 8 * format.channels;
  sampleRate = format.sampleRate;
  format.sampleBits = format.bitsPerSample;
  format.reserved = 0;
  format.frames = int32_t(std::min<int64_t>(dataFrames, INT32_MAX));
  request->format = format;
  framesDone = 0;
  writing = false;
  opened = file.seek(dataOffset);
  if (!opened) file.close();
  return opened;
}

int64_t QVPcmCodec::bytesFrom(int64_t offset) const {
  int64_t size = file.sizeBytes();
  return size < offset ? 0 : size - offset;
}

int QVPcmCodec::putSamples(char const* buffer, int frames) {
  if (!opened || !writing || buffer == nullptr || frames <= 0) return 0;
  uint64_t room = (dataLimitBytes_ - std::min(dataBytes, dataLimitBytes_)) / uint64_t(bytesPerFrame);
  if (room == 0) {
    if (!limitLogged_) {
      QVLOG("error - '%s' cannot hold more audio: its size fields are full", getCodecName());
      limitLogged_ = true;
    }
    return 0;
  }
  int64_t wanted = int64_t(std::min<uint64_t>(uint64_t(frames), room));
  int64_t written = file.write(buffer, wanted * bytesPerFrame);
  int64_t whole = written / bytesPerFrame;
  if (written % bytesPerFrame != 0) {
    // Keep the data a whole number of frames so that the header stays true.
    file.truncateTo(dataOffset + int64_t(dataBytes) + whole * bytesPerFrame);
  }
  dataBytes += uint64_t(whole * bytesPerFrame);
  framesDone += whole;
  // The sizes follow the data as it grows (two or three positioned writes, on the writing
  // thread): a recording cut off by a crash or a kill plays up to here.
  if (whole > 0) completeHeader(false);
  return int(whole);
}

int QVPcmCodec::getSamples(char* buffer, int frames, int startFrame) {
  if (!opened || writing || buffer == nullptr || frames <= 0) return 0;
  if (startFrame != -1) {
    if (startFrame < 0) return 0;
    framesDone = startFrame;
  }
  int64_t wanted = std::clamp<int64_t>(dataFrames - framesDone, 0, frames);
  if (wanted == 0 || !file.seek(dataOffset + framesDone * bytesPerFrame)) return 0;
  int64_t whole = file.read(buffer, wanted * bytesPerFrame) / bytesPerFrame;
  framesDone += whole;
  return int(whole);
}

float QVPcmCodec::getSeconds() {
  if (!opened || sampleRate <= 0) return 0.0f;
  return float(writing ? framesDone : dataFrames) / float(sampleRate);
}

void QVPcmCodec::close() {
  if (!opened) return;
  opened = false;
  if (!writing) {
    file.close();
    return;
  }
  writing = false;
  // Chunks are of even length: an odd amount of data is followed by a pad byte.
  bool padded = false;
  if (dataBytes % 2 != 0) {
    unsigned char pad = 0;
    padded = file.write(&pad, 1) == 1;
  }
  if (!completeHeader(padded)) {
    QVLOG("error - could not complete the header of '%s' file", getCodecName());
  }
  file.finish();
}
