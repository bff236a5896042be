/*
 * Encodes small test clips and writes CD+G files. writeClip opens a video and an audio track, each
 * with its own encoder and one reusable frame, then lets the two write by turns until both have
 * reached their length and flushed their encoders. All streams must be added before the header is
 * written, and the trailer comes after the last packet. The cdg functions fill fixed 24-byte
 * packets, which writeCdg puts one after another in a file.
 */
#include "VideoFixtures.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "GeneratedAudio.h"

namespace videofixtures {

// The level climbs by 6 a second and starts again after 30: second 0 gives 40, second 29 gives
// 214, second 30 gives 40 again.
int clipLevel(int second) { return 40 + 6 * (second % 30); }

// Second 0 has luma 40: 24 * 255 / 219 is 27.9, rounded to 28.
int clipGrey(int second) {
  // Limited-range luma as full-range grey.
  return int(std::lround((clipLevel(second) - 16) * 255.0 / 219.0));
}

namespace {

// One stream being encoded. Encoder and frame belong to the track and are released by freeTrack,
// also after a half-finished open; the stream belongs to the format context.
struct Track {
  AVStream* stream = nullptr;
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  int64_t next = 0;  // next frame index (video) or sample (audio)
  bool done = false;
};

void freeTrack(Track& t) {
  avcodec_free_context(&t.context);
  av_frame_free(&t.frame);
}

bool fail(char const* what) {
  std::fprintf(stderr, "writeClip: %s\n", what);
  return false;
}

bool openVideo(AVFormatContext* out, Track& t, ClipSpec const& spec) {
  AVCodec const* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  t.stream = avformat_new_stream(out, nullptr);
  t.context = avcodec_alloc_context3(codec);
  if (codec == nullptr || t.stream == nullptr || t.context == nullptr) return false;
  t.context->width = spec.width;
  t.context->height = spec.height;
  t.context->pix_fmt = AV_PIX_FMT_YUV420P;
  t.context->time_base = AVRational{1, spec.framesPerSecond};
  t.context->framerate = AVRational{spec.framesPerSecond, 1};
  t.context->gop_size = spec.framesPerSecond;
  t.context->max_b_frames = 0;
  // A fixed quantiser of 2 takes the place of a bit rate, which keeps the grey levels close to
  // what was drawn. It counts only together with the QSCALE flag.
  t.context->global_quality = FF_QP2LAMBDA * 2;
  t.context->flags |= AV_CODEC_FLAG_QSCALE;
  // Containers such as mp4 keep the codec setup in the file header, not in the packets. The
  // encoder must know this before it is opened.
  if (out->oformat->flags & AVFMT_GLOBALHEADER) t.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(t.context, codec, nullptr) < 0) return false;
  t.stream->time_base = t.context->time_base;
  t.stream->avg_frame_rate = t.context->framerate;
  if (avcodec_parameters_from_context(t.stream->codecpar, t.context) < 0) return false;
  t.frame = av_frame_alloc();
  t.frame->format = t.context->pix_fmt;
  t.frame->width = spec.width;
  t.frame->height = spec.height;
  return av_frame_get_buffer(t.frame, 0) >= 0;
}

bool openAudio(AVFormatContext* out, Track& t) {
  AVCodec const* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  t.stream = avformat_new_stream(out, nullptr);
  t.context = avcodec_alloc_context3(codec);
  if (codec == nullptr || t.stream == nullptr || t.context == nullptr) return false;
  t.context->sample_rate = 44100;
  // writeAudioFrame fills the planes as float, so it relies on this first format being planar
  // float.
  t.context->sample_fmt = codec->sample_fmts[0];
  av_channel_layout_default(&t.context->ch_layout, 2);
  t.context->bit_rate = 128000;
  t.context->time_base = AVRational{1, 44100};
  if (out->oformat->flags & AVFMT_GLOBALHEADER) t.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(t.context, codec, nullptr) < 0) return false;
  t.stream->time_base = t.context->time_base;
  if (avcodec_parameters_from_context(t.stream->codecpar, t.context) < 0) return false;
  t.frame = av_frame_alloc();
  t.frame->format = t.context->sample_fmt;
  // The encoder sets frame_size while opening, so the frame can be sized only now.
  t.frame->nb_samples = t.context->frame_size;
  t.frame->sample_rate = 44100;
  av_channel_layout_copy(&t.frame->ch_layout, &t.context->ch_layout);
  return av_frame_get_buffer(t.frame, 0) >= 0;
}

