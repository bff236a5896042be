// QVFFMpegAudio: the best audio stream of a file or of a seekable byte stream, decoded by the
// media library and delivered as interleaved signed 16-bit frames at the source's own rate and
// channel count, from any frame position.
//
// Threads: one object is used by one thread at a time (its master codec's owner).
//
// Decoded bytes not yet handed out wait in `ring`, so sequential reads decode every packet
// once; while the ring is empty, what a read asks for is decoded straight into its buffer. A
// positioned read seeks backwards to a 1152-frame boundary at least two blocks before the target
// and decodes forward, correcting for where the demuxer really landed from the first decoded
// timestamp: positions are frame-exact whatever the container's seek precision.
// Gapless: the encoder delay and padding a file declares are not music. The library's decoder
// drops an MP3's (from its LAME/Xing frame) and an AAC's priming; the length reported is the
// music's alone, read from that frame for MP3 and from the container for AAC, and decoded
// samples past it (an AAC's padding) are dropped, so a file decodes to as many frames as the
// recording it was made from, and beats and cues fall on the same frames.
//
// More than two channels are mixed down to stereo by the library's matrix: a film's dialogue
// or a song in the centre channel is heard, not dropped with the other channels.
//
// Files are opened through the "file" protocol only, so no name from a record or a playlist can
// make the library reach the network.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>

#include "codecs/MediaOpenDeadline.h"
#include "codecs/QVCodecBase.h"
#include "common/QVRingBuffer.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVIOContext;
struct AVInputFormat;
struct SwrContext;

class QVFFMpegAudio {
 public:
  static constexpr int kMinRingBytes = 529200;
  static constexpr int kIoBufferBytes = 32800;  // the probe bytes plus the library's padding
  static constexpr int kProbeBytes = 32768;
  static constexpr int kSeekBlockFrames = 1152;
  static constexpr int kRingSeconds = 2;  // the callers' largest read is 88,200 frames at 44.1 kHz

  QVFFMpegAudio();
  ~QVFFMpegAudio();
  QVFFMpegAudio(QVFFMpegAudio const&) = delete;
  QVFFMpegAudio& operator=(QVFFMpegAudio const&) = delete;

  // Opens `path` (a file) or, when `stream` is set, the stream (`path` then only names it).
  // Fills `format` on success.
  bool openAudioStream(QVString const& path, std::istream* stream, TDSPAudioFormat* format);
  // Reads `frames` frames after positioning at `startFrame` (-1: continue). Returns the frames
  // decoded: fewer only where the stream ended, which may be long before the length its header
  // declared (a truncated file). What it could not deliver is zeroed.
  int getSamples(char* buffer, int frames, int startFrame);
  // Discards the next `frames` frames.
  void skipSamples(int frames);
  void closeAudioStream();
  bool isOpened() const { return opened; }

  float getSeconds() const;
  int getSampleRate() const;
  double getAudioPtsStart() const;

  // The frame a positioned read seeks to: a 1152-frame boundary at least two blocks before
  // `startFrame`, so block codecs have decoded their overlap by the time the target comes.
  static int seekAlignedFrame(int startFrame);

  // The custom I/O callbacks over the caller's stream.
  static int ReadFuncFF(void* stream, uint8_t* buffer, int size);
  static int64_t SeekFuncFF(void* stream, int64_t offset, int whence);

 private:
  bool openInput(char const* pathUtf8, std::istream* stream);
  bool openCustomInput(std::istream* stream, AVInputFormat const*& probed);
  void readDeclaredMusicLength(char const* pathUtf8, std::istream* stream);
  void setLength();
  bool openDecoder();
  // The decoded frame and packet, made at the first open; false when the library cannot.
  bool makeFrameAndPacket();
  bool setUpConverter(AVFrame const* frame);
  void freeConverter();
  int preRollFrames() const;
  void seekTo(int startFrame);
  bool seekAndLand(int from, int startFrame);
  bool ensurePtsOrigin();
  bool decodeNextPacket();
  void receiveFrames();
  void storeFrame(AVFrame* frame);
  void putInRing(uint8_t const* bytes, int64_t length);
  void putSilence(int64_t frames);
  void logDecodeError();
  int frameBytes() const { return format.channels * 2; }

  bool opened = false;
  int position = 0;
  TDSPAudioFormat format;
  std::unique_ptr<QVRingBuffer> ring;
  int ringCapacityBytes = 0;
  int streamIndex = -1;
  AVFormatContext* formatContext = nullptr;
  MediaOpenDeadline openDeadline;
  AVCodecContext* codecContext = nullptr;
  AVFrame* decodedFrame = nullptr;
  AVPacket* packet = nullptr;
  SwrContext* resampler = nullptr;
  // What the converter was set up for; a frame that differs sets it up again.
  int converterInFormat = -1;
  int converterInRate = 0;
  uint64_t converterInLayout = 0;
  int converterInChannels = 0;
  uint8_t* convertBuffer = nullptr;
  int convertCapacity = 0;  // samples per channel
  std::istream* inputStream = nullptr;
  AVIOContext* ioContext = nullptr;
  bool ptsStartKnown = false;
  double audioPtsStart = 0.0;
  int64_t ptsStartTicks = 0;  // the first frame's timestamp in the stream's time base
  bool endOfStream = false;   // the demuxer has no more packets and the decoder is drained
  int64_t discardFrames = 0;  // decoded frames still to drop before storing (skips)
  bool seekLandingPending = false;
  bool landedLate = false;    // the last seek landed after where it was asked to
  int seekAlignedTarget = 0;  // the frame the last seek asked for
  bool firstPacketKnown = false;
  int64_t firstPacketTicks = 0;  // the first audio packet's timestamp, before any trimming
  int decodeErrorsLogged = 0;
  int64_t declaredMp3Frames = -1;  // the music's length from an MP3's LAME/Xing frame
  bool cutAtLength = false;        // decoded samples past format.frames are padding
  // During a read with the ring empty: where decoded frames may go straight, and how far.
  struct DirectTarget {
    uint8_t* out = nullptr;
    int roomBytes = 0;
    int filledBytes = 0;
  } direct;
};
