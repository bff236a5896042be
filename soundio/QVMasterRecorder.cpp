#include "soundio/QVMasterRecorder.h"

#include "codecs/QVAudioRecorder.h"

namespace {

// The master mix is recorded in stereo and asynchronously: the audio thread only converts
// and queues, the recorder's own thread writes the file.
class AudioRecorderForMaster final : public QVMasterRecorder {
 public:
  bool open(QVString const& path) override { return recorder_.open(path); }
  int putSamples(float* frames, int count) override { return recorder_.putSamples(frames, count); }
  void close() override { recorder_.close(); }
  float getSeconds() override { return recorder_.getSeconds(); }
  bool writesMp3() const override { return recorder_.writesMp3(); }

 private:
  QVAudioRecorder recorder_{1, 0};
};

}  // namespace

std::unique_ptr<QVMasterRecorder> makeMasterRecorder() { return std::make_unique<AudioRecorderForMaster>(); }
