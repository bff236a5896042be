/*
 * Spells out the settings as constant data: one table of rows, and three lists of names that fix
 * an order for defaults, dialog controls and routing. Small constexpr builders fill the rows, so
 * the parts a row leaves unsaid are decided in one place. The lists hold bare names, and
 * findPreferenceKey leads from a name back to its row. The compiler does not check that a listed
 * name has a row, so a new setting means changing the table, the fitting lists and the counts in
 * the header together.
 */
#include "gui/QVPreferenceVocabulary.h"

#include <cstring>

namespace {

// The short names only keep the rows below readable. The first two are the type a value is stored
// under; the k names pick the control, and with it the way the dialog turns the control's state
// into a value.
constexpr QVPreferenceType I = QVPreferenceInt;
constexpr QVPreferenceType T = QVPreferenceText;
constexpr PreferenceGuiType kCheck = kPreferenceCheckBox;
constexpr PreferenceGuiType kSlide = kPreferenceSlider;
// Both list kinds sit on a combo box. This one stores the zero-based row, so a default of 1 means
// the second entry; kByText stores the entry's text and finds the row again by searching for it,
// so it does not depend on the order of the entries.
constexpr PreferenceGuiType kIndex = kPreferenceListIndex;
constexpr PreferenceGuiType kByText = kPreferenceListText;
constexpr PreferenceGuiType kField = kPreferenceTextField;

// The second argument is the default and the third the control's window id: number("PitchRange",
// 3, 10061, kSlide) defaults to 3 and is shown by slider 10061. Without an id the row has no
// control and its kind means nothing, as for number("VideoX", 16), which still carries kCheck.
constexpr TQVPreferenceKey number(char const* name, int value, int id = 0, PreferenceGuiType kind = kCheck) {
  return {name, I, true, value, nullptr, id, kind, false};
}
// A null value still counts as having a default: hasDefault stays true, and the null textDefault
// marks one that is worked out at start-up, as for AudioDevice. Code that writes defaults must
// therefore test the pointer before using it as text.
constexpr TQVPreferenceKey words(char const* name, char const* value, int id, PreferenceGuiType kind) {
  return {name, T, true, 0, value, id, kind, false};
}
// For a setting that stays absent from the store until something sets it. The 0 and null here are
// fillers, not defaults, so hasDefault has to be read first. Such a key must stay out of
// kPreferenceDefaultOrder.
constexpr TQVPreferenceKey noDefault(char const* name, QVPreferenceType type, int id, PreferenceGuiType kind) {
  return {name, type, false, 0, nullptr, id, kind, false};
}

// A key a skin's script may change.
constexpr TQVPreferenceKey skins(TQVPreferenceKey key) {
  // The key came in by value, so this marks a copy, which then becomes the table row. The builders
  // pass false, so a row is closed to skin scripts unless it is wrapped in skins(); leaving the
  // wrapper out is the cautious choice for a new key.
  key.skinsMaySet = true;
  return key;
}

}  // namespace

