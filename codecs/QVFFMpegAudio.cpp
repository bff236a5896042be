#include "codecs/QVFFMpegAudio.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/FFmpegCalls.h"
#include "codecs/MediaFileOpen.h"
#include "codecs/Mp3EncoderDelay.h"
#include "codecs/QVFFMpegLib.h"
#include "common/FileUtils.h"
#include "common/QVLogging.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

namespace {

// Past this a decoded block is refused rather than grown into: no real frame comes near it.
constexpr int64_t kMaxRingBytes = 256LL << 20;
// A corrupt file can fail on every packet; its first errors say enough.
constexpr int kMaxDecodeErrorsLogged = 8;
constexpr int kPathBytes = 4096;
// Sources with more channels are mixed down to stereo.
constexpr int kMaxOutputChannels = 2;

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  ffmpeg().av_strerror(code, text, sizeof text);
  return text;
}

int64_t frameTimestamp(AVFrame const* frame) {
  return frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
}

int layoutMask(AVChannelLayout const& layout) {
  return layout.order == AV_CHANNEL_ORDER_NATIVE ? int(layout.u.mask) : 0;
}

// A layout the converter accepts: an unspecified order becomes the default for its count.
void usableLayout(AVChannelLayout const& from, AVChannelLayout* to) {
  if (from.order == AV_CHANNEL_ORDER_UNSPEC || ffmpeg().av_channel_layout_check(&from) == 0) {
    ffmpeg().av_channel_layout_default(to, from.nb_channels);
  } else {
    ffmpeg().av_channel_layout_copy(to, &from);
  }
}

}  // namespace

// Every deck, sampler slot and preview player holds one from the start: what it needs of the
// media library is made at its first open, so that an idle one never loads the library.
QVFFMpegAudio::QVFFMpegAudio() { initFFmpegLib(); }

QVFFMpegAudio::~QVFFMpegAudio() {
  closeAudioStream();
  if (decodedFrame != nullptr) ffmpeg().av_frame_free(&decodedFrame);
  if (packet != nullptr) ffmpeg().av_packet_free(&packet);
  deinitFFmpegLib();
}

bool QVFFMpegAudio::makeFrameAndPacket() {
  if (decodedFrame == nullptr) decodedFrame = ffmpeg().av_frame_alloc();
  if (packet == nullptr) packet = ffmpeg().av_packet_alloc();
  return decodedFrame != nullptr && packet != nullptr;
}

int QVFFMpegAudio::seekAlignedFrame(int startFrame) {
  int k = startFrame / kSeekBlockFrames;
  return k >= 2 ? (k - 2) * kSeekBlockFrames : 0;
}

float QVFFMpegAudio::getSeconds() const {
  return opened && format.sampleRate > 0 ? float(format.frames) / float(format.sampleRate) : 0.0f;
}

int QVFFMpegAudio::getSampleRate() const { return opened ? format.sampleRate : 44100; }

double QVFFMpegAudio::getAudioPtsStart() const { return opened && ptsStartKnown ? audioPtsStart : 0.0; }

bool QVFFMpegAudio::openAudioStream(QVString const& path, std::istream* stream, TDSPAudioFormat* out) {
  if (opened || out == nullptr || !makeFrameAndPacket()) return false;
  ptsStartKnown = false;
  audioPtsStart = 0.0;
  ptsStartTicks = 0;
  inputStream = stream;
  char pathUtf8[kPathBytes];
  if (!path.toUTF8(pathUtf8, sizeof pathUtf8) && stream == nullptr) {
    // A stream's name only labels it; a file's name must be whole to open the right file.
    QVLOG("error - path too long to open (%d characters)", path.len());
    inputStream = nullptr;
    return false;
  }
  if (stream == nullptr && !IsRegularFile(pathUtf8)) {
    QVLOG("error - '%s' is not a regular file: not opened", pathUtf8);
    inputStream = nullptr;
    return false;
  }

  readDeclaredMusicLength(pathUtf8, stream);
  if (!openInput(pathUtf8, stream)) {
    closeAudioStream();
    return false;
  }
  formatContext->flags |= AVFMT_FLAG_GENPTS;
  int rc = ffmpeg().avformat_find_stream_info(formatContext, nullptr);
  bool const timedOut = openDeadline.expired();
  openDeadline.disarm(formatContext);
  if (rc < 0 || timedOut) {
    QVLOG("error - couldn't read the stream information of '%s': %s", pathUtf8,
          timedOut ? "it took too long" : errorText(rc).c_str());
    closeAudioStream();
    return false;
  }
  if (!openDecoder()) {
    closeAudioStream();
    return false;
  }

  setLength();
  *out = format;

  // The largest read (two seconds of the source) plus a generous decoded frame; a larger frame
  // grows the ring rather than being lost.
  int64_t ringBytes = int64_t(kRingSeconds) * format.sampleRate * frameBytes() +
                      int64_t(std::max(codecContext->frame_size, 8192)) * frameBytes();
  ringCapacityBytes = int(std::clamp<int64_t>(ringBytes, kMinRingBytes, kMaxRingBytes));
  ring = std::make_unique<QVRingBuffer>(ringCapacityBytes, false);
  position = 0;
  opened = true;
  return true;
}

