// Loading a slot: a file through the slot's codec, trimmed to the library's mix points, or a
// copy of frames from memory. GUI threads only, under the slot's control lock.
#include <algorithm>
#include <cstring>

#include "codecs/QVMasterCodec.h"
#include "common/QVLogging.h"
#include "database/QVDatabase.h"
#include "dsp/players/QVSamplerPlayer.h"

int QVSamplerPlayer::Open(float const* frames, int count) {
  std::lock_guard<std::mutex> lock(controlLock_);
  closeLocked();
  if (frames == nullptr || count < 1 || count > kMaxFrames) return 0;
  auto sample = std::make_unique<Sample>(count);
  std::memcpy(sample->frames.get(), frames, sizeof(float) * size_t(count) * 2);
  publish(std::move(sample));
  return 1;
}

int QVSamplerPlayer::Open(QVString const& path) {
  std::lock_guard<std::mutex> lock(controlLock_);
  closeLocked();
  std::unique_ptr<Sample> sample;
  if (!readFile(path, sample)) return 0;
  name_ = path;
  publish(std::move(sample));
  return 1;
}

bool QVSamplerPlayer::readFile(QVString const& path, std::unique_ptr<Sample>& out) {
  QVCodecBase::OpenStruct request;
  request.path = path;
  // A request marked for writing would make a writing codec truncate the sample file.
  request.forWriting = false;
  request.format = TDSPAudioFormat{44100, 2, 32, 32, 0, 0};
  if (!codec_->openFileOrStream(&request, kReadPieceFrames)) return false;

  int const fileFrames = request.format.frames;
  if (fileFrames < 1 || fileFrames > kMaxFrames) {
    std::string const name = path.toStdString();
    QVLOG("QVSamplerPlayer::Open -- '%s' has %d frames, a sample holds 1 to %d", name.c_str(), fileFrames, kMaxFrames);
    codec_->close();
    return false;
  }
  int first = 0;
  int count = fileFrames;
  trimToMixPoints(path, fileFrames, first, count);

  // The buffer starts as silence, so frames no read delivers stay silent.
  auto sample = std::make_unique<Sample>(count);
  float* dst = sample->frames.get();
  for (int done = 0; done < count;) {
    int const want = std::min(kReadPieceFrames, count - done);
    int got;
    if (want >= QVMasterCodec::kMinReadFrames) {
      got = codec_->getSamples(dst + size_t(done) * 2, want, first + done);
    } else {
      // The codec refuses reads this short: read its smallest piece and keep what is needed.
      float tail[QVMasterCodec::kMinReadFrames * 2];
      got = std::min(want, codec_->getSamples(tail, QVMasterCodec::kMinReadFrames, first + done));
      if (got > 0) std::memcpy(dst + size_t(done) * 2, tail, sizeof(float) * size_t(got) * 2);
    }
    if (got <= 0) break;
    done += got;
  }
  codec_->close();
  out = std::move(sample);
  return true;
}

void QVSamplerPlayer::trimToMixPoints(QVString const& path, int fileFrames, int& first, int& count) const {
  TQVDatabaseTrack record;
  if (!QVDatabase::getInstance()->getTrackIdOnlyIfFound(-1, path, &record)) return;
  if (record.cue_in < 1 || record.cue_out < 1) return;
  int const in = record.cue_in;
  int const out = std::min(record.cue_out, fileFrames - 1);
  // Mix points out of order, or a mix-in past the end of the file, describe no stretch of it.
  if (out < in) return;
  first = in;
  count = out - in + 1;
}
