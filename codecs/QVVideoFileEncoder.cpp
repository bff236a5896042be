/*
 * Encodes RGBA pictures and interleaved float stereo into an MP4 through FFmpeg. open() builds a
 * whole State (output file, muxer, both encoders, header) and stores it in state_ only when every
 * step worked, so a non-null state_ means pictures and sound can be written. Both kinds of input
 * go through encode() and drain() to the muxer, which writes through the FileSink callbacks to the
 * file's descriptor. The first failure sets State::failed; after that nothing more is accepted and
 * finish() drops the file instead of committing it.
 */
#include "codecs/QVVideoFileEncoder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "codecs/FFmpegCalls.h"
#include "codecs/QVFFMpegLib.h"
#include "common/AtomicFile.h"
#include "common/QVLogging.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kIoBufferBytes = 64 * 1024;
constexpr int kSoundBitRate = 192000;
constexpr int kMpeg4BitRate = 6000000;
// Picture times are whole milliseconds, so a pts of 1500 is 1.5 seconds.
constexpr AVRational kPictureTimeBase{1, 1000};

// The temporary's descriptor behind the muxer: the MP4 index is patched by seeking back.
struct FileSink {
  int fd = -1;
  // Kept beside the callback's return value because the I/O layer buffers: a write can fail after
  // the muxer call that produced the bytes has returned success. drain(), open() and finish() test
  // it for that reason.
  bool failed = false;
};

