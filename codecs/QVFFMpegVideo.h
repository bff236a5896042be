// QVFFMpegVideo: the picture half of a video track or a CD+G karaoke file, decoded by the
// media library into 32-bit BGRA pictures (4 bytes a pixel, rows of exactly width x 4 bytes).
// Pictures are delivered forward on request; a positioned request seeks, and a video that runs
// out before its sound starts again from the beginning with times that keep increasing
// (loopCount x duration is added), so a short clip loops under a long track. CD+G graphics are
// instructions that only make sense in order: they are never wrapped, and a backward jump
// reopens the file and decodes forward again.
//
// Not thread-safe: its owner (QVDecoderVideo) serialises every call with its own lock.
#pragma once

#include <cstdint>
#include <istream>

#include "codecs/MediaOpenDeadline.h"
#include "common/QVString.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// Where a positioned request lands in a looping video: the time inside the clip and how many
// whole passes lie before it. A request within the last second of the clip (when frames are
// shorter than that) shows the start of the next pass, since the clip has nothing left to show.
// An unknown length (0 or less) never wraps.
struct QVVideoLoopPosition {
  double seconds = 0;
  int loopCount = 0;
};
QVVideoLoopPosition videoLoopPosition(double seconds, double durationSeconds, double frameSeconds);

class QVFFMpegVideo {
 public:
  static constexpr int kBytesPerPixel = 4;
  // Pictures must start on this boundary: the converter writes them with vector stores.
  static constexpr uintptr_t kPictureAlignment = 16;
  // Used when the library cannot tell the frame rate of a stream.
  static constexpr double kFallbackFrameRate = 25.0;
  // Widths the converter writes straight into the caller's rows; its blocks fit them.
  static constexpr int kConverterBlockPixels = 16;

  QVFFMpegVideo();
  ~QVFFMpegVideo();
  QVFFMpegVideo(QVFFMpegVideo const&) = delete;
  QVFFMpegVideo& operator=(QVFFMpegVideo const&) = delete;

  // Pictures are always read from `path`; `stream` is accepted for the codec interface's sake.
  bool openVideoStream(QVString const& path, std::istream* stream, bool isCDG);
  void closeVideoStream();
  bool isOpened() const { return opened; }
  bool isCDG() const { return cdg; }

  // The clip's length (1 when closed, 0 when open and unknown).
  float getSeconds() const;
  double getFrameRate() const;  // 1 when closed
  int getFrameWidth() const;    // -1 when closed
  int getFrameHeight() const;
  double getFirstFramePts() const { return firstFramePts; }
  int getLoopCount() const { return loopCount; }

  // Decodes the next picture into `picture` (width x height x 4 bytes, 16-byte aligned) and
  // its time in seconds, relative to the sound's start, into *pts. With seekSample >= 0 (a
  // position in the sound at sampleRate) the picture due there comes out instead; requests
  // before the first picture are taken as "next". With `restart` the clip starts over.
  // False when closed, at the end of CD+G graphics, or when a clip yields no picture even
  // from its start.
  bool getNextFrame(void* picture, double* pts, int seekSample, int sampleRate, double audioPtsStart,
                    bool restart);

 private:
  enum class Outcome { Picture, End, Failed };
  Outcome decodeOnce(void* picture, double* pts, int seekSample, int sampleRate, double audioPtsStart,
                     bool restart);
  bool backToTop();
  bool seekTo(int seekSample, int sampleRate);
  bool reopen();
  bool receiveFrame();
  void setSkipping(bool skipping);
  double packetSeconds(AVPacket const* packet) const;
  double frameSeconds() const;
  bool getFrameDataInternal(void* picture, int64_t& timestamp);

  bool opened = false;
  bool cdg = false;
  int loopCount = 0;
  double duration = 0;  // seconds; 0 when the container does not know
  QVString path;
  std::istream* inputStream = nullptr;
  int streamIndex = -1;
  AVFormatContext* formatContext = nullptr;
  MediaOpenDeadline openDeadline;
  AVCodecContext* codecContext = nullptr;
  AVPacket* packet = nullptr;
  bool draining = false;  // the demuxer ran out and the decoder was told so
  int frameWidth = -1;
  int frameHeight = -1;
  bool firstFrameDone = false;
  double firstFramePts = 0;
  double lastPts = -1;
  AVFrame* decodedFrame = nullptr;
  // Only for widths the converter cannot write straight into the caller's rows.
  uint8_t* pictureBuffer = nullptr;
  int pictureStride = 0;
  SwsContext* converter = nullptr;
};
