/*
 * Decides by a fixed allow-list whether a skin script may write a setting, so a key added to the
 * vocabulary stays refused until it is listed here.
 */
#include "main_dj/QVSkinScriptSettings.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr std::string_view kSkinSettings[] = {
    // Display.
    "ShowHints", "RemainingTime", "UserInterface", "UserInterfaceFontAdjust", "UserInterfaceDisplayModeCurrentList",
    "UserInterfaceDisplayModeSideList", "BrowserExpandedUserLists", "BrowserExpandediTunes",
    "BrowserExpandedFavorites", "BrowserExpandedExplorer", "BrowserExpandedPulselocker", "SearchInMiddleOfWords",
    "VideoEnabled", "VideoFullScreen",
    // Mixing.
    "PitchRange", "CutoffFilter", "KeyStepperSemitone", "CrossfaderCurve", "SamplerMode", "AutoMixOn",
    "AutoMixFadeTime", "AutoMixLimitTrack", "Random", "KeyLockA", "KeyLockB", "KeyLockC", "KeyLockD", "Limiter",
    "DisableCrossfaderAndVolumes", "ResetDeckAfterLoad", "ResetPitchAfterAutoMix", "BeatMatchingWhenAutoMix",
    "UseSlowPitchReset", "RememberSongEq", "UseAutoGain", "UseAutoCueing", "UseSoftAutoCueDetection",
    "UseSlipModeForLoops", "HighQualityTimeStretch",
};

}  // namespace

bool skinScriptMayChangeSetting(std::string_view key) {
  // Compares whole names, case included: "PitchRange" is accepted, while "pitchrange", "Pitch" and
  // "AudioDevice" are refused. The linear search needs no sorted order, so entries can stay
  // grouped by topic.
  return std::find(std::begin(kSkinSettings), std::end(kSkinSettings), key) != std::end(kSkinSettings);
}