// Encodes one picture, or flushes the encoder once the length is reached. 2 seconds at 10 a second
// make 20 pictures; a videoSeconds of 0 makes none, so the first call already flushes.
bool writeVideoFrame(AVFormatContext* out, Track& t, ClipSpec const& spec) {
  double const seconds = spec.videoSeconds >= 0 ? spec.videoSeconds : spec.seconds;
  int64_t const total = std::llround(seconds * spec.framesPerSecond);
  if (t.next >= total) {
    t.done = true;
    return fixture_detail::drain(t.context, nullptr, out, t.stream);
  }
  // The encoder may still hold a reference to the last picture's buffer; writing straight into it
  // could change that picture too.
  if (av_frame_make_writable(t.frame) < 0) return false;
  // Integer division: at 10 a second, pictures 0 to 9 get level 40 and 10 to 19 get 46.
  int const level = clipLevel(int(t.next / spec.framesPerSecond));
  for (int y = 0; y < spec.height; ++y) {
    for (int x = 0; x < spec.width; ++x) t.frame->data[0][y * t.frame->linesize[0] + x] = uint8_t(level);
  }
  // The chroma planes have half the size in both directions; 128 is neutral, so the picture is
  // grey.
  for (int plane = 1; plane < 3; ++plane) {
    for (int y = 0; y < spec.height / 2; ++y) {
      for (int x = 0; x < spec.width / 2; ++x) t.frame->data[plane][y * t.frame->linesize[plane] + x] = 128;
    }
  }
  t.frame->pts = t.next++;
  return fixture_detail::drain(t.context, t.frame, out, t.stream);
}

bool writeAudioFrame(AVFormatContext* out, Track& t, ClipSpec const& spec) {
  int64_t const total = std::llround(spec.seconds * 44100);
  if (t.next >= total) {
    t.done = true;
    return fixture_detail::drain(t.context, nullptr, out, t.stream);
  }
  if (av_frame_make_writable(t.frame) < 0) return false;
  // The encoder takes whole frames only: the last one is padded with silence.
  int const count = int(std::min<int64_t>(t.frame->nb_samples, total - t.next));
  // Clears the whole frame first, so what lies past count is silence. 2 seconds are 88200 samples:
  // with frames of 1024 the 87th holds 136 of them and 888 zeros.
  for (int c = 0; c < 2; ++c) std::fill_n(reinterpret_cast<float*>(t.frame->data[c]), t.frame->nb_samples, 0.0f);
  fixture_detail::fillFrame(t.frame, t.next, count, 2, 44100);
  t.frame->pts = t.next;
  t.next += t.frame->nb_samples;
  return fixture_detail::drain(t.context, t.frame, out, t.stream);
}

// A one-picture PNG written as the file's cover.
bool writeCover(AVFormatContext* out, AVStream* stream) {
  AVCodec const* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (context == nullptr) return false;
  context->width = 32;
  context->height = 32;
  context->pix_fmt = AV_PIX_FMT_RGB24;
  context->time_base = AVRational{1, 25};
  bool ok = avcodec_open2(context, codec, nullptr) >= 0;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  if (ok) {
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = 32;
    frame->height = 32;
    ok = av_frame_get_buffer(frame, 0) >= 0;
  }
  if (ok) {
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 96; ++x) frame->data[0][y * frame->linesize[0] + x] = uint8_t(x * 2);
    }
    frame->pts = 0;
    // The null frame ends the stream, so the encoder gives up its one packet without waiting for
    // more.
    ok = avcodec_send_frame(context, frame) >= 0 && avcodec_send_frame(context, nullptr) >= 0 &&
         avcodec_receive_packet(context, packet) >= 0;
  }
  if (ok) {
    packet->stream_index = stream->index;
    packet->flags |= AV_PKT_FLAG_KEY;
    packet->pts = packet->dts = 0;
    ok = av_interleaved_write_frame(out, packet) >= 0;
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  return ok;
}

}  // namespace