int writeToFile(void* opaque, uint8_t* bytes, int size) {
  auto* sink = static_cast<FileSink*>(opaque);
  int done = 0;
  // write() may take only part of the block, so the loop goes on from `done` and starts again
  // after a signal.
  while (done < size) {
    ssize_t const wrote = ::write(sink->fd, bytes + done, static_cast<size_t>(size - done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // A write of zero bytes sets no errno, so it is reported as a full disk; otherwise the loop
      // would spin.
      int const error = wrote < 0 ? errno : ENOSPC;
      if (!sink->failed) QVLOG("error: video recording: writing the file failed: %s", std::strerror(error));
      sink->failed = true;
      return AVERROR(error);
    }
    done += static_cast<int>(wrote);
  }
  return size;
}

int64_t seekInFile(void* opaque, int64_t offset, int whence) {
  auto* sink = static_cast<FileSink*>(opaque);
  // AVSEEK_SIZE asks for the file's size and must not move the position.
  if (whence & AVSEEK_SIZE) {
    struct stat info {};
    return ::fstat(sink->fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
  }
  off_t const at = ::lseek(sink->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

// YUV 4:2:0 has one colour sample per 2 x 2 pixels, so both sides must be even. Clearing the
// lowest bit turns 853 into 852; 1, 0 and negative sizes become 2.
int evenSize(int size) { return size < 2 ? 2 : size & ~1; }

}  // namespace

// Owns everything one recording needs. A failed open() destroys it half built, so its pointers may
// still be null in the destructor. Its address must not change while `io` exists, because `io`
// holds a pointer to `sink`; moving the unique_ptr keeps the address.
struct QVVideoFileEncoder::State {
  QVAtomicFileWriter file;
  FileSink sink;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* picture = nullptr;
  AVCodecContext* sound = nullptr;
  AVStream* pictureStream = nullptr;
  AVStream* soundStream = nullptr;
  AVFrame* yuv = nullptr;
  AVFrame* planar = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  std::vector<float> pendingSound;  // interleaved, fewer than one encoder frame
  // Samples per channel given to the encoder so far, which is also the next sound frame's pts.
  int64_t soundSamples = 0;
  // Starts below zero so that a first picture at time 0 passes the increasing-time test in
  // writePicture().
  int64_t lastPicturePts = -1;
  // Nominal length of one picture in kPictureTimeBase ticks: 33 at 30 fps.
  int64_t pictureTicks = 1;
  bool failed = false;
  bool headerWritten = false;

  State() { initFFmpegLib(); }
  ~State() {
    ffmpeg().sws_freeContext(scaler);
    ffmpeg().av_packet_free(&packet);
    ffmpeg().av_frame_free(&planar);
    ffmpeg().av_frame_free(&yuv);
    ffmpeg().avcodec_free_context(&sound);
    ffmpeg().avcodec_free_context(&picture);
    ffmpeg().avformat_free_context(format);
    // avio_context_free() leaves the buffer alone, and the library may have replaced the one given
    // in open(), so the current pointer is freed here, before its context.
    if (io != nullptr) ffmpeg().av_freep(&io->buffer);
    ffmpeg().avio_context_free(&io);
    deinitFFmpegLib();
  }

  // Logs only the first failure, since later ones tend to follow from it, and returns false so
  // that callers can return its result directly.
  bool fail(char const* what, int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    ffmpeg().av_strerror(error, text, sizeof text);
    if (!failed) QVLOG("error: video recording: %s: %s", what, text);
    failed = true;
    return false;
  }

  // Moves every packet the encoder has ready into the muxer. EAGAIN (more input needed) and EOF
  // (flush complete) are the normal ends. Because it empties the encoder after each frame, the
  // next avcodec_send_frame() finds room.
  bool drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
      int const got = ffmpeg().avcodec_receive_packet(codec, packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) return fail("encoding", got);
      // Without a duration the file's index gives the last picture none, and readers drop it.
      if (packet->duration <= 0 && codec == picture) packet->duration = pictureTicks;
      // The muxer may change a stream's time base when it writes the header, so times are
      // converted for each packet: with a stream base of 1/16000, 33 picture ticks become 528.
      ffmpeg().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // This call takes over the packet's data and leaves the packet blank, so the same one serves
      // the next round.
      int const wrote = ffmpeg().av_interleaved_write_frame(format, packet);
      if (wrote < 0 || sink.failed) return fail("writing", wrote < 0 ? wrote : AVERROR(EIO));
    }
  }

  // A null frame starts the encoder's flush: drain() then collects the delayed packets up to EOF,
  // and the encoder takes no further frames.
  bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    int const sent = ffmpeg().avcodec_send_frame(codec, frame);
    if (sent < 0) return fail("encoding", sent);
    return drain(codec, stream);
  }

  bool openPicture(int width, int height, double fps, bool allowH264) {
    AVCodec const* codec = allowH264 ? ffmpeg().avcodec_find_encoder_by_name("libx264") : nullptr;
    if (codec == nullptr) codec = ffmpeg().avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (codec == nullptr) return fail("no video encoder", AVERROR_ENCODER_NOT_FOUND);
    picture = ffmpeg().avcodec_alloc_context3(codec);
    picture->width = width;
    picture->height = height;
    picture->pix_fmt = AV_PIX_FMT_YUV420P;
    picture->time_base = kPictureTimeBase;
    picture->framerate = ffmpeg().av_d2q(fps, 1000);
    // At most about one second between key frames, which keeps seeking in the file quick.
    picture->gop_size = static_cast<int>(std::lround(fps));
    // `fps` must be above zero. The lower bound matters above 2000 fps, where the rounded length
    // would be 0 and drain() would again write pictures without a duration.
    pictureTicks = std::max<int64_t>(1, std::llround(kPictureTimeBase.den / fps));
    if (codec->id == AV_CODEC_ID_H264) {
      ffmpeg().av_opt_set(picture->priv_data, "preset", "veryfast", 0);
    } else {
      picture->bit_rate = kMpeg4BitRate;
    }
    // MP4 stores the codec's setup data once in the file's header, not in the packets. The flag
    // has to be set before the encoder is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) picture->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int const opened = ffmpeg().avcodec_open2(picture, codec, nullptr);
    if (opened < 0) return fail("opening the video encoder", opened);
    pictureStream = ffmpeg().avformat_new_stream(format, nullptr);
    pictureStream->time_base = picture->time_base;
    // Copied only after avcodec_open2(), which fills in the setup data the header needs.
    ffmpeg().avcodec_parameters_from_context(pictureStream->codecpar, picture);
    yuv = ffmpeg().av_frame_alloc();
    yuv->format = picture->pix_fmt;
    yuv->width = width;
    yuv->height = height;
    int const got = ffmpeg().av_frame_get_buffer(yuv, 0);
    return got >= 0 || fail("picture buffer", got);
  }

  bool openSound() {
    AVCodec const* codec = ffmpeg().avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) return fail("no AAC encoder", AVERROR_ENCODER_NOT_FOUND);
    sound = ffmpeg().avcodec_alloc_context3(codec);
    sound->sample_fmt = AV_SAMPLE_FMT_FLTP;
    sound->sample_rate = kSampleRate;
    sound->bit_rate = kSoundBitRate;
    sound->time_base = AVRational{1, kSampleRate};
    ffmpeg().av_channel_layout_default(&sound->ch_layout, kChannels);
    if (format->oformat->flags & AVFMT_GLOBALHEADER) sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int const opened = ffmpeg().avcodec_open2(sound, codec, nullptr);
    if (opened < 0) return fail("opening the AAC encoder", opened);
    soundStream = ffmpeg().avformat_new_stream(format, nullptr);
    soundStream->time_base = sound->time_base;
    ffmpeg().avcodec_parameters_from_context(soundStream->codecpar, sound);
    planar = ffmpeg().av_frame_alloc();
    planar->format = sound->sample_fmt;
    planar->sample_rate = kSampleRate;
    // The encoder sets its frame size when opened, so this frame can only be sized afterwards.
    planar->nb_samples = sound->frame_size;
    ffmpeg().av_channel_layout_copy(&planar->ch_layout, &sound->ch_layout);
    int const got = ffmpeg().av_frame_get_buffer(planar, 0);
    return got >= 0 || fail("sound buffer", got);
  }

  // Encodes whole encoder frames from pendingSound; with `last`, pads the rest with silence.
  bool encodePendingSound(bool last) {
    size_t const frameFloats = static_cast<size_t>(sound->frame_size) * kChannels;
    size_t used = 0;
    // With a frame size of 1024, a frame is 2048 floats. From 5000 pending floats two frames are
    // encoded and 904 floats stay for the next call; with `last`, a third frame holds those 452
    // stereo samples and 572 silent ones.
    while (used < pendingSound.size() && (pendingSound.size() - used >= frameFloats || last)) {
      // The encoder may still hold a reference to the frame sent before; this gives the frame a
      // buffer of its own before it is overwritten.
      if (ffmpeg().av_frame_make_writable(planar) < 0) return fail("sound buffer", AVERROR(ENOMEM));
      auto* left = reinterpret_cast<float*>(planar->data[0]);
      auto* right = reinterpret_cast<float*>(planar->data[1]);
      for (int i = 0; i < sound->frame_size; ++i) {
        size_t const at = used + static_cast<size_t>(i) * kChannels;
        bool const have = at + 1 < pendingSound.size();
        left[i] = have ? pendingSound[at] : 0.0f;
        right[i] = have ? pendingSound[at + 1] : 0.0f;
      }
      planar->pts = soundSamples;
      soundSamples += sound->frame_size;
      used += frameFloats;
      if (!encode(sound, soundStream, planar)) return false;
    }
    // A padded last frame takes `used` past the end (6144 against 5000 in that example), hence the
    // limit.
    pendingSound.erase(pendingSound.begin(), pendingSound.begin() + static_cast<long>(std::min(used, pendingSound.size())));
    return true;
  }
};

