// QVBatchAudioDetection: analyses one library track from start to end without a deck, and
// writes its tempo, length and loudness into the track database. It owns its master codec
// (caller id 30) and its analyser, so a deck is never touched; both live from one track to the
// next, and each call is a whole open, read, analyse and close cycle.
//
// Memory is bounded by refusing tracks of 1201 s or more: the whole track's per-hop arrays are
// held at once (441 values a second), but the audio only one second at a time.
//
// Key detection stays off: every analysis starts with a key length of 0, so a track gets no
// key from here whatever setDetectMusicalKey was given. The flag is kept for the caller that
// sets it from the settings.
//
// Threads: one thread drives an object (the application's "analyze" worker). The codec's own
// session lock serialises its opens, reads and closes against the players; the database update
// takes the database's lock.
#pragma once

#include <memory>

#include "codecs/QVCodecBase.h"
#include "codecs/QVCodecMakers.h"
#include "common/QVString.h"

class QVAudioDetection;
class QVDatabase;
class QVMasterCodec;

class QVBatchAudioDetection {
 public:
  static constexpr int CODEC_CALLER_ID = 30;
  static constexpr int SAMPLE_RATE = 44100;
  static constexpr int BLOCK_FRAMES = 44100;
  static constexpr int OPEN_MAX_FRAMES = 88200;
  // 1201 s at 44.1 kHz: tracks of this length or longer are not analysed.
  static constexpr int MAX_TRACK_FRAMES = 52964100;

  // The older tempo detector when useOldDetection is set, else the current one; the process's
  // decoders and database.
  explicit QVBatchAudioDetection(bool useOldDetection);
  // Tests hand in their own analyser, decoders and database (which may be null: nothing is
  // stored then).
  QVBatchAudioDetection(std::unique_ptr<QVAudioDetection> detector, QVCodecMakers const& makers, QVDatabase* database);
  ~QVBatchAudioDetection();
  QVBatchAudioDetection(QVBatchAudioDetection const&) = delete;
  QVBatchAudioDetection& operator=(QVBatchAudioDetection const&) = delete;

  void setDetectMusicalKey(bool on) { detectMusicalKey = on; }

  // Analyses the file at `path` and updates the record with that path. The path goes to the
  // codec only. A file that cannot be opened or from which nothing decodes is logged and its
  // record is left as it was; trackId is not used (the record is found by path).
  void analyzeFileAndUpdateDatabase(QVString const& path, int trackId);

 private:
  TDSPAudioFormat wantedFormat;
  std::unique_ptr<QVMasterCodec> codec;
  std::unique_ptr<QVAudioDetection> detector;
  bool detectMusicalKey = false;
  QVDatabase* database = nullptr;
};
