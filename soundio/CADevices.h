// The table of audio devices found at start-up, and the questions the settings pages ask of
// it. Entries come from the sound-system backends (platform/audio): PortAudio's ALSA and JACK
// devices, and the null device. An entry is kept only when it has an output channel. A paired
// ("aggregate") device, made of an output device and a separate input device, is described
// by an entry of the same kind that the opened device holds itself: it is never in the table.
//
// Threads: main thread only (start-up and settings changes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TCAdevice {
  uint32_t id = 0;
  std::string name;
  std::string maker;
  int inputChannels = 0;
  int outputChannels = 0;
  // 22050, 44100, 48000, 88200, 96000, 192000 Hz
  bool canSample22050 = false, canSample44100 = false, canSample48000 = false;
  bool canSample88200 = false, canSample96000 = false, canSample192000 = false;
  int smallestFrames = 0;
  int largestFrames = 0;
  int currentFrames = 0;
  bool defaultInput = false;
  bool defaultOutput = false;
};

// The devices the last scan found, in the order it found them; an index into it is a device's
// index in every question below.
std::vector<TCAdevice> const& audioDevices();
// The entry at an index, or null outside the table.
TCAdevice const* audioDeviceAt(int index);

void scanAudioDevices();
// Scans again after the sound systems have looked afresh for devices that came or went (a
// sound server restarted, a card plugged in). Indexes may change.
void rescanAudioDevices();
void freeScanAudioDevices();
void CASearchForDevices(bool refresh = false);
void CAFreeSearchForDevices();
// An opened device took this block size: its entry says so from now on.
void CA_NoteDeviceFrames(uint32_t id, int frames);

int getAudioDeviceTotal(int, int);
int getAudioDeviceNameFromIndex(int index, char* name);
int getAudioDeviceChannelNameFromIndex(int, int, int, char* name);
int getAudioDeviceInputChannels(int index);
int getAudioDeviceOutputChannels(int index);
int getDefaultAudioDeviceIndex(bool output);
// The index of the counted entry with this name, or -1.
int findAudioDeviceByName(char const* name);

// Fills an entry from the device (index -1 for a paired device); true when it has an output.
bool CA_GetDeviceDetails(uint32_t id, TCAdevice* entry, int index);
bool CA_DeviceCanSample(uint32_t id, unsigned channel, bool input, unsigned rate, unsigned channels);
// Pairs an output device with a separate input device; 0 on success with the new id.
int CA_CreateAggregateDevice(uint32_t outputId, uint32_t inputId, uint32_t& newId);
int CA_DestroyAggregateDevice(uint32_t id);

namespace platform {
class AudioBackend;
}

// What opening needs to know about an id: the backend, its output device and its input
// device (-1 when none; the output device itself for a device with its own input).
struct CAResolvedDevice {
  platform::AudioBackend* backend = nullptr;
  int outputDevice = -1;
  int inputDevice = -1;
};
bool CA_ResolveDevice(uint32_t id, CAResolvedDevice& out);