void QVFFMpegAudio::readDeclaredMusicLength(char const* pathUtf8, std::istream* stream) {
  declaredMp3Frames = -1;
  Mp3EncoderDelay info;
  bool found = false;
  if (stream != nullptr) {
    found = readMp3EncoderDelay(
        [stream](int64_t offset, uint8_t* into, size_t bytes) {
          stream->clear();
          stream->seekg(offset);
          stream->read(reinterpret_cast<char*>(into), std::streamsize(bytes));
          return size_t(std::max<std::streamsize>(stream->gcount(), 0));
        },
        &info);
    stream->clear();
    stream->seekg(0);
  } else if (FILE* file = std::fopen(pathUtf8, "rb")) {
    found = readMp3EncoderDelay(
        [file](int64_t offset, uint8_t* into, size_t bytes) {
          return fseeko(file, off_t(offset), SEEK_SET) == 0 ? std::fread(into, 1, bytes, file) : size_t(0);
        },
        &info);
    std::fclose(file);
  }
  if (found) declaredMp3Frames = info.musicFrames();
}

void QVFFMpegAudio::setLength() {
  AVStream const* st = formatContext->streams[streamIndex];
  AVRational const perFrame{1, format.sampleRate};
  int64_t frames = -1;
  cutAtLength = false;
  bool const mp4 = std::strstr(formatContext->iformat->name, "mp4") != nullptr;
  if (codecContext->codec_id == AV_CODEC_ID_MP3 && declaredMp3Frames > 0) {
    // The library counts every MPEG frame, delay and padding included; its decoder drops the
    // delay and the padding itself.
    frames = declaredMp3Frames;
  } else if (codecContext->codec_id == AV_CODEC_ID_AAC && mp4 && st->duration != AV_NOPTS_VALUE &&
             st->duration > 0) {
    // An MP4's track length is the music's, to the sample; the decoder drops the priming but
    // leaves the last packet's padding in.
    frames = ffmpeg().av_rescale_q(st->duration, st->time_base, perFrame);
    cutAtLength = true;
  } else if (formatContext->duration != AV_NOPTS_VALUE && formatContext->duration > 0) {
    frames = ffmpeg().av_rescale_q(formatContext->duration, AVRational{1, AV_TIME_BASE}, perFrame);
  } else if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    frames = ffmpeg().av_rescale_q(st->duration, st->time_base, perFrame);
  }
  format.frames = int(std::clamp<int64_t>(frames, 0, INT_MAX));
}

bool QVFFMpegAudio::openInput(char const* pathUtf8, std::istream* stream) {
  int rc = 0;
  if (stream == nullptr) {
    rc = openMediaFile(formatContext, pathUtf8, openDeadline);
  } else {
    AVInputFormat const* probed = nullptr;
    if (!openCustomInput(stream, probed)) return false;
    rc = openMediaInput(formatContext, "", probed, openDeadline);
  }
  if (rc < 0) {
    // The library has freed the demuxer context; the I/O context is still ours.
    QVLOG("error - couldn't open '%s': %s", pathUtf8, errorText(rc).c_str());
    return false;
  }
  return true;
}

