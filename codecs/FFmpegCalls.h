// The media library's entry points, resolved from its libraries, which the program does not
// link: they are loaded at the first call of ffmpeg(), or on a thread of their own once the
// application is up (loadFFmpegInBackground). Linked, they and the hundred or so libraries
// they bring (every encoder and network protocol they were built with) were loaded and
// relocated before the program's first line: a fifth of the start-up's processor time before
// the window could be made.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// Every entry point of the media library the program calls.
#define VELMORANT_FFMPEG_CALLS(X)                                                                                    \
  X(av_channel_layout_check)                                                                                        \
  X(av_channel_layout_copy) X(av_channel_layout_default) X(av_channel_layout_uninit) X(av_d2q) X(av_dict_free)     \
  X(av_dict_set) X(av_find_best_stream) X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer)                  \
  X(av_frame_make_writable) X(av_frame_unref) X(av_free) X(av_freep) X(av_guess_frame_rate) X(av_image_check_size) \
  X(av_interleaved_write_frame) X(av_log_set_level) X(av_malloc) X(av_mallocz) X(av_opt_set) X(av_packet_alloc)    \
  X(av_packet_free) X(av_packet_rescale_ts) X(av_packet_unref) X(av_probe_input_format) X(av_read_frame)           \
  X(av_rescale_q) X(av_rescale_q_rnd) X(av_seek_frame) X(av_strerror) X(av_write_trailer)                          \
  X(avcodec_alloc_context3) X(avcodec_find_encoder) X(avcodec_find_encoder_by_name) X(avcodec_flush_buffers)      \
  X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_from_context) X(avcodec_parameters_to_context)    \
  X(avcodec_receive_frame) X(avcodec_receive_packet) X(avcodec_send_frame) X(avcodec_send_packet)                 \
  X(avformat_alloc_context) X(avformat_alloc_output_context2) X(avformat_close_input)                             \
  X(avformat_find_stream_info) X(avformat_free_context) X(avformat_new_stream) X(avformat_open_input)             \
  X(avformat_write_header) X(avio_alloc_context) X(avio_context_free) X(avio_flush) X(swr_alloc_set_opts2)        \
  X(swr_convert) X(swr_free) X(swr_get_out_samples) X(swr_init) X(sws_freeContext) X(sws_getCachedContext)        \
  X(sws_scale)

struct FFmpegCalls {
#define VELMORANT_FFMPEG_SLOT(name) decltype(&::name) name = nullptr;
  VELMORANT_FFMPEG_CALLS(VELMORANT_FFMPEG_SLOT)
#undef VELMORANT_FFMPEG_SLOT
  template <typename Visit>
  void forEach(Visit visit) {
#define VELMORANT_FFMPEG_VISIT(name) visit(name, #name);
    VELMORANT_FFMPEG_CALLS(VELMORANT_FFMPEG_VISIT)
#undef VELMORANT_FFMPEG_VISIT
  }
};

// Any thread: the media library's entry points, loading the library the first time (a caller
// meanwhile waits for that load). Where the library cannot be loaded (logged once, with the
// loader's reason), each entry point fails as the library does: null objects, error codes,
// nothing done; opening anything fails.
FFmpegCalls const& ffmpeg();
// Any thread: whether the library is loaded, loading it the first time.
bool ffmpegLoaded();