QVVideoFileEncoder::QVVideoFileEncoder() = default;

QVVideoFileEncoder::~QVVideoFileEncoder() { abandon(); }

bool QVVideoFileEncoder::isOpen() const { return state_ != nullptr; }

char const* QVVideoFileEncoder::videoCodecName() const {
  return state_ && state_->picture ? state_->picture->codec->name : "";
}

bool QVVideoFileEncoder::open(std::string const& path, int width, int height, double fps) {
  abandon();
  auto state = std::make_unique<State>();
  if (!state->file.open(path)) return false;
  state->sink.fd = state->file.fd();
  if (ffmpeg().avformat_alloc_output_context2(&state->format, nullptr, "mp4", nullptr) < 0 ||
      state->format == nullptr) {
    QVLOG("error: video recording: no MP4 writer");
    return false;
  }
  auto* buffer = static_cast<unsigned char*>(ffmpeg().av_malloc(kIoBufferBytes));
  // The 1 makes the context writable; there is no read callback.
  state->io = ffmpeg().avio_alloc_context(buffer, kIoBufferBytes, 1, &state->sink, nullptr, &writeToFile, &seekInFile);
  state->format->pb = state->io;
  // Marks `pb` as the caller's, so the library does not close it; ~State frees it.
  state->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  state->packet = ffmpeg().av_packet_alloc();
  // Both streams must exist before the header is written, as it describes them.
  if (!state->openPicture(evenSize(width), evenSize(height), fps, allowH264_) || !state->openSound()) return false;
  int const header = ffmpeg().avformat_write_header(state->format, nullptr);
  if (header < 0 || state->sink.failed) return state->fail("writing the header", header < 0 ? header : AVERROR(EIO));
  state->headerWritten = true;
  QVLOG("video recording: '%s', %dx%d, %s", path.c_str(), state->picture->width, state->picture->height,
        state->picture->codec->name);
  state_ = std::move(state);
  return true;
}