// The stream read through the library's custom I/O, its format probed from its first bytes.
bool QVFFMpegAudio::openCustomInput(std::istream* stream, AVInputFormat const*& probed) {
  auto* ioBuffer = static_cast<uint8_t*>(ffmpeg().av_malloc(kIoBufferBytes));
  if (ioBuffer == nullptr) {
    QVLOG("error: interal buffer is NULL");
    return false;
  }
  ioContext = ffmpeg().avio_alloc_context(ioBuffer, kIoBufferBytes, 0, stream, ReadFuncFF, nullptr, SeekFuncFF);
  if (ioContext == nullptr) {
    QVLOG("error: av io ctx is NULL");
    ffmpeg().av_free(ioBuffer);
    return false;
  }
  formatContext = ffmpeg().avformat_alloc_context();
  if (formatContext == nullptr) {
    QVLOG("error: audio format ctx temp is NULL");
    return false;
  }
  formatContext->pb = ioContext;
  stream->clear();
  stream->seekg(0);
  stream->read(reinterpret_cast<char*>(ioBuffer), kProbeBytes);
  int probeBytes = int(std::max<std::streamsize>(stream->gcount(), 0));
  std::memset(ioBuffer + probeBytes, 0, size_t(kIoBufferBytes - probeBytes));
  stream->clear();
  stream->seekg(0);
  AVProbeData probe = {};
  probe.filename = "";
  probe.buf = ioBuffer;
  probe.buf_size = probeBytes;
  probe.mime_type = "";
  // When these bytes are not enough (a tag larger than them) the library probes further itself.
  probed = ffmpeg().av_probe_input_format(&probe, 1);
  formatContext->flags |= AVFMT_FLAG_CUSTOM_IO;
  return true;
}

bool QVFFMpegAudio::openDecoder() {
  AVCodec const* decoder = nullptr;
  int index = ffmpeg().av_find_best_stream(formatContext, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (index < 0 || decoder == nullptr) {
    QVLOG("error - couldn't find an audio stream/decoder [a]");
    return false;
  }
  streamIndex = index;
  AVStream const* st = formatContext->streams[streamIndex];
  codecContext = ffmpeg().avcodec_alloc_context3(decoder);
  if (codecContext == nullptr || ffmpeg().avcodec_parameters_to_context(codecContext, st->codecpar) < 0) {
    QVLOG("error - couldn't set up the audio decoder '%s'", decoder->name);
    return false;
  }
  // Lets the decoder trim encoder delay and padding and keep timestamps in the stream's units.
  codecContext->pkt_timebase = st->time_base;
  if (codecContext->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC && codecContext->ch_layout.nb_channels > 0) {
    int channels = codecContext->ch_layout.nb_channels;
    ffmpeg().av_channel_layout_uninit(&codecContext->ch_layout);
    ffmpeg().av_channel_layout_default(&codecContext->ch_layout, channels);
  }
  int rc = ffmpeg().avcodec_open2(codecContext, decoder, nullptr);
  if (rc < 0) {
    QVLOG("error - couldn't open the audio decoder '%s': %s", decoder->name, errorText(rc).c_str());
    return false;
  }

  format = TDSPAudioFormat();
  format.sampleRate = codecContext->sample_rate;
  format.channels = std::min(codecContext->ch_layout.nb_channels, kMaxOutputChannels);
  format.sampleBits = 16;
  format.bitsPerSample = 16;
  if (format.sampleRate <= 0 || format.channels <= 0) {
    QVLOG("error - the audio stream declares %d Hz and %d channels", format.sampleRate, format.channels);
    return false;
  }
  if (codecContext->sample_fmt != AV_SAMPLE_FMT_S16 || codecContext->ch_layout.nb_channels != format.channels) {
    QVLOG(" * * * RESAMPLING CTX * * *");
    // Planar or float samples read as packed 16-bit would be noise: no converter, no open.
    if (!setUpConverter(nullptr)) {
      QVLOG("error - failed to set up resample context");
      return false;
    }
  }
  return true;
}

bool QVFFMpegAudio::setUpConverter(AVFrame const* frame) {
  int inFormat = frame ? frame->format : codecContext->sample_fmt;
  int inRate = frame ? frame->sample_rate : codecContext->sample_rate;
  AVChannelLayout const& inSource = frame ? frame->ch_layout : codecContext->ch_layout;
  if (inRate <= 0) inRate = format.sampleRate;
  AVChannelLayout inLayout = {};
  usableLayout(inSource, &inLayout);
  uint64_t inMask = uint64_t(layoutMask(inLayout));
  if (resampler != nullptr && converterInFormat == inFormat && converterInRate == inRate &&
      converterInChannels == inLayout.nb_channels && converterInLayout == inMask) {
    ffmpeg().av_channel_layout_uninit(&inLayout);
    return true;
  }
  freeConverter();

  // The same layout on both sides when the channel count is kept: only the sample format
  // changes. Otherwise (more than two channels, or a stream that changes its layout later) the
  // library's matrix mixes to the channels delivered.
  AVChannelLayout outLayout = {};
  if (inLayout.nb_channels != format.channels) {
    ffmpeg().av_channel_layout_default(&outLayout, format.channels);
  } else {
    ffmpeg().av_channel_layout_copy(&outLayout, &inLayout);
  }
  if (frame == nullptr) {
    QVLOG("in_channel_layout=%d, out_channel_layout=%d, in_sample_rate=%d, out_sample_rate=%d, in_sample_fmt=%d, "
          "out_sample_fmt=%d",
          layoutMask(inLayout), layoutMask(outLayout), inRate, format.sampleRate, inFormat, int(AV_SAMPLE_FMT_S16));
  }
  int rc = ffmpeg().swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, format.sampleRate, &inLayout,
                                        AVSampleFormat(inFormat), inRate, 0, nullptr);
  if (rc >= 0) rc = ffmpeg().swr_init(resampler);
  ffmpeg().av_channel_layout_uninit(&inLayout);
  ffmpeg().av_channel_layout_uninit(&outLayout);
  if (rc < 0) {
    freeConverter();
    return false;
  }
  converterInFormat = inFormat;
  converterInRate = inRate;
  converterInChannels = inSource.nb_channels;
  converterInLayout = inMask;
  return true;
}