// The number of rows must equal kPreferenceKeyCount. One row too many does not compile, but one
// too few does: the last entry is then zero-filled, and its null name would reach strcmp in
// findPreferenceKey. Names must be unique, since the search stops at the first match. The
// initialisers are constant expressions, so the table is ready before any start-up code runs.
TQVPreferenceKey const kPreferenceKeys[kPreferenceKeyCount] = {
    // General switches.
    skins(number("ShowHints", 1, 10038)), skins(number("ResetDeckAfterLoad", 1, 10039)),
    skins(number("ResetPitchAfterAutoMix", 0, 10040)),
    skins(number("BeatMatchingWhenAutoMix", 0, 10041)), skins(number("UseSlowPitchReset", 1, 10042)),
    number("RememberHistory", 1, 10043), skins(number("RememberSongEq", 1, 10044)),
    skins(number("UseAutoGain", 1, 10045)),
    skins(number("UseAutoCueing", 1, 10046)), skins(number("UseSoftAutoCueDetection", 1, 10047)),
    skins(number("UseSlipModeForLoops", 0, 10048)), number("UseOldBpmDetection", 1, 10049),
    skins(number("HighQualityTimeStretch", 0, 10050)), skins(number("SearchInMiddleOfWords", 0, 10051)),
    number("DetectMusicalKey", 1, 10052), number("DisablePulselocker", 0, 10053),
    // General choices.
    skins(number("AutoMixFadeTime", 60, 10055, kSlide)), skins(number("AutoMixLimitTrack", 0, 10058, kSlide)),
    skins(number("PitchRange", 3, 10061, kSlide)), skins(number("CutoffFilter", 2, 10064, kSlide)),
    skins(number("KeyStepperSemitone", 1, 10067, kSlide)), skins(number("CrossfaderCurve", 50, 10070, kSlide)),
    skins(number("SamplerMode", 0, 10073, kSlide)), skins(words("UserInterface", nullptr, 10037, kByText)),
    // Audio device and routing.
    words("AudioDevice", nullptr, 10002, kByText), words("AudioDevice2", nullptr, 10032, kByText),
    number("ALatency", default_audio_device_latency, 10004, kSlide),
    skins(number("DisableCrossfaderAndVolumes", 0, 10029)),
    number("RoutingOutDeckA", 1, 10008, kIndex), number("RoutingOutDeckB", 1, 10010, kIndex),
    number("RoutingOutDeckC", 1, 10012, kIndex), number("RoutingOutDeckD", 1, 10014, kIndex),
    number("RoutingOutSamplerMic", 1, 10016, kIndex), number("RoutingOutHeadphones", 0, 10018, kIndex),
    number("RoutingOutZone2", 1), number("RoutingOutZone3", 1), number("RoutingOutZone4", 1),
    number("RoutingOutZone5", 1), number("RoutingInDeckA", 0, 10020, kIndex),
    number("RoutingInDeckB", 0, 10022, kIndex), number("RoutingInDeckC", 0, 10024, kIndex),
    number("RoutingInDeckD", 0, 10026, kIndex), number("RoutingInMicrophone", 0, 10028, kIndex),
    number("ControllersConfigAudio", 1, 10128), number("TimecodeType", 0, 10130, kIndex),
    // Video.
    skins(number("VideoEnabled", 1, 10167)), skins(number("VideoFullScreen", 0)), number("VideoX", 16),
    number("VideoY", 100),
    number("VideoW", 400), number("VideoH", 295), noDefault("LinkVideoEnabled", I, 10168, kCheck),
    noDefault("LinkVideoRandom", I, 10169, kCheck), noDefault("LinkVideoFolder", T, 10170, kField),
    noDefault("KSRBackgroundEnabled", I, 10172, kCheck), noDefault("KSRBackgroundFile", T, 10173, kField),
    // Broadcast. No built-in password and no outside address.
    number("BroadcastType", 0, 10152, kIndex), words("BroadcastHost", "localhost", 10154, kField),
    words("BroadcastPort", "8000", 10155, kField), words("BroadcastUser", "source", 10156, kField),
    words("BroadcastPass", "", 10157, kField), words("BroadcastMount", "/stream1", 10158, kField),
    number("BroadcastEncFormat", 0, 10159, kIndex), number("BroadcastEncBitrate", 2, 10160, kIndex),
    number("BroadcastEncChannels", 1, 10161, kIndex), words("BroadcastStreamName", "stream1", 10162, kField),
    words("BroadcastStreamDesc", "Live DJ mixing stream", 10163, kField),
    words("BroadcastStreamWeb", "", 10164, kField), words("BroadcastStreamGenre", "Live", 10165, kField),
    number("BroadcastUpdateMetadata", 1, 10166),
    // Main-window state.
    skins(number("AutoMixOn", 0)), skins(number("Random", 0)), skins(number("RemainingTime", 0)),
    skins(number("KeyLockA", 1)),
    skins(number("KeyLockB", 1)), skins(number("KeyLockC", 1)), skins(number("KeyLockD", 1)),
    skins(number("Limiter", 0)),
    skins(number("UserInterfaceFontAdjust", 0)), skins(number("UserInterfaceDisplayModeCurrentList", 0)),
    skins(number("UserInterfaceDisplayModeSideList", 0)), skins(number("BrowserExpandedUserLists", 1)),
    skins(number("BrowserExpandediTunes", 1)), skins(number("BrowserExpandedFavorites", 1)),
    skins(number("BrowserExpandedExplorer", 1)),
    skins(noDefault("BrowserExpandedPulselocker", I, 0, kCheck)),
    // The list the main view showed at the last close (the browser's words for it); a file
    // from before it was kept gets the library.
    words("ShownList", "library", 0, kField),
};

