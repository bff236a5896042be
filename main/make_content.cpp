// Writes the content the application seeds a new user's folders with, synthesised so that
// nothing recorded has to be shipped: eight one-shot samples with their bank file
// ("samples"), and a short demo song ("demo_songs"). Run by the build into the resources
// folder beside the executable: make_content <resources folder>.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// Deterministic noise, so that every build writes the same bytes.
struct Noise {
  // Each new Noise starts from this state, so two renderings of one voice are identical.
  uint32_t state = 0x12345678u;
  double next() {
    // Relies on unsigned wrap-around at 32 bits. The top 24 bits are used, as the low bits of such
    // a generator repeat soonest; the result lies in [-1, 1).
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
  }
};

// Lowest byte first whatever the host's byte order: 44100 (0xAC44) in four bytes is written as 44
// AC 00 00.
void putLE(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool writeWav(std::filesystem::path const& path, std::vector<double> const& samples) {
  std::ofstream out(path, std::ios::binary);
  uint32_t const dataBytes = static_cast<uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  // The size excludes the first 8 bytes of the file, leaving 36 header bytes plus the data. One
  // second is 44100 samples, 88200 data bytes, so 88236 here.
  putLE(out, 36 + dataBytes, 4);
  out.write("WAVEfmt ", 8);
  putLE(out, 16, 4);
  putLE(out, 1, 2);          // PCM
  putLE(out, 1, 2);          // mono
  putLE(out, kRate, 4);
  putLE(out, kRate * 2, 4);  // bytes per second
  putLE(out, 2, 2);          // block align
  putLE(out, 16, 2);
  out.write("data", 4);
  putLE(out, dataBytes, 4);
  for (double s : samples) {
    // Clipping keeps the scaled value within 32000 either way, so the int16_t cast cannot
    // overflow. A sample of -1.0 becomes -32000, whose low two bytes go out as 00 83.
    double const clipped = std::fmax(-1.0, std::fmin(1.0, s));
    putLE(out, static_cast<uint32_t>(static_cast<int16_t>(std::lround(clipped * 32000.0))), 2);
  }
  // A stream that failed to open stays failed through the writes, so this test catches it.
  return static_cast<bool>(out);
}

using Voice = std::function<double(double t, Noise& noise)>;

std::vector<double> render(double seconds, Voice const& voice) {
  std::vector<double> samples(static_cast<size_t>(seconds * kRate));
  Noise noise;
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = voice(static_cast<double>(i) / kRate, noise);
  return samples;
}

double kick(double t, Noise&) {
  // The phase is the integral of the frequency 45 + 110 * exp(-30t), so the pitch drops smoothly
  // from 155 Hz towards 45 Hz.
  double const phase = 2 * kPi * (45 * t + 110 * (1 - std::exp(-t * 30)) / 30);
  return 0.9 * std::sin(phase) * std::exp(-t * 7);
}
double snare(double t, Noise& n) { return (0.5 * n.next() + 0.4 * std::sin(2 * kPi * 190 * t)) * std::exp(-t * 18); }
double hat(double t, Noise& n) { return 0.4 * n.next() * std::exp(-t * 60); }
double clap(double t, Noise& n) {
  // The fmod restarts the decay every 12 ms, giving three quick bursts before 36 ms; the slower
  // tail runs underneath from the start.
  double const bursts = std::exp(-std::fmod(t, 0.012) * 300) * (t < 0.036 ? 1 : 0);
  return 0.6 * n.next() * (bursts + std::exp(-t * 14) * 0.6);
}
// The tanh flattens the sine's peaks, adding odd harmonics to the 55 Hz tone.
double bass(double t, Noise&) { return 0.7 * std::tanh(3 * std::sin(2 * kPi * 55 * t)) * std::exp(-t * 3); }
double chord(double t, Noise&) {
  double s = 0;
  for (double f : {261.63, 329.63, 392.0}) s += std::sin(2 * kPi * f * t) + 0.3 * std::sin(4 * kPi * f * t);
  return 0.25 * s * std::exp(-t * 4);
}
// The t / 2.0 ramp reaches full level at 2 s, the length the bank gives this sample. The tone's
// phase makes its pitch 200 + 800t, from 200 Hz up to 1800 Hz.
double rise(double t, Noise& n) { return 0.5 * (t / 2.0) * (0.6 * n.next() + 0.4 * std::sin(2 * kPi * (200 + 400 * t) * t)); }
double horn(double t, Noise&) {
  double s = 0;
  for (int h = 1; h <= 6; ++h) s += std::sin(2 * kPi * 233.08 * h * t) / h;
  // Fades in over the first 50 ms, which avoids a hard start.
  double const attack = std::fmin(1.0, t * 20);
  return 0.35 * s * attack * std::exp(-t * 2);
}

struct Sample {
  char const* file;
  double seconds;
  double (*voice)(double, Noise&);
};

bool writeSamples(std::filesystem::path const& folder) {
  Sample const bank[] = {{"kick.wav", 0.6, kick},   {"snare.wav", 0.4, snare}, {"hat.wav", 0.15, hat},
                         {"clap.wav", 0.4, clap},   {"bass.wav", 1.0, bass},   {"chord.wav", 1.0, chord},
                         {"rise.wav", 2.0, rise},   {"horn.wav", 1.2, horn}};
  std::filesystem::create_directories(folder);
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sampler>\n";
  int index = 1;
  for (Sample const& s : bank) {
    if (!writeWav(folder / s.file, render(s.seconds, s.voice))) return false;
    xml += "  <sample index=\"" + std::to_string(index++) + "\" file=\"" + s.file +
           "\" volume=\"127\" pitch=\"0\" autosync=\"0\" loop=\"0\"/>\n";
  }
  xml += "</sampler>\n";
  // Reached only when all the WAV files were written, since a failure returns earlier.
  std::ofstream(folder / "sampler.xml", std::ios::binary) << xml;
  return true;
}

// 64 beats at 120 BPM: kick on every beat, hats between, snare on two and four, a bass line.
bool writeDemoSong(std::filesystem::path const& folder) {
  constexpr double kBeat = 0.5;
  constexpr int kBeats = 64;
  std::filesystem::create_directories(folder);
  // 64 beats of 0.5 s at 44100 Hz make 1411200 samples, or 32 s.
  std::vector<double> song(static_cast<size_t>(kBeats * kBeat * kRate), 0.0);
  // Adds a voice onto what is already there and cuts it at the song's end: the last bass note
  // starts at 31.75 s and loses its final 0.2 s. Sums beyond full scale are clipped later by
  // writeWav.
  auto mix = [&song](double at, double seconds, double (*voice)(double, Noise&), double gain) {
    Noise noise;
    size_t const start = static_cast<size_t>(at * kRate);
    for (size_t i = 0; i < static_cast<size_t>(seconds * kRate) && start + i < song.size(); ++i)
      song[start + i] += gain * voice(static_cast<double>(i) / kRate, noise);
  };
  for (int beat = 0; beat < kBeats; ++beat) {
    double const at = beat * kBeat;
    mix(at, 0.5, kick, 0.8);
    mix(at + kBeat / 2, 0.15, hat, 0.5);
    // Beats count from 0, so the odd ones are two and four of each bar. The bass joins at the
    // third bar and the chord, once a bar, at the fifth.
    if (beat % 2 == 1) mix(at, 0.4, snare, 0.6);
    if (beat % 4 == 0 && beat >= 16) mix(at, 1.0, chord, 0.35);
    if (beat >= 8) mix(at + kBeat / 2, 0.45, bass, 0.5);
  }
  return writeWav(folder / "Velmorant - Demo Groove (120 BPM).wav", song);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_content <resources folder>\n");
    return 2;
  }
  std::filesystem::path const resources(argv[1]);
  // The song is not attempted when the samples fail. Failure exits with 1, wrong usage with 2, so
  // the build can tell them apart.
  if (!writeSamples(resources / "samples") || !writeDemoSong(resources / "demo_songs")) {
    std::fprintf(stderr, "make_content: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