bool QVVideoFileEncoder::writePicture(uint8_t const* rgba, int width, int height, bool bottomRowFirst,
                                      double seconds) {
  if (!state_ || state_->failed || rgba == nullptr || width <= 0 || height <= 0) return false;
  State& s = *state_;
  // Returns the same scaler while the sizes stay equal and replaces it when the input size
  // changes.
  s.scaler = ffmpeg().sws_getCachedContext(s.scaler, width, height, AV_PIX_FMT_RGBA, s.picture->width,
                                           s.picture->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                           nullptr);
  if (s.scaler == nullptr) return s.fail("picture conversion", AVERROR(EINVAL));
  if (ffmpeg().av_frame_make_writable(s.yuv) < 0) return s.fail("picture buffer", AVERROR(ENOMEM));
  int const rowBytes = width * 4;
  // Bottom-up pictures are turned over by starting at the last row and stepping back. For 100 x
  // 100 pixels that is offset 39600 with a stride of -400.
  uint8_t const* firstRow = bottomRowFirst ? rgba + static_cast<size_t>(height - 1) * rowBytes : rgba;
  int const stride = bottomRowFirst ? -rowBytes : rowBytes;
  ffmpeg().sws_scale(s.scaler, &firstRow, &stride, 0, height, s.yuv->data, s.yuv->linesize);
  int64_t pts = std::llround(std::max(0.0, seconds) * kPictureTimeBase.den);
  // Encoders need strictly increasing times. Pictures at 0.0331 and 0.0334 seconds both round to
  // 33, so the second gets 34.
  if (pts <= s.lastPicturePts) pts = s.lastPicturePts + 1;
  s.lastPicturePts = pts;
  s.yuv->pts = pts;
  return s.encode(s.picture, s.pictureStream, s.yuv);
}

// True can also mean that the samples only wait in pendingSound until a whole encoder frame is
// there.
bool QVVideoFileEncoder::writeSound(float const* frames, int count) {
  if (!state_ || state_->failed || frames == nullptr || count <= 0) return false;
  state_->pendingSound.insert(state_->pendingSound.end(), frames, frames + static_cast<size_t>(count) * kChannels);
  return state_->encodePendingSound(false);
}

bool QVVideoFileEncoder::finish() {
  if (!state_) return false;
  // Taken out of state_ first, so the encoder counts as closed whatever the result.
  std::unique_ptr<State> state = std::move(state_);
  // The padded sound must go in before the sound encoder is flushed, and both flushes must come
  // before the trailer, whose index covers all packets.
  bool ok = !state->failed && state->encodePendingSound(true) && state->encode(state->picture, state->pictureStream, nullptr) &&
            state->encode(state->sound, state->soundStream, nullptr);
  if (ok) {
    int const trailer = ffmpeg().av_write_trailer(state->format);
    // Pushes the last buffered bytes through writeToFile(), so a late disk error shows in
    // sink.failed before the file is committed.
    ffmpeg().avio_flush(state->io);
    ok = trailer >= 0 && !state->sink.failed;
    if (!ok) state->fail("finishing the file", trailer < 0 ? trailer : AVERROR(EIO));
  }
  if (!ok) {
    state->file.abandon();
    return false;
  }
  return state->file.commit();
}

void QVVideoFileEncoder::abandon() {
  if (!state_) return;
  state_->file.abandon();
  state_.reset();
}
