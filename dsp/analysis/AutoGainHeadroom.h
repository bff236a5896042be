// How a track's stored auto gain becomes the channel gain its deck's gain knob is set to, and
// the headroom rule that keeps it from clipping. The loudness gain alone is not bounded: a
// quiet track with loud transients would be lifted past full scale on the master and the
// recording. So the gain stored with a track is the loudness gain, lowered where needed so
// that the channel gain set from it never lifts the track's analysed peak over full scale: the
// peak is folded into the stored value, and the database file keeps its one gain attribute. A
// gain the user turns the knob to is kept in the same attribute, as it is.
#pragma once

// With "UseAutoGain" on, a loaded track sets its deck's gain knob to its stored gain +
// kAutoGainOffsetDb + kAutoGainLevel.
inline constexpr float kAutoGainOffsetDb = 7.5f;
inline constexpr int kAutoGainLevel = 1;  // cfg_perceptual_auto_gain_level
inline constexpr float kAutoGainAppliedOverStoredDb = kAutoGainOffsetDb + float(kAutoGainLevel);

// The channel gain (dB) a track's stored gain sets on its deck, and the stored gain a channel
// gain keeps: the user's gain is kept in the same field, so the two must be each other's
// inverse, or every load would move the gain on by their difference.
inline float appliedGainForStoredDb(float storedDb) { return storedDb + kAutoGainAppliedOverStoredDb; }
inline float storedGainForAppliedDb(float appliedDb) { return appliedDb - kAutoGainAppliedOverStoredDb; }

// The gain to store for a track whose loudness asks for `loudnessGainDb` and whose largest
// sample is `peak` (full scale 1): the loudness gain, or less where the applied gain would
// lift the peak over full scale. A silent track (peak 0) keeps its loudness gain.
float headroomLimitedAutoGain(float loudnessGainDb, float peak);
