#include "codecs/QVFFMpegVideo.h"

#include <cmath>
#include <cstring>
#include <string>

#include "codecs/FFmpegCalls.h"
#include "codecs/MediaFileOpen.h"
#include "codecs/MediaOpenDeadline.h"
#include "codecs/QVCodecBase.h"
#include "codecs/QVFFMpegLib.h"
#include "common/FileUtils.h"
#include "common/QVLogging.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

QVVideoLoopPosition videoLoopPosition(double seconds, double durationSeconds, double frameSeconds) {
  QVVideoLoopPosition at{seconds, 0};
  if (!(durationSeconds > 0) || !std::isfinite(seconds)) return at;
  if (seconds >= durationSeconds) {
    at.loopCount = int(std::floor(seconds / durationSeconds));
    at.seconds = std::fmod(seconds, durationSeconds);
  } else if (std::trunc(durationSeconds - seconds) < frameSeconds) {
    at.loopCount = 1;
    at.seconds = 0;
  }
  return at;
}

QVFFMpegVideo::QVFFMpegVideo() { initFFmpegLib(); }

QVFFMpegVideo::~QVFFMpegVideo() {
  closeVideoStream();
  deinitFFmpegLib();
}

bool QVFFMpegVideo::openVideoStream(QVString const& sourcePath, std::istream* stream, bool isCDG) {
  if (opened) {
    QVLOG("warning: QVFFMpegVideo::Open - already opened (1)");
    return false;
  }
  cdg = isCDG;
  inputStream = stream;
  path = sourcePath;
  streamIndex = -1;
  draining = false;
  firstFrameDone = false;
  firstFramePts = 0;

  std::string const file = codecSourcePath(path).toStdString();
  if (!IsRegularFile(file.c_str())) {
    QVLOG("error - '%s' is not a regular file: no video opened", file.c_str());
    return false;
  }
  if (openMediaFile(formatContext, file.c_str(), openDeadline) < 0) return false;
  int const probed = ffmpeg().avformat_find_stream_info(formatContext, nullptr);
  bool const timedOut = openDeadline.expired();
  openDeadline.disarm(formatContext);
  if (probed < 0 || timedOut) {
    QVLOG("error - couldn't find stream information [video]");
    closeVideoStream();
    return false;
  }
  AVCodec const* decoder = nullptr;
  streamIndex = ffmpeg().av_find_best_stream(formatContext, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (streamIndex < 0 || decoder == nullptr) {
    QVLOG("error - couldn't find a video stream/decoder [v]");
    closeVideoStream();
    return false;
  }
  AVStream* videoStream = formatContext->streams[streamIndex];
  if (videoStream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
    QVLOG("error - video stream is actually an attached pic [v]");
    closeVideoStream();
    return false;
  }

  codecContext = ffmpeg().avcodec_alloc_context3(decoder);
  if (codecContext == nullptr || ffmpeg().avcodec_parameters_to_context(codecContext, videoStream->codecpar) < 0) {
    QVLOG("error - couldn't set up the video decoder [v]");
    closeVideoStream();
    return false;
  }
  codecContext->workaround_bugs = FF_BUG_AUTODETECT;
  codecContext->error_concealment = FF_EC_GUESS_MVS | FF_EC_DEBLOCK;
  duration = formatContext->duration > 0 ? double(formatContext->duration) / AV_TIME_BASE : 0.0;
  if (ffmpeg().avcodec_open2(codecContext, decoder, nullptr) < 0) {
    closeVideoStream();
    return false;
  }
  videoStream->discard = AVDISCARD_DEFAULT;
  lastPts = -1;

  decodedFrame = ffmpeg().av_frame_alloc();
  packet = ffmpeg().av_packet_alloc();
  if (decodedFrame == nullptr || packet == nullptr) {
    QVLOG("error - couldn't allocate frame (1)");
    closeVideoStream();
    return false;
  }
  frameWidth = codecContext->width;
  frameHeight = codecContext->height;
  // The caller sizes its picture from these; a size the library itself would refuse (or that
  // overflows width x height x 4) is not a picture anyone can hold.
  if (frameWidth <= 0 || frameHeight <= 0 ||
      ffmpeg().av_image_check_size(unsigned(frameWidth), unsigned(frameHeight), 0, nullptr) < 0) {
    QVLOG("error - video picture size %dx%d not usable [v]", frameWidth, frameHeight);
    closeVideoStream();
    return false;
  }
  if (frameWidth % kConverterBlockPixels != 0) {
    pictureStride = FFALIGN(frameWidth, kConverterBlockPixels) * kBytesPerPixel;
    // The converters also store a little past the last row's end.
    pictureBuffer = static_cast<uint8_t*>(ffmpeg().av_mallocz(size_t(pictureStride) * size_t(frameHeight + 1)));
    if (pictureBuffer == nullptr) {
      QVLOG("error - couldn't allocate frame (2)");
      closeVideoStream();
      return false;
    }
  }
  opened = true;
  return true;
}

void QVFFMpegVideo::closeVideoStream() {
  // Also tidies a half-made open, so every member is checked on its own.
  opened = false;
  duration = 0;
  loopCount = 0;
  draining = false;
  frameWidth = -1;
  frameHeight = -1;
  // Only what was made is freed: a decoder never opened leaves the media library unloaded.
  if (codecContext != nullptr) ffmpeg().avcodec_free_context(&codecContext);
  if (formatContext != nullptr) ffmpeg().avformat_close_input(&formatContext);
  if (decodedFrame != nullptr) ffmpeg().av_frame_free(&decodedFrame);
  if (packet != nullptr) ffmpeg().av_packet_free(&packet);
  if (pictureBuffer != nullptr) ffmpeg().av_freep(&pictureBuffer);
  pictureStride = 0;
  if (converter != nullptr) ffmpeg().sws_freeContext(converter);
  converter = nullptr;
  streamIndex = -1;
}

float QVFFMpegVideo::getSeconds() const { return opened ? float(duration) : 1.0f; }

double QVFFMpegVideo::getFrameRate() const {
  if (!opened) return 1.0;
  AVRational rate = ffmpeg().av_guess_frame_rate(formatContext, formatContext->streams[streamIndex], nullptr);
  if (rate.num <= 0 || rate.den <= 0) return kFallbackFrameRate;
  return av_q2d(rate);
}

double QVFFMpegVideo::frameSeconds() const { return 1.0 / getFrameRate(); }

int QVFFMpegVideo::getFrameWidth() const { return opened ? frameWidth : -1; }

int QVFFMpegVideo::getFrameHeight() const { return opened ? frameHeight : -1; }

double QVFFMpegVideo::packetSeconds(AVPacket const* p) const {
  AVRational tb = formatContext->streams[streamIndex]->time_base;
  if (p->pts != AV_NOPTS_VALUE) return double(p->pts) * av_q2d(tb);
  if (p->dts != AV_NOPTS_VALUE) return double(p->dts) * av_q2d(tb);
  return -1;
}

void QVFFMpegVideo::setSkipping(bool skipping) {
  // CD+G can only drop what a key packet redraws anyway; video drops only frames nothing
  // refers to, so the catch-up stays correct while doing less work.
  AVDiscard level = !skipping ? AVDISCARD_DEFAULT : cdg ? AVDISCARD_NONKEY : AVDISCARD_BIDIR;
  codecContext->skip_loop_filter = level;
  codecContext->skip_idct = level;
  codecContext->skip_frame = level;
}

bool QVFFMpegVideo::reopen() {
  // Keeps what the caller's timeline depends on across the fresh demuxer and decoder.
  int const loops = loopCount;
  bool const firstDone = firstFrameDone;
  double const firstPts = firstFramePts;
  QVString const samePath = path;
  closeVideoStream();
  if (!openVideoStream(samePath, inputStream, cdg)) return false;
  loopCount = loops;
  firstFrameDone = firstDone;
  firstFramePts = firstPts;
  return true;
}

bool QVFFMpegVideo::backToTop() {
  ++loopCount;
  if (ffmpeg().av_seek_frame(formatContext, streamIndex, 0, AVSEEK_FLAG_BACKWARD) < 0) {
    QVLOG("QVFFMpegVideo -- backToTop ERROR -- re-opening file !!!");
    if (!reopen()) {
      QVLOG("STD reopening ERROR !!");
      return false;
    }
    return true;
  }
  ffmpeg().avcodec_flush_buffers(codecContext);
  draining = false;
  return true;
}

bool QVFFMpegVideo::seekTo(int seekSample, int sampleRate) {
  loopCount = 0;
  double t = double(seekSample) / sampleRate;
  double const fd = frameSeconds();
  if (cdg) {
    if (t < lastPts && !reopen()) {
      QVLOG("CDG reopening ERROR !!");
      return false;
    }
  } else {
    QVVideoLoopPosition at = videoLoopPosition(t, duration, fd);
    QVLOG("QVFFMpegVideo -- seekTo = %f s (neededPts=%f s, posMultiplier=%d)", t, at.seconds, at.loopCount);
    t = at.seconds;
    loopCount = at.loopCount;
    AVRational tb = formatContext->streams[streamIndex]->time_base;
    auto target = int64_t(std::trunc(t * tb.den / tb.num));
    if (ffmpeg().av_seek_frame(formatContext, streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0) {
      QVLOG("QVFFMpegVideo -- seekTo ERROR -- re-opening file !!!");
      if (!reopen()) {
        QVLOG("STD reopening ERROR !!");
        return false;
      }
    } else {
      ffmpeg().avcodec_flush_buffers(codecContext);
      draining = false;
    }
  }

  // Decode forward to the frame before the target; the frames on the way are thrown away.
  setSkipping(true);
  while (!draining && ffmpeg().av_read_frame(formatContext, packet) >= 0) {
    if (packet->stream_index != streamIndex) {
      ffmpeg().av_packet_unref(packet);
      continue;
    }
    bool const reached = packetSeconds(packet) >= t - fd;
    ffmpeg().avcodec_send_packet(codecContext, packet);
    ffmpeg().av_packet_unref(packet);
    if (reached) break;
    while (ffmpeg().avcodec_receive_frame(codecContext, decodedFrame) == 0) ffmpeg().av_frame_unref(decodedFrame);
  }
  setSkipping(false);
  if (cdg) QVLOG("QVFFMpegVideo -- seekTo = %f s", t);
  return true;
}

bool QVFFMpegVideo::receiveFrame() {
  for (;;) {
    int result = ffmpeg().avcodec_receive_frame(codecContext, decodedFrame);
    if (result == 0) return true;
    if (result == AVERROR_EOF) return false;
    // Any other error spoiled only the packet that caused it: carry on with the next one.
    if (draining) return false;
    if (ffmpeg().av_read_frame(formatContext, packet) < 0) {
      draining = true;
      ffmpeg().avcodec_send_packet(codecContext, nullptr);
      continue;
    }
    if (packet->stream_index == streamIndex) ffmpeg().avcodec_send_packet(codecContext, packet);
    ffmpeg().av_packet_unref(packet);
  }
}

bool QVFFMpegVideo::getNextFrame(void* picture, double* pts, int seekSample, int sampleRate, double audioPtsStart,
                                 bool restart) {
  if (!opened || picture == nullptr || pts == nullptr ||
      reinterpret_cast<uintptr_t>(picture) % kPictureAlignment != 0) {
    return false;
  }
  Outcome outcome = decodeOnce(picture, pts, seekSample, sampleRate, audioPtsStart, restart);
  // A clip that ran out starts over once; one that yields nothing even from its start never
  // will, and trying again would only spin.
  if (outcome == Outcome::End && !restart && !cdg) {
    outcome = decodeOnce(picture, pts, -1, sampleRate, audioPtsStart, true);
  }
  return outcome == Outcome::Picture;
}

QVFFMpegVideo::Outcome QVFFMpegVideo::decodeOnce(void* picture, double* pts, int seekSample, int sampleRate,
                                                 double audioPtsStart, bool restart) {
  if (restart) {
    if (!backToTop()) return Outcome::Failed;
  } else if (seekSample >= 0 && firstFrameDone && sampleRate > 0) {
    if (!seekTo(seekSample, sampleRate)) return Outcome::Failed;
  }

  *pts = 0;
  if (!receiveFrame()) return Outcome::End;
  int64_t timestamp = 0;
  bool const converted = getFrameDataInternal(picture, timestamp);
  ffmpeg().av_frame_unref(decodedFrame);
  if (!converted) return Outcome::Failed;

  AVRational tb = formatContext->streams[streamIndex]->time_base;
  *pts = double(timestamp) * av_q2d(tb);
  if (!cdg) *pts += loopCount * duration;
  if (!firstFrameDone) {
    firstFramePts = *pts;
    firstFrameDone = true;
  }
  *pts -= audioPtsStart;
  lastPts = *pts;
  return Outcome::Picture;
}

bool QVFFMpegVideo::getFrameDataInternal(void* picture, int64_t& timestamp) {
  AVFrame const* frame = decodedFrame;
  timestamp = frame->best_effort_timestamp;
  if (timestamp == AV_NOPTS_VALUE || timestamp == -1) timestamp = frame->pts;
  if (timestamp == AV_NOPTS_VALUE || timestamp == -1) timestamp = frame->pkt_dts;
  if (timestamp == AV_NOPTS_VALUE) timestamp = 0;

  // Made for the frame at hand, so a stream that changes its size or format midway is scaled
  // to the size the caller's picture was made for instead of overrunning it.
  converter = ffmpeg().sws_getCachedContext(converter, frame->width, frame->height, AVPixelFormat(frame->format),
                                            frameWidth, frameHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                            nullptr);
  if (converter == nullptr) {
    QVLOG("error - frameConverter NOT created !!!");
    return false;
  }
  int const rowBytes = frameWidth * kBytesPerPixel;
  // The library's vector converters write rows in blocks of pixels: into a stride without room
  // for a whole last block they leave the row's last pixels unwritten, and with room they may
  // store past it. Rows of other widths go through the padded picture and are copied out at
  // exactly width x 4 bytes.
  bool const direct = pictureBuffer == nullptr;
  uint8_t* planes[4] = {direct ? static_cast<uint8_t*>(picture) : pictureBuffer, nullptr, nullptr, nullptr};
  int strides[4] = {direct ? rowBytes : pictureStride, 0, 0, 0};
  if (ffmpeg().sws_scale(converter, frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0) return false;
  if (!direct) {
    auto* out = static_cast<uint8_t*>(picture);
    for (int y = 0; y < frameHeight; ++y) {
      std::memcpy(out + size_t(y) * size_t(rowBytes), pictureBuffer + size_t(y) * size_t(pictureStride), size_t(rowBytes));
    }
  }
  return true;
}
