// QVDecoderVideo: the codec of video files and CD+G karaoke pairs. To its master codec it is
// an audio codec (the sound of the file, of the .mp3/.wav beside a .cdg, or silence for a video
// without sound); to the deck's video renderer it delivers pictures on request, found through
// a process-wide registry by player id.
//
// Threads:
// - open, close and getSamples run on the owning player's thread, under the master codec's
//   rules (ReadSession() around opens, closes and converting reads).
// - GetNextFrame and the size, rate and CD+G queries run on the renderer's worker thread. They
//   and the picture stream's set-up and teardown take this decoder's own lock, so a close can
//   never free the demuxer under a decode in progress.
// - The render thread takes "opened" (0x80) and "closed" (0x100) from renderHandshake and
//   stores 0 once it has acted. A deck's close waits for that (afterClose) and the next open
//   waits for the word to be 0 (beforeOpen). The master codec calls both outside
//   ReadSession(); a caller of open/close without a master codec calls them itself. A wait
//   lasts only while the render side draws: each video pass notes itself (noteRenderPass), and
//   with no pass for kRenderPassGapMs (a hidden video window, a render loop that has stopped,
//   or none at all) nothing is waited for; the render side then takes the bits in order when
//   it draws again. Even so a wait lasts at most kHandshakeTimeoutMs.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "codecs/QVCodecBase.h"
#include "codecs/QVFFMpegAudio.h"
#include "codecs/QVFFMpegVideo.h"

class QVDecoderVideo : public QVCodecBase {
 public:
  static constexpr int kRegistrySize = 128;
  static constexpr uint32_t kHandshakeOpened = 0x80;
  static constexpr uint32_t kHandshakeClosed = 0x100;
  static constexpr int kHandshakeStepMs = 10;
  static constexpr int kHandshakeTimeoutMs = 2000;
  static constexpr int kRenderPassGapMs = 250;
  static constexpr int kSilentSampleRate = 44100;
  using SeekCallback = void (*)(void* user, float seconds, int flag);

  // Registers itself under playerId when it is 0 ... 127; -1 is an overlay video's own decoder.
  explicit QVDecoderVideo(int playerId);
  ~QVDecoderVideo() override;

  // The decoder registered under playerId; null for ids outside 0 ... 127 or unregistered ones.
  static QVDecoderVideo* getCodecById(int playerId);

  bool open(OpenStruct* request) override;
  int getSamples(char* buffer, int frames, int startFrame) override;
  int putSamples(char const*, int) override { return 0; }
  bool getNeedEndianConversion() override { return false; }
  float getSeconds() override;
  void close() override;
  char const* getCodecName() override { return "ffmpeg-video"; }
  void announceSeekToSample(int sample, bool flag) override;
  bool canOpenStream() override { return true; }
  void beforeOpen(OpenStruct const& request) override;
  void afterClose() override;

  // The names this codec takes: the video containers and "cdg", case ignored.
  static bool acceptsPath(QVString const& path);

  int GetSampleRate();
  double GetFrameRate();
  int GetFrameWidth();
  int GetFrameHeight();
  double GetFirstFramePts();
  bool IsCDG();
  // The next picture (GetFrameWidth() x GetFrameHeight() x 4 bytes of BGRA, 16-byte aligned)
  // and its time in seconds on the sound's clock; with seekSample >= 0 the picture due at
  // that sound position. False when closed or when no picture comes.
  bool GetNextFrame(void* picture, double* pts, int seekSample);
  // The listener of announced seeks, called on the player's thread; null takes it off. Once
  // this returns, the listener taken off is not running and will not be called again, so it
  // must not call back into this decoder's seek announcement or set a listener itself.
  void SetOnAnnounceSeekToSampleCallBack(SeekCallback callback, void* user);

  bool isOpened() const { return opened.load(); }
  bool isSilentAudio() const { return silentAudio.load(); }

  // Changed only atomically: or-ed by open/close, stored 0 by the render side.
  std::atomic<uint32_t> renderHandshake{0};
  // Set by a renderer that is going away: nothing waits for the render side any more.
  std::atomic<bool> noWait{false};
  // The render side looked at the word in a video pass (any thread; the render thread does).
  void noteRenderPass();

 private:
  bool isDeck() const { return codecId == 0 || codecId == 1; }
  void waitForRenderSide(char const* change);
  // A video pass noted itself within kRenderPassGapMs of `nowNs` (steady clock).
  bool renderSideDraws(int64_t nowNs) const;

  std::atomic<int64_t> lastRenderPassNs{0};  // steady clock; 0: never
  std::atomic<bool> opened{false};
  std::atomic<bool> silentAudio{false};
  QVFFMpegAudio audio;
  QVFFMpegVideo video;
  std::mutex videoLock;  // guards `video`
  // What the picture side needs of the sound, published by the player's thread.
  std::atomic<int> soundRate{kSilentSampleRate};
  std::atomic<double> soundPtsStart{0};
  std::mutex callbackLock;  // held while the listener runs
  SeekCallback seekCallback = nullptr;
  void* seekCallbackUser = nullptr;
};
