/*
 * Bounds a blocking open by a callback the library polls while it waits: once the limit passes,
 * interrupt() returns 1 and the library gives up. The context keeps a bare pointer to this object
 * until disarm() clears it.
 */
#include "codecs/MediaOpenDeadline.h"

extern "C" {
#include <libavformat/avformat.h>
}

void MediaOpenDeadline::arm(AVFormatContext* context, std::chrono::milliseconds limit) {
  until_ = std::chrono::steady_clock::now() + limit;
  armed_ = true;
  if (context == nullptr) return;
  context->interrupt_callback.callback = &MediaOpenDeadline::interrupt;
  context->interrupt_callback.opaque = this;
}

void MediaOpenDeadline::disarm(AVFormatContext* context) {
  armed_ = false;
  if (context == nullptr) return;
  context->interrupt_callback.callback = nullptr;
  context->interrupt_callback.opaque = nullptr;
}

bool MediaOpenDeadline::expired() const { return armed_ && std::chrono::steady_clock::now() >= until_; }

int MediaOpenDeadline::interrupt(void* self) { return static_cast<MediaOpenDeadline*>(self)->expired() ? 1 : 0; }
