// The beat corpus's MP3 class: a generated groove encoded by the recorder's MP3 writer and
// decoded again through the application's own decoder, one second at a time as the analysis
// reads a track. The encoder puts its delay and padding around the audio; the decoder must take
// them off again, or every beat would land that many frames late against the truth.
#pragma once

#include "codecs/QVMasterCodec.h"
#include "dsp/analysis/QVBatchAudioDetection.h"
#include "tests/support/GeneratedDrumMp3.h"
#include "tests/support/BeatCorpus.h"
#include "tests/support/TempDir.h"

#include <optional>
#include <string>
#include <vector>

namespace beat_corpus {

// Interleaved stereo at full scale 1.0, as the application's decoder gives the file; empty
// when it cannot be opened.
inline std::vector<float> decodeStereo(const std::string& path) {
  QVMasterCodec codec(QVBatchAudioDetection::CODEC_CALLER_ID);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  request.format = {RATE, 2, 32, 32, 0, 0};
  if (!codec.openFileOrStream(&request, QVBatchAudioDetection::OPEN_MAX_FRAMES)) return {};
  int const frames = request.format.frames;
  std::vector<float> out;
  out.reserve(static_cast<size_t>(frames) * 2);
  std::vector<short> block(static_cast<size_t>(QVBatchAudioDetection::BLOCK_FRAMES) * 2);
  for (int at = 0; at < frames; at += QVBatchAudioDetection::BLOCK_FRAMES) {
    int const wanted = std::min(QVBatchAudioDetection::BLOCK_FRAMES, frames - at);
    int const got = codec.getSamplesShort(block.data(), std::max(wanted, QVMasterCodec::kMinReadFrames), at);
    for (int i = 0; i < 2 * std::clamp(got, 0, wanted); ++i) out.push_back(block[static_cast<size_t>(i)] / 32768.0f);
  }
  codec.close();
  return out;
}

// A four-on-the-floor groove with a chord under it, through MP3 and back; nothing when the
// LAME library is missing. `samples` holds interleaved stereo.
inline std::optional<Track> mp3Groove(const TempDir& dir, double bpm, double seconds, uint32_t seed) {
  drum_patterns::Pattern const p = pattern(bpm, seconds, 0.02, 0.45, seed);
  Track t = drums(drumName("mp3", bpm), "mp3", p);
  std::string const path = dir.file(t.name + ".mp3");
  if (!drum_mp3::writeMp3(path, drum_mp3::drumsWithChord(p))) return std::nullopt;
  t.samples = decodeStereo(path);
  t.channels = 2;
  return t;
}

// Every class of the corpus and the MP3 one (when the LAME library is there).
inline std::vector<Track> allWithMp3(const TempDir& dir) {
  std::vector<Track> corpus = all();
  if (auto t = mp3Groove(dir, 123, 40, 21)) corpus.push_back(std::move(*t));
  return corpus;
}

}  // namespace beat_corpus