bool writeClip(std::string const& path, ClipSpec const& spec) {
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, spec.container.c_str(), path.c_str()) < 0) {
    return fail("no such container");
  }
  Track video, audio;
  AVStream* cover = nullptr;
  bool ok = true;
  // coverOnly wins over video: such a clip has the cover as its sole picture stream.
  if (spec.video && !spec.coverOnly) ok = openVideo(out, video, spec);
  if (ok && spec.audio) ok = openAudio(out, audio);
  if (ok && spec.coverOnly) {
    cover = avformat_new_stream(out, nullptr);
    ok = cover != nullptr;
    if (ok) {
      cover->disposition = AV_DISPOSITION_ATTACHED_PIC;
      cover->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
      cover->codecpar->codec_id = AV_CODEC_ID_PNG;
      cover->codecpar->width = 32;
      cover->codecpar->height = 32;
    }
  }
  if (ok) ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  if (ok) ok = avformat_write_header(out, nullptr) >= 0;
  if (ok && cover != nullptr) ok = writeCover(out, cover);
  // A track that was not opened has no encoder and counts as finished.
  video.done = video.context == nullptr;
  audio.done = audio.context == nullptr;
  // Each turn writes one frame. At 10 pictures a second the first picture is followed by audio
  // until that reaches 0.1 s: with 1024 samples a frame this takes 5 frames, 5120 samples or 0.116
  // s.
  while (ok && !(video.done && audio.done)) {
    // Interleave by time: whichever track is behind writes next.
    bool videoNext = !video.done && (audio.done || double(video.next) / spec.framesPerSecond <=
                                                       double(audio.next) / 44100.0);
    ok = videoNext ? writeVideoFrame(out, video, spec) : writeAudioFrame(out, audio, spec);
  }
  if (ok) ok = av_write_trailer(out) >= 0;
  if (out->pb != nullptr) avio_closep(&out->pb);
  freeTrack(video);
  freeTrack(audio);
  avformat_free_context(out);
  return ok || fail(path.c_str());
}

namespace cdg {
namespace {
// Bytes 2, 3 and 20 to 23 stay zero; the 16 data bytes start at 4.
CdgPacket packet(int instruction) {
  CdgPacket p{};
  p[0] = 0x09;
  p[1] = uint8_t(instruction);
  return p;
}
}  // namespace

CdgPacket memoryPreset(int colour, int repeat) {
  CdgPacket p = packet(1);
  p[4] = uint8_t(colour & 0x0F);
  p[5] = uint8_t(repeat & 0x0F);
  return p;
}

CdgPacket borderPreset(int colour) {
  CdgPacket p = packet(2);
  p[4] = uint8_t(colour & 0x0F);
  return p;
}

CdgPacket tile(int row, int column, int colour0, int colour1, std::array<uint8_t, 12> const& rows, bool xorMode) {
  CdgPacket p = packet(xorMode ? 38 : 6);
  p[4] = uint8_t(colour0 & 0x0F);
  p[5] = uint8_t(colour1 & 0x0F);
  // The masks keep each value inside its field, row 0 to 31 and column 0 to 63; larger ones wrap
  // round.
  p[6] = uint8_t(row & 0x1F);
  p[7] = uint8_t(column & 0x3F);
  for (int i = 0; i < 12; ++i) p[8 + i] = rows[size_t(i)] & 0x3F;
  return p;
}

CdgPacket scroll(bool copy, int colour, int horizontal, int vertical) {
  CdgPacket p = packet(copy ? 24 : 20);
  p[4] = uint8_t(colour & 0x0F);
  // The direction goes in bits 4 and 5; the low bits, a finer pixel offset, stay 0.
  p[5] = uint8_t((horizontal & 0x03) << 4);
  p[6] = uint8_t((vertical & 0x03) << 4);
  return p;
}

CdgPacket loadColours(bool high, std::array<std::array<int, 3>, 8> const& colours) {
  CdgPacket p = packet(high ? 31 : 30);
  for (size_t i = 0; i < 8; ++i) {
    int r = colours[i][0] & 0x0F, g = colours[i][1] & 0x0F, b = colours[i][2] & 0x0F;
    // Twelve colour bits are split over two bytes of six, with green cut in half: r 15, g 9, b 3
    // gives 0x3E and 0x13.
    p[4 + 2 * i] = uint8_t((r << 2) | (g >> 2));
    p[5 + 2 * i] = uint8_t(((g & 0x03) << 4) | b);
  }
  return p;
}

CdgPacket nothing() { return CdgPacket{}; }
}  // namespace cdg

void writeCdg(std::string const& path, std::vector<CdgPacket> const& packets) {
  std::ofstream out(path, std::ios::binary);
  for (CdgPacket const& p : packets) out.write(reinterpret_cast<char const*>(p.data()), std::streamsize(p.size()));
}

}  // namespace videofixtures
