/*
 * Opens one media input with its protocols restricted and its time bounded. The deadline is still
 * armed on return, so ending it is left to the caller.
 */
#include "codecs/MediaFileOpen.h"

#include <cerrno>
#include <string>

#include "codecs/FFmpegCalls.h"
#include "codecs/MediaOpenDeadline.h"

extern "C" {
#include <libavformat/avformat.h>
}

int openMediaInput(AVFormatContext*& context, char const* url, AVInputFormat const* format, MediaOpenDeadline& deadline) {
  if (context == nullptr) context = ffmpeg().avformat_alloc_context();
  if (context == nullptr) return AVERROR(ENOMEM);
  deadline.arm(context);
  AVDictionary* options = nullptr;
  ffmpeg().av_dict_set(&options, "protocol_whitelist", "file", 0);
  int const result = ffmpeg().avformat_open_input(&context, url, format, &options);
  // The open leaves the options it did not use in the dictionary, so it is freed on success and
  // failure alike.
  ffmpeg().av_dict_free(&options);
  if (result < 0) context = nullptr;
  return result;
}

int openMediaFile(AVFormatContext*& context, char const* pathUtf8, MediaOpenDeadline& deadline) {
  return openMediaInput(context, (std::string("file:") + pathUtf8).c_str(), nullptr, deadline);
}