void QVFFMpegAudio::freeConverter() {
  if (resampler != nullptr) ffmpeg().swr_free(&resampler);
  converterInFormat = -1;
  converterInRate = 0;
  converterInChannels = 0;
  converterInLayout = 0;
}

int QVFFMpegAudio::getSamples(char* buffer, int frames, int startFrame) {
  if (!opened || buffer == nullptr || frames <= 0 || startFrame < -1) return 0;
  int64_t const needBytes = int64_t(frames) * frameBytes();
  if (needBytes > INT_MAX) {
    QVLOG("error - a read of %d frames is too large", frames);
    return 0;
  }
  if (startFrame != -1 && startFrame != position) {
    QVLOG("QVFFMpegAudio::GetSamples -- SEEKING !!!");
    seekTo(startFrame);
  }

  // Taking what is there before decoding more keeps the ring at about one decoded frame,
  // whatever the size of the read. With the ring empty, decoded frames that fit go straight into
  // the caller's buffer.
  int const need = int(needBytes);
  int delivered = 0;
  while (delivered < need) {
    int take = std::min(ring->getUsed(), need - delivered);
    if (take > 0) {
      ring->getBlock(buffer + delivered, take, 0);
      delivered += take;
      continue;
    }
    direct = {reinterpret_cast<uint8_t*>(buffer) + delivered, need - delivered, 0};
    bool const decoded = decodeNextPacket();
    delivered += direct.filledBytes;
    direct = {};
    if (!decoded) break;
  }
  // Past the end: silence, never what the caller's block held before.
  if (delivered < need) std::memset(buffer + delivered, 0, size_t(need - delivered));
  position = int(std::min<int64_t>(int64_t(position) + frames, INT_MAX));
  return delivered / frameBytes();
}

void QVFFMpegAudio::skipSamples(int frames) {
  if (!opened || frames < 1) return;
  int64_t want = int64_t(frames) * frameBytes();
  int fromRing = int(std::min<int64_t>(want, ring->getUsed()));
  if (fromRing > 0) ring->getBlock(nullptr, fromRing, 0);
  // The rest is dropped as it is decoded, so a skip of any length needs no buffer.
  discardFrames += (want - fromRing) / frameBytes();
  while (discardFrames > 0 && decodeNextPacket()) {
  }
}

