/*
 * Decodes a whole file into one RecordedVideo. Reader opens a decoder for the best video and the
 * best audio stream, passes each packet to the one it belongs to, and turns the frames into a time
 * with two sampled colours, or into sound samples. At the end both decoders are flushed and the
 * pictures sorted by time. A file that cannot be opened leaves the result at its defaults.
 */
#include "tests/codecs/videorecorder/RecordedVideo.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

std::array<int, 3> pixelAt(uint8_t const* rgb, int stride, int x, int y) {
  uint8_t const* p = rgb + static_cast<size_t>(y) * stride + x * 3;
  return {p[0], p[1], p[2]};
}

struct Decoding {
  AVCodecContext* codec = nullptr;
  int stream = -1;
  ~Decoding() { avcodec_free_context(&codec); }
  // False when the file has no stream of this type or its decoder does not open; read() then
  // leaves that stream out.
  bool open(AVFormatContext* format, AVMediaType type) {
    stream = av_find_best_stream(format, type, -1, -1, nullptr, 0);
    if (stream < 0) return false;
    AVCodecParameters* params = format->streams[stream]->codecpar;
    AVCodec const* decoder = avcodec_find_decoder(params->codec_id);
    codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, params);
    codec->pkt_timebase = format->streams[stream]->time_base;
    return avcodec_open2(codec, decoder, nullptr) >= 0;
  }
};

class Reader {
 public:
  explicit Reader(RecordedVideo& out) : out_(out) {}
  ~Reader() {
    sws_freeContext(scaler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avformat_close_input(&format_);
  }
  void read(std::string const& path) {
    if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) return;
    avformat_find_stream_info(format_, nullptr);
    bool const haveVideo = video_.open(format_, AVMEDIA_TYPE_VIDEO);
    bool const haveAudio = audio_.open(format_, AVMEDIA_TYPE_AUDIO);
    // Tells about the video alone: a file with only sound is still read but counts as not opened.
    out_.opened = haveVideo;
    if (haveVideo) {
      out_.videoCodec = avcodec_get_name(video_.codec->codec_id);
      out_.width = video_.codec->width;
      out_.height = video_.codec->height;
    }
    if (haveAudio) {
      out_.audioCodec = avcodec_get_name(audio_.codec->codec_id);
      out_.sampleRate = audio_.codec->sample_rate;
    }
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    while (av_read_frame(format_, packet_) >= 0) {
      if (haveVideo && packet_->stream_index == video_.stream) decode(video_, packet_);
      if (haveAudio && packet_->stream_index == audio_.stream) decode(audio_, packet_);
      av_packet_unref(packet_);
    }
    // A null packet makes the decoder hand out the frames it still holds back; without it the last
    // ones could be missing.
    if (haveVideo) decode(video_, nullptr);
    if (haveAudio) decode(audio_, nullptr);
    std::sort(out_.pictures.begin(), out_.pictures.end(),
              [](RecordedPicture const& a, RecordedPicture const& b) { return a.seconds < b.seconds; });
  }

 private:
  void decode(Decoding& d, AVPacket* packet) {
    if (avcodec_send_packet(d.codec, packet) < 0) return;
    // One packet may give no frame or several, so frames are fetched until the decoder has none
    // ready.
    while (avcodec_receive_frame(d.codec, frame_) >= 0) {
      // Timestamps count in units of the stream's time base: 45000 at 1/90000 is 0.5 s.
      double const seconds = static_cast<double>(frame_->best_effort_timestamp) * av_q2d(format_->streams[d.stream]->time_base);
      if (&d == &video_) takePicture(seconds);
      else takeSound(seconds);
      av_frame_unref(frame_);
    }
  }
  void takePicture(double seconds) {
    int const w = frame_->width;
    int const h = frame_->height;
    // Size in and out is the same, so only the pixel format changes. The context is reused until
    // size or format differ.
    scaler_ = sws_getCachedContext(scaler_, w, h, static_cast<AVPixelFormat>(frame_->format), w, h, AV_PIX_FMT_RGB24,
                                   SWS_POINT, nullptr, nullptr, nullptr);
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    uint8_t* planes[1] = {rgb.data()};
    int strides[1] = {w * 3};
    sws_scale(scaler_, frame_->data, frame_->linesize, 0, h, planes, strides);
    // The bottom colour comes from row h - 2, the last but one.
    out_.pictures.push_back({seconds, pixelAt(rgb.data(), w * 3, w / 2, h / 2), pixelAt(rgb.data(), w * 3, w / 2, h - 2)});
  }
  void takeSound(double seconds) {
    if (out_.sound.empty()) out_.soundStart = seconds;
    auto const* left = reinterpret_cast<float const*>(frame_->data[0]);
    // In planar float the first plane is the left channel alone; frames in another format add no
    // sound.
    if (frame_->format != AV_SAMPLE_FMT_FLTP) return;
    out_.sound.insert(out_.sound.end(), left, left + frame_->nb_samples);
  }

  RecordedVideo& out_;
  AVFormatContext* format_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  Decoding video_;
  Decoding audio_;
};

}  // namespace

RecordedVideo readRecordedVideo(std::string const& path) {
  RecordedVideo out;
  Reader(out).read(path);
  return out;
}