// Holds the keys whose row has hasDefault set: 87 rows less the 6 built with noDefault gives 81.
// The order differs from the table's, so a position here is no index into kPreferenceKeys. A list
// shorter than its count compiles and ends in null pointers.
char const* const kPreferenceDefaultOrder[kPreferenceDefaultCount] = {
    "HighQualityTimeStretch", "ResetDeckAfterLoad", "ResetPitchAfterAutoMix", "ShowHints", "UseSlowPitchReset",
    "UseAutoGain", "DetectMusicalKey", "RememberHistory", "RememberSongEq", "SearchInMiddleOfWords",
    "UseAutoCueing", "UseSoftAutoCueDetection", "UseSlipModeForLoops", "BeatMatchingWhenAutoMix",
    "UseOldBpmDetection", "DisablePulselocker", "AutoMixFadeTime", "AutoMixLimitTrack", "PitchRange",
    "CutoffFilter", "KeyStepperSemitone", "CrossfaderCurve", "SamplerMode", "UserInterface", "ALatency",
    "DisableCrossfaderAndVolumes", "AudioDevice", "AudioDevice2", "RoutingOutDeckA", "RoutingOutDeckB",
    "RoutingOutDeckC", "RoutingOutDeckD", "RoutingOutSamplerMic", "RoutingOutHeadphones", "RoutingOutZone2",
    "RoutingOutZone3", "RoutingOutZone4", "RoutingOutZone5", "RoutingInDeckA", "RoutingInDeckB",
    "RoutingInDeckC", "RoutingInDeckD", "RoutingInMicrophone", "ControllersConfigAudio", "TimecodeType",
    "BroadcastType", "BroadcastHost", "BroadcastPort", "BroadcastUser", "BroadcastPass", "BroadcastMount",
    "BroadcastEncFormat", "BroadcastEncBitrate", "BroadcastEncChannels", "BroadcastStreamName",
    "BroadcastStreamDesc", "BroadcastStreamWeb", "BroadcastStreamGenre", "BroadcastUpdateMetadata",
    "RemainingTime", "Random", "KeyLockA", "KeyLockB", "KeyLockC", "KeyLockD", "UserInterfaceFontAdjust",
    "UserInterfaceDisplayModeCurrentList", "UserInterfaceDisplayModeSideList", "BrowserExpandedUserLists",
    "BrowserExpandediTunes", "BrowserExpandedFavorites", "BrowserExpandedExplorer", "VideoEnabled",
    "VideoFullScreen", "VideoX", "VideoY", "VideoW", "VideoH", "AutoMixOn", "Limiter", "ShownList",
};

// Holds the keys whose row has a window id: 87 rows less the 26 without one gives 61. Having a
// default plays no part, so LinkVideoEnabled and four other keys without a default are bound here
// as well. A key given a control in the table also needs its name here and a higher
// kPreferenceBindingCount.
char const* const kPreferenceBindingOrder[kPreferenceBindingCount] = {
    "HighQualityTimeStretch", "ResetDeckAfterLoad", "BeatMatchingWhenAutoMix", "ResetPitchAfterAutoMix",
    "ShowHints", "UseSlowPitchReset", "UseAutoGain", "UseAutoCueing", "UseSoftAutoCueDetection",
    "UseSlipModeForLoops", "DetectMusicalKey", "RememberHistory", "RememberSongEq", "SearchInMiddleOfWords",
    "UseOldBpmDetection", "DisablePulselocker", "AutoMixFadeTime", "AutoMixLimitTrack", "PitchRange",
    "CutoffFilter", "KeyStepperSemitone", "CrossfaderCurve", "SamplerMode", "UserInterface",
    "DisableCrossfaderAndVolumes", "AudioDevice", "AudioDevice2", "RoutingOutDeckA", "RoutingOutDeckB",
    "RoutingOutDeckC", "RoutingOutDeckD", "RoutingOutSamplerMic", "RoutingOutHeadphones", "RoutingInDeckA",
    "RoutingInDeckB", "RoutingInDeckC", "RoutingInDeckD", "RoutingInMicrophone", "ALatency", "VideoEnabled",
    "LinkVideoEnabled", "LinkVideoRandom", "KSRBackgroundEnabled", "LinkVideoFolder", "KSRBackgroundFile",
    "ControllersConfigAudio", "TimecodeType", "BroadcastType", "BroadcastHost", "BroadcastPort", "BroadcastUser",
    "BroadcastPass", "BroadcastMount", "BroadcastEncFormat", "BroadcastEncBitrate", "BroadcastEncChannels",
    "BroadcastStreamName", "BroadcastStreamDesc", "BroadcastStreamWeb", "BroadcastStreamGenre",
    "BroadcastUpdateMetadata",
};

// Outputs come first, then inputs. RoutingOutZone2 to RoutingOutZone5 belong here although they
// have no dialog control, so this list cannot be derived from the binding order.
char const* const kRoutingKeys[kRoutingKeyCount] = {
    "RoutingOutDeckA", "RoutingOutDeckB", "RoutingOutDeckC", "RoutingOutDeckD", "RoutingOutSamplerMic",
    "RoutingOutHeadphones", "RoutingOutZone2", "RoutingOutZone3", "RoutingOutZone4", "RoutingOutZone5",
    "RoutingInDeckA", "RoutingInDeckB", "RoutingInDeckC", "RoutingInDeckD", "RoutingInMicrophone",
};

// Returns a pointer into the constant table, which stays valid for the whole run and must not be
// freed. Null means the name is not in the vocabulary, so callers have to test the result.
TQVPreferenceKey const* findPreferenceKey(char const* name) {
  if (name == nullptr) return nullptr;
  // A plain walk over the rows, comparing bytes: "pitchrange" does not find "PitchRange".
  for (TQVPreferenceKey const& key : kPreferenceKeys)
    if (std::strcmp(key.name, name) == 0) return &key;
  return nullptr;
}
