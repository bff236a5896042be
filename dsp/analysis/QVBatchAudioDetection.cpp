#include "dsp/analysis/QVBatchAudioDetection.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "codecs/QVMasterCodec.h"
#include "common/QVLogging.h"
#include "database/QVDatabase.h"
#include "dsp/analysis/QVAudioDetection.h"

namespace {

constexpr int kChannels = 2;
constexpr float kFirstMarkValue = 55.0f;
constexpr float kSecondMarkValue = 65.0f;
// Below this a gain is a "not measured" marker, never a loudness to store.
constexpr float kLowestStoredGainDb = -100.0f;

}  // namespace

QVBatchAudioDetection::QVBatchAudioDetection(bool useOldDetection)
    : QVBatchAudioDetection(std::unique_ptr<QVAudioDetection>(QVAudioDetection::create(true, useOldDetection)),
                            defaultCodecMakers(), QVDatabase::getInstance()) {}

QVBatchAudioDetection::QVBatchAudioDetection(std::unique_ptr<QVAudioDetection> detector_, QVCodecMakers const& makers,
                                             QVDatabase* database_)
    : codec(std::make_unique<QVMasterCodec>(CODEC_CALLER_ID, makers)), detector(std::move(detector_)),
      database(database_) {
  wantedFormat.sampleRate = SAMPLE_RATE;
  wantedFormat.channels = kChannels;
  wantedFormat.sampleBits = 32;
  wantedFormat.bitsPerSample = 32;
  wantedFormat.reserved = 0;
  if (detector) detector->setMarkValues(kFirstMarkValue, kSecondMarkValue);
}

QVBatchAudioDetection::~QVBatchAudioDetection() = default;

void QVBatchAudioDetection::analyzeFileAndUpdateDatabase(QVString const& path, int trackId) {
  (void)trackId;
  if (!detector || !codec) return;

  QVCodecBase::OpenStruct request;
  request.path = path;
  request.format = wantedFormat;
  if (!codec->openFileOrStream(&request, OPEN_MAX_FRAMES)) {
    QVLOG("error - analysis: cannot open '%s'", path.toStdString().c_str());
    return;
  }
  int const totalFrames = request.format.frames;
  if (totalFrames <= 0) {
    codec->close();
    QVLOG("error - analysis: no audio in '%s'", path.toStdString().c_str());
    return;
  }
  if (totalFrames >= MAX_TRACK_FRAMES) {
    codec->close();
    return;
  }

  int const blocks = (totalFrames + BLOCK_FRAMES - 1) / BLOCK_FRAMES;
  int const hops = blocks * QVAudioDetection::HOPS_PER_SECOND;
  std::vector<short> samples(static_cast<size_t>(BLOCK_FRAMES) * kChannels);
  // One spare value past the last hop: a detector may write the value that closes a block.
  std::vector<float> onset(static_cast<size_t>(hops) + 1, 0.0f);
  std::vector<float> second(static_cast<size_t>(hops) + 1, 0.0f);

  detector->resetAndStartProcessing(totalFrames, 0);
  long long decodedFrames = 0;
  for (int block = 0; block < blocks; ++block) {
    int const startFrame = block * BLOCK_FRAMES;
    int const wanted = std::min(BLOCK_FRAMES, totalFrames - startFrame);
    // The codec refuses reads below its minimum; asking that much for a short last block only
    // comes back short at the end of the file, and the count is cut to what was wanted.
    int const asked = std::max(wanted, QVMasterCodec::kMinReadFrames);
    // A decoder error may come back as a negative count: that block is simply empty.
    int const got = std::clamp(codec->getSamplesShort(samples.data(), asked, startFrame), 0, wanted);
    if (got == 0) continue;
    decodedFrames += got;
    size_t const hop = static_cast<size_t>(block) * QVAudioDetection::HOPS_PER_SECOND;
    detector->process(samples.data(), got, kChannels, &onset[hop], &second[hop], nullptr, 0);
  }
  codec->close();
  if (decodedFrames == 0) {
    QVLOG("error - analysis: nothing could be decoded from '%s'", path.toStdString().c_str());
    return;
  }

  // The beat marks land in the onset values, which are not needed afterwards.
  if (!detector->detectAudioFeatures(onset.data(), second.data(), nullptr, hops, -1, onset.data())) {
    QVLOG("batch ended1");
    return;
  }
  float const bpm = detector->getAverageBPM();
  char keyName[QVAudioDetection::KEY_NAME_BYTES] = {};
  detector->getPitchKeyName(keyName);
  float const gain = detector->getStoredAutoGain();
  bool const gainMeasured = detector->isAutoGainValid() && gain > kLowestStoredGainDb;
  int const lengthMs = static_cast<int>(std::lrint(totalFrames / 44.1));
  if (database) database->updateTrack(path, bpm, lengthMs, false, keyName, gainMeasured, gain);
}
