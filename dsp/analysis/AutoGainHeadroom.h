// How a track's stored auto gain becomes the gain its deck applies, and the headroom rule
// that keeps it from clipping. Loudness normalisation alone lifts a quiet track by up to
// +14 dB; a quiet track with loud transients would then sit at full scale on the master and
// the recording. So the gain stored with a track is the loudness gain, lowered where needed so
// that the applied gain never lifts the track's analysed peak over full scale: the peak is
// folded into the stored value, and the database file keeps its one gain attribute.
#pragma once

// The deck applies stored gain + kAutoGainOffsetDb + kAutoGainLevel.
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