bool QVFFMpegAudio::ensurePtsOrigin() {
  while (!ptsStartKnown && decodeNextPacket()) {
  }
  return ptsStartKnown;
}

int QVFFMpegAudio::preRollFrames() const {
  // An MP3 frame may take its data from up to 511 bytes of the frames before it; a variable
  // rate file's small frames put that several frames back, beyond the two aligned blocks.
  return codecContext->codec_id == AV_CODEC_ID_MP3 ? 8 * kSeekBlockFrames : 0;
}

void QVFFMpegAudio::seekTo(int startFrame) {
  // Landings are measured from the first frame's timestamp, so it must be known first.
  ensurePtsOrigin();
  int from = std::max(0, seekAlignedFrame(startFrame) - preRollFrames());
  // A demuxer that lands after the frame asked for (Ogg's page search) also misplaces the
  // timestamps there; asking for earlier frames gets a landing it reports truly, and the start
  // always does.
  for (int attempt = 1; !seekAndLand(from, startFrame) && from > 0; ++attempt) {
    QVLOG("warning - seek to frame %d landed after it: seeking earlier", from);
    from = attempt < 3 ? std::max(0, from - 2 * attempt * format.sampleRate) : 0;
  }
  while (discardFrames > 0 && decodeNextPacket()) {
  }
  position = startFrame;
}

bool QVFFMpegAudio::seekAndLand(int from, int startFrame) {
  AVStream const* st = formatContext->streams[streamIndex];
  // From the start, the first packet itself: codecs with priming (AAC) decode it again and the
  // library trims it as on the first pass.
  int64_t ts = from == 0 ? firstPacketTicks
                         : ptsStartTicks + ffmpeg().av_rescale_q(from, AVRational{1, format.sampleRate}, st->time_base);
  ffmpeg().avcodec_flush_buffers(codecContext);
  // Backwards: a demuxer that cannot land exactly lands before the target, never after it.
  int rc = ffmpeg().av_seek_frame(formatContext, streamIndex, ts, AVSEEK_FLAG_BACKWARD);
  if (rc < 0 && from > 0) {
    QVLOG("error - seek to frame %d failed (%s): decoding from the start", from, errorText(rc).c_str());
    return seekAndLand(0, startFrame);
  }
  ffmpeg().avcodec_flush_buffers(codecContext);
  if (resampler != nullptr) ffmpeg().swr_init(resampler);  // drops samples a rate change held back
  ring->clear();
  endOfStream = rc < 0;
  if (rc < 0) QVLOG("error - couldn't seek back to the start: %s", errorText(rc).c_str());
  discardFrames = startFrame - from;
  seekAlignedTarget = from;
  seekLandingPending = true;
  landedLate = false;
  while (seekLandingPending && decodeNextPacket()) {
  }
  return !landedLate;
}

bool QVFFMpegAudio::decodeNextPacket() {
  if (endOfStream) return false;
  for (;;) {
    int rc = ffmpeg().av_read_frame(formatContext, packet);
    if (rc < 0) {
      if (rc != AVERROR_EOF) QVLOG("error - reading the audio stopped: %s", errorText(rc).c_str());
      // Decoders that hold frames back give them up now.
      ffmpeg().avcodec_send_packet(codecContext, nullptr);
      receiveFrames();
      endOfStream = true;
      return true;
    }
    if (packet->stream_index != streamIndex) {
      ffmpeg().av_packet_unref(packet);
      continue;
    }
    if (!firstPacketKnown) {
      firstPacketKnown = true;
      firstPacketTicks = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      if (firstPacketTicks == AV_NOPTS_VALUE) firstPacketTicks = 0;
    }
    rc = ffmpeg().avcodec_send_packet(codecContext, packet);
    if (rc == AVERROR(EAGAIN)) {
      receiveFrames();
      rc = ffmpeg().avcodec_send_packet(codecContext, packet);
    }
    ffmpeg().av_packet_unref(packet);
    if (rc < 0 && rc != AVERROR_EOF) logDecodeError();
    receiveFrames();
    return true;
  }
}

void QVFFMpegAudio::receiveFrames() {
  for (;;) {
    int rc = ffmpeg().avcodec_receive_frame(codecContext, decodedFrame);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
    if (rc < 0) {
      logDecodeError();
      return;
    }
    storeFrame(decodedFrame);
    ffmpeg().av_frame_unref(decodedFrame);
  }
}

