// The settings side of the audio engine: the device, routing and timecode lists of the
// settings dialog, the latency slider and its text, and applying "AudioDevice",
// "AudioDevice2", "ALatency" and the fifteen routing keys to the audio output.
//
// Devices are those of the device table (soundio/CADevices). The second device plays the
// headphone bus on its own stream; there is no device vendor's panel, so its button stays
// hidden. A stored device that is gone opens the default device (the null device when there
// is no other) and says so once: the app is never left silent by a renamed or unplugged card.
//
// Threads: the list and device functions run on the main thread (the change handler posts
// them there); routing changes run on the writing thread, as the audio output's setters allow.
#pragma once

#include <array>
#include <string>
#include <vector>

class QVAudioMultiOutput;
class QVPreferences;
class wxComboBox;
class wxListBox;

constexpr int kNoAudioTextId = 94;
constexpr float kLatencyFramesPerMs = 44.1f;
constexpr int kLatencyMinMs = 1;
constexpr int kLatencyMaxMs = 90;

// The fifteen routing values (kRoutingKeys order) for a device with these channel counts.
std::array<int, 15> deriveRouting(int outputChannels, int inputChannels);
// The entries of a routing list over `channels` channels: "none", the pairs, the singles.
// direction 1 output, 0 input (channel names are read with it; the table gives none).
std::vector<std::string> routingEntryTexts(int deviceIndex, int channels, int direction);
// "ALatency" as milliseconds: a missing, non-integer or non-positive value counts as the
// default, and the result is clamped to the slider's 1-90.
int latencyMsFromSetting(QVPreferences const* store);
// Frames at 44100 Hz, to the nearest frame, truncated to a multiple of 32 (at least 32).
int latencyFramesForMs(int ms);
// "%.1f ms" of a latency in frames, and the slider position for it.
std::string latencyText(int frames);
int latencySliderMs(int frames);
// The translated "no audio" text (the first entry of the device lists).
std::string noAudioText();

// The audio output of the engine, null when there is none.
QVAudioMultiOutput* settingsAudioOutput();

void updateLatencyTextAndSlider(int moveSlider);
// true: the system's default output device's name; false: the "no audio" text. Cut to fit.
void getDefaultAudioDevice(bool output, char* out, size_t outBytes);
void populateComboBox_AudioDevice(wxComboBox* list, int allDevices);
void populateComboBox_AudioDevice_Routings(wxComboBox* deviceList);
void populateComboBox_MidiSelection(wxListBox* list);
void populateComboBox_TimecodeType(wxComboBox* list);
void audioRoutingChanged();

// The change handler's branches. The devices are opened whether the settings dialog exists or
// not; the dialog's lists show the choice when it does.
void applyAudioDeviceSetting(std::string const& value, bool fromLoad);
void applySecondAudioDeviceSetting();
void applyLatencySetting();
// False for a key that is not a routing key.
bool applyRoutingSetting(char const* key, int value);
// A dialog built after the devices were chosen: its device, routing and latency controls and
// the summary are set from what is open.
void showAudioSettingsInDialog();
