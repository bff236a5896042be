// Clips made at test time with the media library's own encoders, so that no binary fixture is
// stored: a grey test picture whose level tells which second of the clip a frame belongs to,
// and the generated audio signal (GeneratedAudio.h, which also writes sound-only files). CD+G
// files are built packet by packet from the instructions below.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace videofixtures {

struct ClipSpec {
  std::string container = "mp4";  // "mp4" or "matroska"
  int width = 64;
  int height = 48;
  int framesPerSecond = 10;
  double seconds = 2.0;
  double videoSeconds = -1;  // the picture stream's own length when it differs (0: no frames)
  bool video = true;
  bool audio = true;  // stereo AAC at 44100 Hz
  bool coverOnly = false;  // an attached cover picture instead of a video stream
};

// False (and a message on stderr) when the clip could not be written.
bool writeClip(std::string const& path, ClipSpec const& spec);

// Luma level of the frames in second `second` of a clip, and the grey (0..255) it decodes to.
int clipLevel(int second);
int clipGrey(int second);

// One 24-byte CD+G packet: the graphics command, an instruction and its 16 data bytes.
using CdgPacket = std::array<uint8_t, 24>;
namespace cdg {
CdgPacket memoryPreset(int colour, int repeat = 0);
CdgPacket borderPreset(int colour);
// A 6x12 tile at tile row/column: bit 5 of each row byte is the leftmost pixel, set bits take
// colour1, clear bits colour0. The XOR form XORs both colours into what is there.
CdgPacket tile(int row, int column, int colour0, int colour1, std::array<uint8_t, 12> const& rows, bool xorMode = false);
// Scroll by whole tiles: horizontal 1 right / 2 left, vertical 1 down / 2 up. The preset form
// fills what comes in with `colour`, the copy form wraps what goes out round to the other side.
CdgPacket scroll(bool copy, int colour, int horizontal, int vertical);
// Colours 0-7 (high = false) or 8-15, 4 bits per component (r, g, b).
CdgPacket loadColours(bool high, std::array<std::array<int, 3>, 8> const& colours);
// A packet that is not graphics (a player skips it).
CdgPacket nothing();
}  // namespace cdg
void writeCdg(std::string const& path, std::vector<CdgPacket> const& packets);


}  // namespace videofixtures
