/*
 * Forwards a renderer's frame requests to a deck's decoder, which forPlayer() looks up by number.
 * No state is kept here beyond the reference, so the decoder must outlive this object.
 */
#include "gui_nodes/video/QVDecoderVideoFrames.h"

#include "codecs/QVDecoderVideo.h"

std::unique_ptr<QVVideoFrameDecoder> QVDecoderVideoFrames::forPlayer(int playerId) {
  QVDecoderVideo* const decoder = QVDecoderVideo::getCodecById(playerId);
  if (decoder == nullptr) return nullptr;
  return std::make_unique<QVDecoderVideoFrames>(*decoder);
}

// Hands out the decoder's own atomic, not a copy, so that renderer and decoder act on the same
// word.
std::atomic<uint32_t>& QVDecoderVideoFrames::handshake() { return decoder_.renderHandshake; }
// Nothing in this class clears the flag again.
void QVDecoderVideoFrames::setRendererGone() { decoder_.noWait.store(true); }
void QVDecoderVideoFrames::noteRenderPass() { decoder_.noteRenderPass(); }
int QVDecoderVideoFrames::sampleRate() { return decoder_.GetSampleRate(); }
int QVDecoderVideoFrames::frameWidth() { return decoder_.GetFrameWidth(); }
int QVDecoderVideoFrames::frameHeight() { return decoder_.GetFrameHeight(); }
double QVDecoderVideoFrames::firstFramePts() { return decoder_.GetFirstFramePts(); }
double QVDecoderVideoFrames::frameRate() { return decoder_.GetFrameRate(); }
bool QVDecoderVideoFrames::isCDG() { return decoder_.IsCDG(); }
bool QVDecoderVideoFrames::nextFrame(void* picture, double* pts, int seekSample) {
  return decoder_.GetNextFrame(picture, pts, seekSample);
}
void QVDecoderVideoFrames::setSeekAnnouncement(SeekCallback callback, void* user) {
  // `user` goes along unchanged with the callback, so it must stay valid as long as the decoder
  // may call back.
  decoder_.SetOnAnnounceSeekToSampleCallBack(callback, user);
}
