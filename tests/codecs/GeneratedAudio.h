// Audio files generated at test time with the media library's own encoders and muxers, from a
// known signal, so decoders can be checked against what was put in. Shared by the decoder tests
// and the decoding benchmark; needs no network and no files from anywhere.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

struct AudioFixture {
  char const* muxer;    // "wav", "mp3", "flac", "ogg", "ipod"
  char const* encoder;  // "pcm_s16le", "pcm_s24le", "libmp3lame", "flac", "libvorbis", "aac"
  int sampleRate;
  int channels;
  int frames;
  int64_t bitRate = 0;  // 0: the encoder's default
  int vbrQuality = -1;  // 0 and up: variable bit rate at this quality
};

// The signal of one channel at one frame: two tones whose frequencies depend on the channel,
// under a slow swell, so channels differ and a shifted copy never lines up with the original.
inline float fixtureSignal(int channel, int64_t frame, int sampleRate) {
  double t = double(frame) / sampleRate;
  double a = 440.0 * (1.0 + 0.25 * channel);
  double b = 1234.5 + 100.0 * channel;
  double swell = 0.75 + 0.25 * std::sin(2.0 * M_PI * 0.7 * t);
  return float(swell * (0.3 * std::sin(2.0 * M_PI * a * t) + 0.2 * std::sin(2.0 * M_PI * b * t)));
}

// The value of one channel at one frame, full scale 1.0.
using FixtureSignal = std::function<float(int channel, int64_t frame)>;

namespace fixture_detail {

inline void fillFrame(AVFrame* frame, int64_t start, int count, int channels, FixtureSignal const& signal) {
  auto format = AVSampleFormat(frame->format);
  bool planar = av_sample_fmt_is_planar(format) != 0;
  for (int c = 0; c < channels; ++c) {
    for (int i = 0; i < count; ++i) {
      double v = signal(c, start + i);
      int plane = planar ? c : 0;
      int index = planar ? i : i * channels + c;
      switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_S16:
          reinterpret_cast<int16_t*>(frame->data[plane])[index] = int16_t(std::lround(v * 32767.0));
          break;
        case AV_SAMPLE_FMT_S32:
          reinterpret_cast<int32_t*>(frame->data[plane])[index] = int32_t(std::llround(v * 2147483647.0));
          break;
        case AV_SAMPLE_FMT_FLT:
          reinterpret_cast<float*>(frame->data[plane])[index] = float(v);
          break;
        default:
          break;
      }
    }
  }
}

inline void fillFrame(AVFrame* frame, int64_t start, int count, int channels, int rate) {
  fillFrame(frame, start, count, channels, [rate](int channel, int64_t at) { return fixtureSignal(channel, at, rate); });
}

inline bool drain(AVCodecContext* codec, AVFrame* frame, AVFormatContext* out, AVStream* stream) {
  if (avcodec_send_frame(codec, frame) < 0) return false;
  AVPacket* packet = av_packet_alloc();
  int rc;
  while ((rc = avcodec_receive_packet(codec, packet)) == 0) {
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (av_interleaved_write_frame(out, packet) < 0) rc = -1;
    if (rc < 0) break;
  }
  av_packet_free(&packet);
  return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
}

}  // namespace fixture_detail

// Writes `fixture.frames` frames of `signal` to `path`. Returns false when any step fails.
inline bool writeAudioFixture(std::string const& path, AudioFixture const& fixture, FixtureSignal const& signal) {
  AVCodec const* encoder = avcodec_find_encoder_by_name(fixture.encoder);
  AVFormatContext* out = nullptr;
  if (encoder == nullptr || avformat_alloc_output_context2(&out, nullptr, fixture.muxer, path.c_str()) < 0) return false;
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVCodecContext* codec = avcodec_alloc_context3(encoder);
  codec->sample_rate = fixture.sampleRate;
  av_channel_layout_default(&codec->ch_layout, fixture.channels);
  codec->sample_fmt = encoder->sample_fmts[0];
  if (std::string(fixture.encoder) == "flac") codec->sample_fmt = AV_SAMPLE_FMT_S16;
  codec->time_base = AVRational{1, fixture.sampleRate};
  if (fixture.bitRate > 0) codec->bit_rate = fixture.bitRate;
  if (fixture.vbrQuality >= 0) {
    codec->flags |= AV_CODEC_FLAG_QSCALE;
    codec->global_quality = FF_QP2LAMBDA * fixture.vbrQuality;
  }
  if (out->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  bool ok = stream != nullptr && avcodec_open2(codec, encoder, nullptr) >= 0 &&
            avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
  if (ok) {
    stream->time_base = codec->time_base;
    ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
  }
  int frameSize = (encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || codec->frame_size <= 0
                      ? 1024
                      : codec->frame_size;
  AVFrame* frame = av_frame_alloc();
  frame->format = codec->sample_fmt;
  av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
  frame->sample_rate = fixture.sampleRate;
  frame->nb_samples = frameSize;
  ok = ok && av_frame_get_buffer(frame, 0) >= 0;
  for (int64_t start = 0; ok && start < fixture.frames; start += frameSize) {
    int count = int(std::min<int64_t>(frameSize, fixture.frames - start));
    ok = av_frame_make_writable(frame) >= 0;
    frame->nb_samples = count;
    frame->pts = start;
    fixture_detail::fillFrame(frame, start, count, fixture.channels, signal);
    ok = ok && fixture_detail::drain(codec, frame, out, stream);
  }
  ok = ok && fixture_detail::drain(codec, nullptr, out, stream) && av_write_trailer(out) >= 0;
  av_frame_free(&frame);
  avcodec_free_context(&codec);
  if (out->pb != nullptr) avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

// Writes `fixture.frames` frames of fixtureSignal to `path`.
inline bool writeAudioFixture(std::string const& path, AudioFixture const& fixture) {
  int const rate = fixture.sampleRate;
  return writeAudioFixture(path, fixture, [rate](int channel, int64_t frame) { return fixtureSignal(channel, frame, rate); });
}

// The generated signal as interleaved 16-bit frames, as a decoder delivers it.
inline std::vector<int16_t> fixtureSamples16(int channels, int64_t frames, int sampleRate) {
  std::vector<int16_t> v(size_t(frames * channels));
  for (int64_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) v[size_t(f * channels + c)] = int16_t(std::lround(fixtureSignal(c, f, sampleRate) * 32767.0));
  }
  return v;
}
