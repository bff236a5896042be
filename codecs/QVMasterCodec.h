// QVMasterCodec: every stretch of audio the system plays or analyses is read through one of
// these (each deck, the sampler, the pre-listen player, the whole-file analysis). It opens a
// path or stream with the first of its codecs that accepts it and delivers interleaved frames
// in the caller's format (float or 16-bit, the caller's rate and channel count).
//
// Threads: one master codec is used by its owner's thread only. ReadSession() serialises the
// codec opens, closes and converting reads of every master codec in the process, so decoding
// never runs on two players at once; the direct 16-bit read skips it (it is the deck's
// every-block path and touches only that deck's codec).
//
// Buffers are sized once per open for the largest read the caller declared (maxFrames), at the
// source's own rate and channel count; a larger read is cut to that size.
#pragma once

#include <memory>
#include <vector>

#include "codecs/QVCodecBase.h"
#include "codecs/QVCodecMakers.h"
#include "common/KaraokeZip.h"
#include "common/QVCriticalSection.h"

QVCriticalSection& ReadSession();

class QVMasterCodec {
 public:
  static constexpr int kMaxCodecs = 16;
  static constexpr int kMinReadFrames = 256;
  static constexpr int kVideoPlayerLimit = 50;  // players below this try the video codec first

  explicit QVMasterCodec(int playerId);
  QVMasterCodec(int playerId, QVCodecMakers const& makers);
  ~QVMasterCodec();
  QVMasterCodec(QVMasterCodec const&) = delete;
  QVMasterCodec& operator=(QVMasterCodec const&) = delete;

  // Opens the request (its path may be rewritten). maxFrames is the largest read, in output
  // frames, the caller will ask for. On success the request's format is the wanted one with
  // `frames` set to the length in output frames.
  bool openFileOrStream(QVCodecBase::OpenStruct* request, int maxFrames);
  int getSamples(float* dst, int frames, int startFrame);
  int getSamplesShort(short* dst, int frames, int startFrame);
  void announceSeekToSample(int sample, bool flag);
  void close();

  bool isOpen() const { return currentCodec >= 0; }
  int getCodecCount() const { return codecCount; }
  QVCodecBase* getCodec(int index) const;
  QVCodecBase* getOpenCodec() const { return isOpen() ? codecs[currentCodec].get() : nullptr; }
  TDSPAudioFormat const& getFileFormat() const { return fileFormat; }

 private:
  void addAllCodecs(int playerId, QVCodecMakers const& makers);
  void addCodec(std::unique_ptr<QVCodecBase> codec);
  bool rewriteKaraokeNames(QVString& path);
  void removeExtractedFiles();
  int readFloat(float* dst, int frames, int startFrame);

  TDSPAudioFormat fileFormat;
  TDSPAudioFormat wantedFormat;
  int maxFrames = 0;
  std::vector<float> rawBuffer;    // codec bytes, converted in place to float
  std::vector<float> floatBuffer;  // float frames of the converting 16-bit read
  int codecCount = 0;
  int currentCodec = -1;
  std::unique_ptr<QVCodecBase> codecs[kMaxCodecs];
  QVString extractedPath;  // the CD+G file taken out of a karaoke archive by this open
  // What that extraction wrote into its private folder: the only files close deletes.
  QVKaraokeExtraction extraction;
};
