// The eight sampler slots' actions: play in three modes, stop, loop, load from a file, record
// a sample from the master output, tempo sync, headphone monitor, volume, pitch, filter and
// beat count; the routine that puts audio into a slot and brings its controls in line; the
// sample bank file; and sending a deck's loop into a slot.
//
// Controls are those of sampler 1 ("sampler1_play"); sampler i uses the action i further on,
// and every handler gets the sampler index (0..7) as its tag.
//
// Threads: the main thread (mouse, dialogs) or the render thread (scripts, the tick's end of
// a sample recording). The players serialise their own setters.
#pragma once

#include <atomic>
#include <vector>

#include "common/QVString.h"
#include "main_dj/actions/QVActionHandlerRegistry.h"

class QVDrawNode;

// Instant play and stop of sampler `index` (0..7; the tag of the skin's buttons): play starts
// from the top whatever the play mode, stop rewinds. Nothing for a missing sampler.
void OnButtonPress_SamplerPlay(int value, int index, int deck, QVDrawNode* node);
void OnButtonPress_SamplerStop(int value, int index, int deck, QVDrawNode* node);

// The sample slot's largest sound, in frames.
inline constexpr int kSamplerMaxFrames = 1323000;

// The filter knob (-63..63): below 0 a low-pass, above 0 a high-pass, 0 off (frequency 0).
struct TQVSamplerFilter {
  bool lowPass = true;
  float frequency = 0;
};
TQVSamplerFilter samplerFilterForKnob(int value);
// The pitch knob's text: "0 %", "2.50 %", "-0.05 %".
QVString samplerPitchText(int value);
// The sample file a recording into sampler `index` writes: in `folder`, named after `when`.
QVString samplerRecordingName(QVString const& folder, long long when, int index);

// Fills slot n from `frames` (count frames of interleaved stereo; copied) or, when null, from
// the file at `path`, and sets its controls.
void samplerLoadAudioAndSetDetails(int n, QVString const& path, float const* frames, int count, int volume, int pitch,
                                   int beats, bool autosync, bool loop);
// Reads a sample bank file: each "sample" element with "index" 1..8 fills that slot from
// folder + "file".
void LoadSamplerBanks(QVString const& bankFile, QVString const& folder);

// The items of a sampler's bank list ("dropdown_sampler1" and the seven after it): a title, then
// the samples folder's bank (the samples "sampler.xml" names, with its settings) and its other
// sounds. Choosing one puts it on that sampler. Read again from the folder at each call.
std::vector<QVString> samplerBankItems();
// Fills the eight bank lists again (after a recording added a sound to the folder).
void refreshSamplerBankLists();

extern TQVActionHandlerEntry const kSamplerHandlers[];
extern int const kSamplerHandlerCount;
