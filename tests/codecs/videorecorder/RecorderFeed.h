// The video recorder's tests' feed: ten seconds of pictures, a new colour each second, and a
// 1 kHz tone that starts with the second colour, handed over as the application hands them (a
// picture from the video passes, then a picture's worth of sound from the recording tap); and
// the checks that the file holds both, in order and in step. The sound's way in is the
// caller's: the recorder itself, or the application's recording tap.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

class QVVideoRecorder;

namespace recorderfeed {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kSampleRate = 44100;
constexpr int kFps = 30;
constexpr int kFramesPerPicture = kSampleRate / kFps;

using Colour = std::array<int, 3>;
extern std::array<Colour, 10> const kColours;

// R,G,B,A bottom row first as the video passes read the mix back: the bottom rows black.
std::unique_ptr<uint8_t[]> picture(Colour const& colour, int width = kWidth, int height = kHeight);
std::unique_ptr<uint8_t[]> noise(std::mt19937& random, int width, int height);
bool near(Colour const& a, Colour const& b, int tolerance);

// Feeds the ten seconds to a started recorder, the sound through `sound` (interleaved stereo,
// frames), waiting for the writer to keep up so that nothing is dropped.
void recordTenSeconds(QVVideoRecorder& recorder, std::function<void(float*, int)> const& sound);
// Reads the closed file back: its pictures' colours, size and times, and the tone, in step.
void expectTenSecondsInStep(std::string const& path, bool h264);

}  // namespace recorderfeed
