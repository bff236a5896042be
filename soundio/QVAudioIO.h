// QVAudioIO: what the audio output holds of the device layer: the opened device, with the
// device and input indexes it was asked for. With no device in the table it holds nothing.
// Main thread only.
#pragma once

#include <memory>

#include "soundio/CCAoutput.h"

class QVAudioIO {
 public:
  QVAudioIO(int deviceIndex, CAIOCallback inputCallback, CAIOCallback outputCallback, int frames, void* object,
            void* user, int unused, int inputIndex, CCAoutput::Epoch epoch = CCAoutput::Epoch::kCounts);
  ~QVAudioIO();
  QVAudioIO(QVAudioIO const&) = delete;
  QVAudioIO& operator=(QVAudioIO const&) = delete;

  int getLatency() const { return output_ ? output_->GetLatency() : 0; }
  bool hasDevice() const { return output_ != nullptr; }
  bool isPlaying() const { return output_ != nullptr && output_->isPlaying(); }
  bool deviceLost() const { return output_ != nullptr && output_->deviceLost(); }
  int deviceIndex() const { return deviceIndex_; }
  int inputIndex() const { return inputIndex_; }
  CCAoutput* output() const { return output_.get(); }
  unsigned inputChannels() const { return inputChannels_; }
  unsigned outputChannels() const { return outputChannels_; }

 private:
  std::unique_ptr<CCAoutput> output_;
  int unused_ = 0;
  int deviceIndex_ = 0;
  int inputIndex_ = -1;
  unsigned inputChannels_ = 0;
  unsigned outputChannels_ = 0;
};
