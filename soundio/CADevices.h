// The table of audio devices found at start-up, and the questions the settings pages ask of
// it. Entries come from the sound-system backends (platform/audio): PortAudio's ALSA and JACK
// devices, and the null device. An entry is counted only when it has an output channel; at
// most 99 are counted so that the entry after the last one stays free for a paired
// ("aggregate") device made of an output device and a separate input device.
//
// Threads: main thread only (start-up and settings changes).
#pragma once

#include <cstdint>

struct TCAdevice {
  uint32_t id = 0;
  char* name = nullptr;   // owned by the entry
  char* maker = nullptr;  // owned by the entry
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

constexpr int kCADeviceTableSize = 100;
constexpr int kCAMaxCountedDevices = kCADeviceTableSize - 1;

extern TCAdevice CA_DEVICE[kCADeviceTableSize];
extern int CA_DEVs;

void scanAudioDevices();
// Scans again after the sound systems have looked afresh for devices that came or went (a
// sound server restarted, a card plugged in). Indexes may change; an open paired device must
// not be, as its entry follows the counted ones.
void rescanAudioDevices();
void freeScanAudioDevices();
void CASearchForDevices(bool refresh = false);
void CAFreeSearchForDevices();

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

// Frees the strings of one entry.
void CA_FreeDeviceEntry(TCAdevice* entry);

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
