// A PCM WAV file whose header declares what the test asks, however absurd (thousands of
// channels, rates of 4 GHz), over 16-bit stereo samples: a square wave of amplitude 8000 and a
// period of 100 frames. The library's and the decoders' tests read such files. Also WAV files
// carrying the text chunks other programs write, for the tag readers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "tests/support/TempDir.h"

inline void writeDeclaredWav(std::string const& path, int frames, uint32_t channels = 2, uint32_t rate = 44100,
                             uint32_t bits = 16) {
  auto le = [](std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  uint32_t const dataBytes = uint32_t(frames) * 4;
  std::string wav = "RIFF";
  le(wav, 36 + dataBytes, 4);
  wav += "WAVEfmt ";
  le(wav, 16, 4);
  le(wav, 1, 2);
  le(wav, channels, 2);
  le(wav, rate, 4);
  le(wav, uint64_t(rate) * channels * bits / 8, 4);
  le(wav, channels * bits / 8, 2);
  le(wav, bits, 2);
  wav += "data";
  le(wav, dataBytes, 4);
  for (int i = 0; i < frames * 2; ++i) le(wav, (i / 2) % 100 < 50 ? 8000 : uint16_t(-8000), 2);
  writeFileText(path, wav);
}

// The texts other programs write into a WAV file, each in its own chunk, as the bytes of the
// chunk: a RIFF "LIST" of type "INFO" (IART artist, INAM title, IPRD album, IGNR genre; empty
// ones left out), and an "id3 " chunk holding an ID3v2.3 tag (TPE1, TIT2, TALB, TCON).
struct WavTexts {
  std::string artist, title, album, genre;
};

inline std::string riffChunk(std::string const& id, std::string const& body) {
  std::string chunk = id;
  for (int i = 0; i < 4; ++i) chunk += static_cast<char>((body.size() >> (8 * i)) & 0xFF);
  chunk += body;
  if (body.size() % 2 != 0) chunk += '\0';  // chunks start on even bytes
  return chunk;
}

inline std::string infoListChunk(WavTexts const& t) {
  std::string body = "INFO";
  for (auto const& [id, text] : {std::pair{"IART", &t.artist}, {"INAM", &t.title}, {"IPRD", &t.album},
                                 {"IGNR", &t.genre}}) {
    if (!text->empty()) body += riffChunk(id, *text + '\0');
  }
  return riffChunk("LIST", body);
}

inline std::string id3Chunk(WavTexts const& t) {
  auto be = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  std::string frames;
  for (auto const& [id, text] : {std::pair{"TPE1", &t.artist}, {"TIT2", &t.title}, {"TALB", &t.album},
                                 {"TCON", &t.genre}}) {
    if (text->empty()) continue;
    std::string const body = std::string(1, '\0') + *text;  // ISO-8859-1
    frames += id + be(static_cast<uint32_t>(body.size())) + std::string(2, '\0') + body;
  }
  std::string tag = "ID3";
  tag += '\3';
  tag += '\0';
  tag += '\0';
  uint32_t const size = static_cast<uint32_t>(frames.size());  // seven bits a byte
  for (int shift : {21, 14, 7, 0}) tag += static_cast<char>((size >> shift) & 0x7F);
  return riffChunk("id3 ", tag + frames);
}

// A short PCM WAV file (44100 Hz, 16-bit stereo silence) with `before` between its format and
// data chunks and `after` behind the data, where the programs that write them put them.
inline void writeWavWithChunks(std::string const& path, std::string const& before, std::string const& after) {
  std::string format;
  for (uint32_t v : {1u, 2u}) format += std::string{static_cast<char>(v), '\0'};
  for (uint32_t v : {44100u, 44100u * 4}) {
    for (int i = 0; i < 4; ++i) format += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  for (uint32_t v : {4u, 16u}) format += std::string{static_cast<char>(v), '\0'};
  std::string const body =
      "WAVE" + riffChunk("fmt ", format) + before + riffChunk("data", std::string(4 * 4410, '\0')) + after;
  writeFileText(path, riffChunk("RIFF", body));
}
