/*
 * Adapts the general video decoder to the small interface of a clip player. open() has to succeed
 * before the sizes, rate and frames mean anything, and the remaining calls pass straight through.
 */
#include "gui_nodes/video/QVDecoderVideoClip.h"

#include "codecs/QVDecoderVideo.h"

namespace {
constexpr int kClipRate = 44100;
}

QVDecoderVideoClip::QVDecoderVideoClip() : decoder_(std::make_unique<QVDecoderVideo>(-1)) {}
QVDecoderVideoClip::~QVDecoderVideoClip() = default;

bool QVDecoderVideoClip::open(std::string const& path, double& lengthSeconds) {
  // Closes whatever was open, so the same object can be given another file.
  decoder_->close();
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  request.format.sampleRate = kClipRate;
  request.format.channels = 2;
  request.format.bitsPerSample = 32;
  request.format.sampleBits = 32;
  // On failure lengthSeconds keeps the caller's value, so it may be read only after true.
  if (!decoder_->open(&request)) return false;
  lengthSeconds = decoder_->getSeconds();
  return true;
}

double QVDecoderVideoClip::frameRate() { return decoder_->GetFrameRate(); }
int QVDecoderVideoClip::frameWidth() { return decoder_->GetFrameWidth(); }
int QVDecoderVideoClip::frameHeight() { return decoder_->GetFrameHeight(); }
double QVDecoderVideoClip::firstFramePts() { return decoder_->GetFirstFramePts(); }
bool QVDecoderVideoClip::nextFrame(void* picture, double* pts, int seekSample) {
  return decoder_->GetNextFrame(picture, pts, seekSample);
}