void QVFFMpegAudio::logDecodeError() {
  if (decodeErrorsLogged < kMaxDecodeErrorsLogged) QVLOG("error - avcodec_decode_audio4");
  ++decodeErrorsLogged;
}

void QVFFMpegAudio::storeFrame(AVFrame* frame) {
  int const samples = frame->nb_samples;
  if (samples <= 0) return;
  AVRational const timeBase = formatContext->streams[streamIndex]->time_base;
  int64_t const ts = frameTimestamp(frame);
  if (!ptsStartKnown) {
    ptsStartKnown = true;
    ptsStartTicks = ts != AV_NOPTS_VALUE ? ts : 0;
    audioPtsStart = ts != AV_NOPTS_VALUE ? double(ts) * av_q2d(timeBase) : 0.0;
  }
  if (seekLandingPending) {
    seekLandingPending = false;
    if (ts != AV_NOPTS_VALUE) {
      int64_t landed = ffmpeg().av_rescale_q_rnd(ts - ptsStartTicks, timeBase, AVRational{1, format.sampleRate},
                                                 AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
      landedLate = landed > seekAlignedTarget;
      discardFrames += seekAlignedTarget - landed;
      if (discardFrames < 0) {
        // Landed after the target: what lies between is not there, so silence keeps the time.
        QVLOG("warning - seek landed %lld frames after its target", static_cast<long long>(-discardFrames));
        putSilence(std::min<int64_t>(-discardFrames, format.sampleRate));
        discardFrames = 0;
      }
    }
  }

  uint8_t const* data = frame->data[0];
  int frames = samples;
  // Straight into the reader's buffer when nothing waits before this frame and nothing of it is
  // dropped or cut.
  bool const straight = direct.out != nullptr && ring->getUsed() == 0 && discardFrames == 0 && !cutAtLength;
  uint8_t* const straightTo = straight ? direct.out + direct.filledBytes : nullptr;
  int const straightRoom = straight ? (direct.roomBytes - direct.filledBytes) / frameBytes() : 0;
  if (frame->format != AV_SAMPLE_FMT_S16 || frame->ch_layout.nb_channels != format.channels ||
      (frame->sample_rate > 0 && frame->sample_rate != format.sampleRate)) {
    if (!setUpConverter(frame)) {
      QVLOG("error - failed to set up resample context");
      return;
    }
    int capacity = ffmpeg().swr_get_out_samples(resampler, samples);
    if (straight && capacity <= straightRoom) {
      uint8_t* out = straightTo;
      int const converted =
          ffmpeg().swr_convert(resampler, &out, capacity, const_cast<uint8_t const**>(frame->extended_data), samples);
      if (converted < 0) {
        QVLOG("error - converting decoded samples failed");
        return;
      }
      direct.filledBytes += converted * frameBytes();
      return;
    }
    if (capacity > convertCapacity) {
      ffmpeg().av_freep(&convertBuffer);
      convertBuffer = static_cast<uint8_t*>(ffmpeg().av_malloc(size_t(capacity) * size_t(frameBytes())));
      convertCapacity = convertBuffer != nullptr ? capacity : 0;
    }
    frames = convertBuffer != nullptr
                 ? ffmpeg().swr_convert(resampler, &convertBuffer, convertCapacity,
                                        const_cast<uint8_t const**>(frame->extended_data), samples)
                 : -1;
    if (frames < 0) {
      QVLOG("error - converting decoded samples failed");
      return;
    }
    data = convertBuffer;
  }
  if (cutAtLength && ts != AV_NOPTS_VALUE) {
    // Past the music's end: the encoder's padding.
    int64_t at = ffmpeg().av_rescale_q_rnd(ts - ptsStartTicks, timeBase, AVRational{1, format.sampleRate},
                                           AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    frames = int(std::clamp<int64_t>(format.frames - at, 0, frames));
  }
  if (straight && data == frame->data[0] && frames <= straightRoom) {
    std::memcpy(straightTo, data, size_t(frames) * size_t(frameBytes()));
    direct.filledBytes += frames * frameBytes();
    return;
  }
  int64_t dropped = std::min<int64_t>(discardFrames, frames);
  discardFrames -= dropped;
  putInRing(data + dropped * frameBytes(), (frames - dropped) * frameBytes());
}

void QVFFMpegAudio::putSilence(int64_t frames) {
  std::vector<uint8_t> zeros(size_t(frames * frameBytes()), 0);
  putInRing(zeros.data(), int64_t(zeros.size()));
}

void QVFFMpegAudio::putInRing(uint8_t const* bytes, int64_t length) {
  if (length <= 0) return;
  int const used = ring->getUsed();
  if (used + length > ringCapacityBytes) {
    if (used + length > kMaxRingBytes) {
      QVLOG("error - a decoded block of %lld bytes is too large: dropped", static_cast<long long>(length));
      return;
    }
    int capacity = int(std::min<int64_t>(std::max<int64_t>(used + length, int64_t(ringCapacityBytes) * 2), kMaxRingBytes));
    auto larger = std::make_unique<QVRingBuffer>(capacity, false);
    std::vector<uint8_t> waiting(static_cast<size_t>(used));
    ring->getBlock(waiting.data(), used, 0);
    larger->putBlock(waiting.data(), used);
    ring = std::move(larger);
    ringCapacityBytes = capacity;
  }
  ring->putBlock(bytes, int(length));
}

void QVFFMpegAudio::closeAudioStream() {
  // Also tidies up after an open that failed halfway, before `opened` was set.
  opened = false;
  ptsStartKnown = false;
  audioPtsStart = 0.0;
  ptsStartTicks = 0;
  // Only what was made is freed: a decoder never opened leaves the media library unloaded.
  if (codecContext != nullptr) ffmpeg().avcodec_free_context(&codecContext);
  if (formatContext != nullptr) ffmpeg().avformat_close_input(&formatContext);
  ring.reset();
  ringCapacityBytes = 0;
  if (ioContext != nullptr) {
    // The library may have replaced the buffer it was given; free the one it holds now.
    ffmpeg().av_freep(&ioContext->buffer);
    ffmpeg().avio_context_free(&ioContext);
  }
  inputStream = nullptr;
  freeConverter();
  if (convertBuffer != nullptr) ffmpeg().av_freep(&convertBuffer);
  convertCapacity = 0;
  streamIndex = -1;
  endOfStream = false;
  discardFrames = 0;
  seekLandingPending = false;
  landedLate = false;
  seekAlignedTarget = 0;
  firstPacketKnown = false;
  firstPacketTicks = 0;
  decodeErrorsLogged = 0;
  declaredMp3Frames = -1;
  cutAtLength = false;
  position = 0;
  format = TDSPAudioFormat();
}

int QVFFMpegAudio::ReadFuncFF(void* opaque, uint8_t* buffer, int size) {
  auto* stream = static_cast<std::istream*>(opaque);
  if (stream == nullptr || buffer == nullptr || size <= 0) return AVERROR(EINVAL);
  if (stream->bad()) return AVERROR(EIO);
  stream->clear();
  stream->read(reinterpret_cast<char*>(buffer), size);
  std::streamsize got = stream->gcount();
  // A read that reaches the end after some bytes still hands those bytes over.
  return got > 0 ? int(got) : AVERROR_EOF;
}

int64_t QVFFMpegAudio::SeekFuncFF(void* opaque, int64_t offset, int whence) {
  auto* stream = static_cast<std::istream*>(opaque);
  if (stream == nullptr) return -1;
  whence &= ~AVSEEK_FORCE;
  stream->clear();
  if (whence == AVSEEK_SIZE) {
    std::streampos here = stream->tellg();
    stream->seekg(0, std::ios::end);
    std::streampos size = stream->tellg();
    stream->seekg(here);
    if (here < 0 || size < 0 || stream->fail()) return -1;
    return int64_t(size);
  }
  std::ios::seekdir from;
  switch (whence) {
    case SEEK_SET:
      from = std::ios::beg;
      break;
    case SEEK_CUR:
      from = std::ios::cur;
      break;
    case SEEK_END:
      from = std::ios::end;
      break;
    default:
      return -1;
  }
  stream->seekg(offset, from);
  if (stream->fail()) return -1;
  std::streampos now = stream->tellg();
  return now < 0 ? -1 : int64_t(now);
}
