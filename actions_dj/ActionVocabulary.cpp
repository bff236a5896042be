/*
 * Holds the fixed vocabulary that maps names to small integers: actions, control types, windows,
 * texts and the attributes that may be resized. A name goes in through one of the lookup functions
 * and comes out as an index. For an action, that index then serves as the key for its name, type,
 * subtype and scope, and for its slot in a set of nodes split by deck. Action names are found by
 * binary search over a sorted list of row numbers, while the shorter tables are scanned from the
 * front. The tables are constant data, so the functions share no changing state and may be called
 * in any order.
 */
#include "actions_dj/ActionVocabulary.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

// Type tag indexes, named so that each row of the action table reads as its kind of control.
enum ControlTagIndex : int {
  // These numbers are positions in CACTIONTYPES_TAGNAMES, and nothing in the code checks that the
  // two agree, so a new kind has to go at the same place in both. For example kWheel is 16, and
  // "wheel" is the seventeenth string there. Some kinds, such as kBacksolid, kSeqpos and kGrid,
  // have no row in the action table, yet they must keep their numbers because
  // GetActionTypeTagIndex can still return them for a tag.
  kNone = 0,
  kButton = 1,
  kSlider = 2,
  kTextarea = 3,
  kImage = 4,
  kBacksolid = 5,
  kDropzone = 6,
  kDropdownlist = 7,
  kBrowser = 8,
  kList = 9,
  kEditarea = 10,
  kVumeter = 11,
  kSounddisplay = 12,
  kXypad = 13,
  kRoundedProgress = 14,
  kPlaylive = 15,
  kWheel = 16,
  kBeatpos = 17,
  kBeatdiff = 18,
  kVideo = 19,
  kFlow = 20,
  kSeqpos = 21,
  kCfcurve = 22,
  kWaveform = 23,
  kGrid = 24,
  kGroup = 25,
  kUnknown = 26,
};
// These two values fill the last column of the action table. GetActionNodeSlot tests that column
// as a plain condition, so the per-deck value has to stay zero and the global one non-zero.
// Swapping them would give global actions two slots and leave deck actions sharing one.
constexpr int kGlobal = 1;
constexpr int kPerDeck = 0;

// This guards each getter that takes an action index, because the table is read with no other
// bounds check. The range is half open: with the 640 rows below, 0 and 639 pass while -1 and 640
// fail. Row 0, "action_none", counts as valid, so passing this test does not mean that a name was
// found.
bool validAction(int index) { return index >= 0 && index < kActionCount; }

// Index of the first non-null entry equal to name, or -1.
template <int N>
int findName(char const* const (&names)[N], char const* name) {
  // A null name has to leave here, since strcmp has undefined behaviour on a null pointer. It
  // gives the same -1 as a name that is not in the table, so a caller that wants to tell the two
  // apart must test for null itself, as GetWindowIndex does.
  if (!name) return -1;
  // N is deduced from the array passed by reference, so the bound follows the declared size of the
  // table and cannot drift from it. The cost is linear, which suits tables of at most a few
  // hundred names. The action table is not searched this way and has its own sorted index.
  for (int i = 0; i < N; ++i) {
    // The null test on the entry comes first because CTXTIDS_REALNAMES has null holes, and strcmp
    // must not see them. The same test covers trailing entries that are null when a table has
    // fewer strings than its declared count. The match is exact and depends on case, so "Button"
    // does not find "button". With equal names the lowest index wins.
    if (names[i] && std::strcmp(names[i], name) == 0) return i;
  }
  // The result for a miss has to be negative, because 0 is a real position in each table: "none",
  // "main", "_txt_none" and "width" all sit at 0. Callers either pass -1 on, turn it into 0 or
  // compare it with 0, so changing this value would affect all of them.
  return -1;
}

}  // namespace

// The position of a string is its type number, and it must follow ControlTagIndex one for one:
// "none" is 0, "slider" is 2, "unknown" is 26. Adding a string in the middle would shift the later
// tags while the action rows keep their old numbers, and a control would then be taken for another
// kind. More strings than kActionTypeTagCount fail to compile, but fewer leave null entries at the
// end, which findName skips.
char const* const CACTIONTYPES_TAGNAMES[kActionTypeTagCount] = {
    "none", "button", "slider", "textarea", "image", "backsolid", "dropzone", "dropdownlist",
    "browser", "list", "editarea", "vumeter", "sounddisplay", "xypad", "rounded_progress",
    "playlive", "wheel", "beatpos", "beatdiff", "video", "flow", "seqpos", "cfcurve", "waveform",
    "grid", "group", "unknown",
};

// The position is the window number that GetWindowIndex returns, so the order matters: "main" is
// 0, "dialog_confirm" is 1 and "dialog_message" is 2. The last string is an ordinary entry as far
// as the search goes, so looking up "_window_MAX" gives 3 and not a miss. Position 0 has a second
// role as the answer for a null name, which makes "main" the default window.
char const* const CQVGETWINDOWS[kWindowCount] = {"main", "dialog_confirm", "dialog_message", "_window_MAX"};

// Row 544 is a global label that no skin addresses; its name starts with '_' like the other
// markers so that it cannot clash with a control a skin names.
constexpr TQVActionRow CQVGETACTIONS[kActionCount] = {
    {"action_none", kNone, 0, kGlobal},  // 0
    {"minimize", kButton, 0, kGlobal},  // 1
    {"maximize", kButton, 0, kGlobal},  // 2
    {"close", kButton, 0, kGlobal},  // 3
    {"minimize2", kButton, 0, kGlobal},  // 4
    {"maximize2", kButton, 0, kGlobal},  // 5
    {"close2", kButton, 0, kGlobal},  // 6
    {"insert", kButton, 0, kGlobal},  // 7
    {"insert_all", kButton, 0, kGlobal},  // 8
    {"list_new", kButton, 0, kGlobal},  // 9
    {"list_delete", kButton, 0, kGlobal},  // 10
    {"list_edit", kButton, 0, kGlobal},  // 11
    {"list_import", kButton, 0, kGlobal},  // 12
    {"list_export", kButton, 0, kGlobal},  // 13
    {"list_sort", kButton, 0, kGlobal},  // 14
    {"recording", kButton, 0, kGlobal},  // 15
    {"add", kButton, 0, kGlobal},  // 16
    {"add_dir", kButton, 0, kGlobal},  // 17
    {"remove", kButton, 0, kGlobal},  // 18
    {"clear", kButton, 0, kGlobal},  // 19
    {"autodj_next", kButton, 0, kGlobal},  // 20
    {"autodj_to_left", kButton, 0, kGlobal},  // 21
    {"autodj_to_right", kButton, 0, kGlobal},  // 22
    {"ss_preview", kButton, 0, kGlobal},  // 23
    {"search_stop", kButton, 0, kGlobal},  // 24
    {"random", kButton, 0, kGlobal},  // 25
    {"shuffle", kButton, 0, kGlobal},  // 26
    {"autodj", kButton, 0, kGlobal},  // 27
    {"drag_up", kButton, 0, kGlobal},  // 28
    {"drag_down", kButton, 0, kGlobal},  // 29
    {"drag_top", kButton, 0, kGlobal},  // 30
    {"drag_bottom", kButton, 0, kGlobal},  // 31
    {"autodj_more", kButton, 0, kGlobal},  // 32
    {"autodj_less", kButton, 0, kGlobal},  // 33
    {"list_color_clear", kButton, 0, kGlobal},  // 34
    {"list_color_1", kButton, 0, kGlobal},  // 35
    {"list_color_2", kButton, 0, kGlobal},  // 36
    {"list_color_3", kButton, 0, kGlobal},  // 37
    {"list_color_4", kButton, 0, kGlobal},  // 38
    {"list_color_5", kButton, 0, kGlobal},  // 39
    {"list_color_6", kButton, 0, kGlobal},  // 40
    {"list_color_7", kButton, 0, kGlobal},  // 41
    {"list_filter_all", kButton, 0, kGlobal},  // 42
    {"list_filter_audio", kButton, 0, kGlobal},  // 43
    {"list_filter_video", kButton, 0, kGlobal},  // 44
    {"list_filter_karaoke", kButton, 0, kGlobal},  // 45
    {"list_tag_edit", kButton, 0, kGlobal},  // 46
    {"show_info_window", kButton, 0, kGlobal},  // 47
    {"show_hints", kButton, 0, kGlobal},  // 48
    {"lock_crossfaders", kButton, 0, kGlobal},  // 49
    {"lock_crossfaders_alt", kButton, 0, kGlobal},  // 50
    {"load_next_singer", kButton, 0, kGlobal},  // 51
    {"show_video_overlays", kButton, 0, kGlobal},  // 52
    {"learn", kButton, 0, kGlobal},  // 53
    {"fx_sel", kButton, 0, kPerDeck},  // 54
    {"playlist_sel", kButton, 0, kGlobal},  // 55
    {"fx_add", kButton, 0, kPerDeck},  // 56
    {"about", kButton, 0, kGlobal},  // 57
    {"about2", kButton, 0, kGlobal},  // 58
    {"cfg", kButton, 0, kGlobal},  // 59
    {"cfg2", kButton, 0, kGlobal},  // 60
    {"deck_sync", kButton, 0, kPerDeck},  // 61
    {"deck_sync2", kButton, 0, kPerDeck},  // 62
    {"deck_match", kButton, 0, kPerDeck},  // 63
    {"deck_sync_to_a", kButton, 0, kPerDeck},  // 64
    {"deck_sync_to_b", kButton, 0, kPerDeck},  // 65
    {"deck_monitor", kButton, 0, kPerDeck},  // 66
    {"deck_boost", kButton, 0, kPerDeck},  // 67
    {"deck_mute", kButton, 0, kPerDeck},  // 68
    {"limiter", kButton, 0, kGlobal},  // 69
    {"enable_video", kButton, 0, kGlobal},  // 70
    {"enable_karaoke", kButton, 0, kGlobal},  // 71
    {"reload_skin", kButton, 0, kGlobal},  // 72
    {"reload_midi", kButton, 0, kGlobal},  // 73
    {"phones_split", kButton, 0, kGlobal},  // 74
    {"talkover", kButton, 0, kGlobal},  // 75
    {"onair", kButton, 0, kGlobal},  // 76
    {"sync_lock", kButton, 0, kGlobal},  // 77
    {"fx_master_add", kButton, 0, kGlobal},  // 78
    {"fx_master_sel", kButton, 0, kGlobal},  // 79
    {"fx_samples_sel", kButton, 0, kGlobal},  // 80
    {"deck_in_master", kButton, 0, kPerDeck},  // 81
    {"deck_edit_bpm", kButton, 0, kPerDeck},  // 82
    {"deck_back_to_top", kButton, 0, kPerDeck},  // 83
    {"deck_setcue", kButton, 0, kPerDeck},  // 84
    {"deck_cue", kButton, 0, kPerDeck},  // 85
    {"deck_play_pause", kButton, 0, kPerDeck},  // 86
    {"deck_cue_play", kButton, 0, kPerDeck},  // 87
    {"deck_bend_down", kButton, 0, kPerDeck},  // 88
    {"deck_bend_up", kButton, 0, kPerDeck},  // 89
    {"deck_unload", kButton, 0, kPerDeck},  // 90
    {"deck_rev", kButton, 0, kPerDeck},  // 91
    {"deck_fwd", kButton, 0, kPerDeck},  // 92
    {"deck_reset_pitch", kButton, 0, kPerDeck},  // 93
    {"deck_load", kButton, 0, kPerDeck},  // 94
    {"deck_loop_in_end", kButton, 0, kPerDeck},  // 95
    {"deck_loop_out", kButton, 0, kPerDeck},  // 96
    {"deck_loop_reloop", kButton, 0, kPerDeck},  // 97
    {"deck_loop_out_or_reloop", kButton, 0, kPerDeck},  // 98
    {"deck_loop_prev", kButton, 0, kPerDeck},  // 99
    {"deck_loop_next", kButton, 0, kPerDeck},  // 100
    {"deck_loop_less", kButton, 0, kPerDeck},  // 101
    {"deck_loop_more", kButton, 0, kPerDeck},  // 102
    {"deck_loop_sixteenth", kButton, 0, kPerDeck},  // 103
    {"deck_loop_eighth", kButton, 0, kPerDeck},  // 104
    {"deck_loop_quarter", kButton, 0, kPerDeck},  // 105
    {"deck_loop_half", kButton, 0, kPerDeck},  // 106
    {"deck_loop_1", kButton, 0, kPerDeck},  // 107
    {"deck_loop_2", kButton, 0, kPerDeck},  // 108
    {"deck_loop_4", kButton, 0, kPerDeck},  // 109
    {"deck_loop_8", kButton, 0, kPerDeck},  // 110
    {"deck_loop_16", kButton, 0, kPerDeck},  // 111
    {"deck_loop_32", kButton, 0, kPerDeck},  // 112
    {"deck_loop1", kButton, 0, kPerDeck},  // 113
    {"deck_loop2", kButton, 0, kPerDeck},  // 114
    {"deck_loop3", kButton, 0, kPerDeck},  // 115
    {"deck_loop4", kButton, 0, kPerDeck},  // 116
    {"deck_loop5", kButton, 0, kPerDeck},  // 117
    {"deck_loop1_clear", kButton, 0, kPerDeck},  // 118
    {"deck_loop2_clear", kButton, 0, kPerDeck},  // 119
    {"deck_loop3_clear", kButton, 0, kPerDeck},  // 120
    {"deck_loop4_clear", kButton, 0, kPerDeck},  // 121
    {"deck_loop5_clear", kButton, 0, kPerDeck},  // 122
    {"deck_loop_mode", kButton, 0, kPerDeck},  // 123
    {"deck_slow_bpm", kButton, 0, kPerDeck},  // 124
    {"deck_loop_song", kButton, 0, kPerDeck},  // 125
    {"deck_reverse", kButton, 0, kPerDeck},  // 126
    {"deck_brake", kButton, 0, kPerDeck},  // 127
    {"deck_kill_low", kButton, 0, kPerDeck},  // 128
    {"deck_kill_mid", kButton, 0, kPerDeck},  // 129
    {"deck_kill_high", kButton, 0, kPerDeck},  // 130
    {"deck_search_left", kButton, 0, kPerDeck},  // 131
    {"deck_search_right", kButton, 0, kPerDeck},  // 132
    {"deck_scratch", kButton, 0, kPerDeck},  // 133
    {"deck_skip_beat_prev", kButton, 0, kPerDeck},  // 134
    {"deck_skip_beat", kButton, 0, kPerDeck},  // 135
    {"deck_skip_bar_prev", kButton, 0, kPerDeck},  // 136
    {"deck_skip_bar", kButton, 0, kPerDeck},  // 137
    {"deck_key_lock", kButton, 0, kPerDeck},  // 138
    {"deck_analogin", kButton, 0, kPerDeck},  // 139
    {"deck_timecodein", kButton, 0, kPerDeck},  // 140
    {"deck_timecode_relative", kButton, 0, kPerDeck},  // 141
    {"deck_cuepos_1", kButton, 0, kPerDeck},  // 142
    {"deck_cuepos_2", kButton, 0, kPerDeck},  // 143
    {"deck_cuepos_3", kButton, 0, kPerDeck},  // 144
    {"deck_cuepos_4", kButton, 0, kPerDeck},  // 145
    {"deck_cuepos_5", kButton, 0, kPerDeck},  // 146
    {"deck_cuepos_6", kButton, 0, kPerDeck},  // 147
    {"deck_cuepos_7", kButton, 0, kPerDeck},  // 148
    {"deck_cuepos_8", kButton, 0, kPerDeck},  // 149
    {"deck_cuepos_9", kButton, 0, kPerDeck},  // 150
    {"deck_cuepos_10", kButton, 0, kPerDeck},  // 151
    {"deck_cue_in", kButton, 0, kPerDeck},  // 152
    {"deck_cue_out", kButton, 0, kPerDeck},  // 153
    {"deck_clearcuepos_1", kButton, 0, kPerDeck},  // 154
    {"deck_clearcuepos_2", kButton, 0, kPerDeck},  // 155
    {"deck_clearcuepos_3", kButton, 0, kPerDeck},  // 156
    {"deck_clearcuepos_4", kButton, 0, kPerDeck},  // 157
    {"deck_clearcuepos_5", kButton, 0, kPerDeck},  // 158
    {"deck_clearcuepos_6", kButton, 0, kPerDeck},  // 159
    {"deck_clearcuepos_7", kButton, 0, kPerDeck},  // 160
    {"deck_clearcuepos_8", kButton, 0, kPerDeck},  // 161
    {"deck_clearcuepos_9", kButton, 0, kPerDeck},  // 162
    {"deck_clearcuepos_10", kButton, 0, kPerDeck},  // 163
    {"deck_clearcuein", kButton, 0, kPerDeck},  // 164
    {"deck_clearcueout", kButton, 0, kPerDeck},  // 165
    {"deck_cuepos_clear", kButton, 0, kPerDeck},  // 166
    {"deck_sd_zoom_less", kButton, 0, kPerDeck},  // 167
    {"deck_sd_zoom_more", kButton, 0, kPerDeck},  // 168
    {"sampler1_play", kButton, 0, kGlobal},  // 169
    {"sampler2_play", kButton, 0, kGlobal},  // 170
    {"sampler3_play", kButton, 0, kGlobal},  // 171
    {"sampler4_play", kButton, 0, kGlobal},  // 172
    {"sampler5_play", kButton, 0, kGlobal},  // 173
    {"sampler6_play", kButton, 0, kGlobal},  // 174
    {"sampler7_play", kButton, 0, kGlobal},  // 175
    {"sampler8_play", kButton, 0, kGlobal},  // 176
    {"sampler1_instant", kButton, 0, kGlobal},  // 177
    {"sampler2_instant", kButton, 0, kGlobal},  // 178
    {"sampler3_instant", kButton, 0, kGlobal},  // 179
    {"sampler4_instant", kButton, 0, kGlobal},  // 180
    {"sampler5_instant", kButton, 0, kGlobal},  // 181
    {"sampler6_instant", kButton, 0, kGlobal},  // 182
    {"sampler7_instant", kButton, 0, kGlobal},  // 183
    {"sampler8_instant", kButton, 0, kGlobal},  // 184
    {"sampler1_stop", kButton, 0, kGlobal},  // 185
    {"sampler2_stop", kButton, 0, kGlobal},  // 186
    {"sampler3_stop", kButton, 0, kGlobal},  // 187
    {"sampler4_stop", kButton, 0, kGlobal},  // 188
    {"sampler5_stop", kButton, 0, kGlobal},  // 189
    {"sampler6_stop", kButton, 0, kGlobal},  // 190
    {"sampler7_stop", kButton, 0, kGlobal},  // 191
    {"sampler8_stop", kButton, 0, kGlobal},  // 192
    {"sampler1_loop", kButton, 0, kGlobal},  // 193
    {"sampler2_loop", kButton, 0, kGlobal},  // 194
    {"sampler3_loop", kButton, 0, kGlobal},  // 195
    {"sampler4_loop", kButton, 0, kGlobal},  // 196
    {"sampler5_loop", kButton, 0, kGlobal},  // 197
    {"sampler6_loop", kButton, 0, kGlobal},  // 198
    {"sampler7_loop", kButton, 0, kGlobal},  // 199
    {"sampler8_loop", kButton, 0, kGlobal},  // 200
    {"sampler1_load", kButton, 0, kGlobal},  // 201
    {"sampler2_load", kButton, 0, kGlobal},  // 202
    {"sampler3_load", kButton, 0, kGlobal},  // 203
    {"sampler4_load", kButton, 0, kGlobal},  // 204
    {"sampler5_load", kButton, 0, kGlobal},  // 205
    {"sampler6_load", kButton, 0, kGlobal},  // 206
    {"sampler7_load", kButton, 0, kGlobal},  // 207
    {"sampler8_load", kButton, 0, kGlobal},  // 208
    {"sampler1_rec", kButton, 0, kGlobal},  // 209
    {"sampler2_rec", kButton, 0, kGlobal},  // 210
    {"sampler3_rec", kButton, 0, kGlobal},  // 211
    {"sampler4_rec", kButton, 0, kGlobal},  // 212
    {"sampler5_rec", kButton, 0, kGlobal},  // 213
    {"sampler6_rec", kButton, 0, kGlobal},  // 214
    {"sampler7_rec", kButton, 0, kGlobal},  // 215
    {"sampler8_rec", kButton, 0, kGlobal},  // 216
    {"sampler1_sync", kButton, 0, kGlobal},  // 217
    {"sampler2_sync", kButton, 0, kGlobal},  // 218
    {"sampler3_sync", kButton, 0, kGlobal},  // 219
    {"sampler4_sync", kButton, 0, kGlobal},  // 220
    {"sampler5_sync", kButton, 0, kGlobal},  // 221
    {"sampler6_sync", kButton, 0, kGlobal},  // 222
    {"sampler7_sync", kButton, 0, kGlobal},  // 223
    {"sampler8_sync", kButton, 0, kGlobal},  // 224
    {"sampler1_monitor", kButton, 0, kGlobal},  // 225
    {"sampler2_monitor", kButton, 0, kGlobal},  // 226
    {"sampler3_monitor", kButton, 0, kGlobal},  // 227
    {"sampler4_monitor", kButton, 0, kGlobal},  // 228
    {"sampler5_monitor", kButton, 0, kGlobal},  // 229
    {"sampler6_monitor", kButton, 0, kGlobal},  // 230
    {"sampler7_monitor", kButton, 0, kGlobal},  // 231
    {"sampler8_monitor", kButton, 0, kGlobal},  // 232
    {"sampler_magic_loop", kButton, 0, kPerDeck},  // 233
    {"fx_mic_sel", kButton, 0, kGlobal},  // 234
    {"fx_mic_add", kButton, 0, kGlobal},  // 235
    {"mic_kill_low", kButton, 0, kGlobal},  // 236
    {"mic_kill_mid", kButton, 0, kGlobal},  // 237
    {"mic_kill_high", kButton, 0, kGlobal},  // 238
    {"deck_key_up", kButton, 0, kPerDeck},  // 239
    {"deck_key_down", kButton, 0, kPerDeck},  // 240
    {"deck_fx_pan", kButton, 0, kPerDeck},  // 241
    {"deck_fx_flanger", kButton, 0, kPerDeck},  // 242
    {"deck_fx_phaser", kButton, 0, kPerDeck},  // 243
    {"deck_fx_reverb", kButton, 0, kPerDeck},  // 244
    {"deck_fx_echo", kButton, 0, kPerDeck},  // 245
    {"deck_fx_delay", kButton, 0, kPerDeck},  // 246
    {"deck_fx_beatwaw", kButton, 0, kPerDeck},  // 247
    {"deck_fx_cutofflp", kButton, 0, kPerDeck},  // 248
    {"deck_fx_cutoffhp", kButton, 0, kPerDeck},  // 249
    {"deck_fx_bitcrusher", kButton, 0, kPerDeck},  // 250
    {"deck_fx_tremolo", kButton, 0, kPerDeck},  // 251
    {"deck_audio_fx_x_prev", kButton, 0, kPerDeck},  // 252
    {"deck_audio_fx_x_next", kButton, 0, kPerDeck},  // 253
    {"deck_audio_fx_y_prev", kButton, 0, kPerDeck},  // 254
    {"deck_audio_fx_y_next", kButton, 0, kPerDeck},  // 255
    {"deck_fx1_prev", kButton, 0, kPerDeck},  // 256
    {"deck_fx1_next", kButton, 0, kPerDeck},  // 257
    {"deck_fx1_toggle", kButton, 0, kPerDeck},  // 258
    {"deck_fx2_prev", kButton, 0, kPerDeck},  // 259
    {"deck_fx2_next", kButton, 0, kPerDeck},  // 260
    {"deck_fx2_toggle", kButton, 0, kPerDeck},  // 261
    {"deck_edit_bpm_tapbeat", kButton, 0, kPerDeck},  // 262
    {"deck_edit_bpm_downbeat", kButton, 0, kPerDeck},  // 263
    {"deck_edit_bpm_half", kButton, 0, kPerDeck},  // 264
    {"deck_edit_bpm_less", kButton, 0, kPerDeck},  // 265
    {"deck_edit_bpm_more", kButton, 0, kPerDeck},  // 266
    {"deck_edit_bpm_double", kButton, 0, kPerDeck},  // 267
    {"deck_edit_bpm_movel", kButton, 0, kPerDeck},  // 268
    {"deck_edit_bpm_mover", kButton, 0, kPerDeck},  // 269
    {"deck_edit_bpm_remove_grid", kButton, 0, kPerDeck},  // 270
    {"deck_edit_bpm_add_grid", kButton, 0, kPerDeck},  // 271
    {"special_dialog_ok", kButton, 0, kGlobal},  // 272
    {"special_dialog_cancel", kButton, 0, kGlobal},  // 273
    {"special_dialog_message", kTextarea, 0, kGlobal},  // 274
    {"special_dialog_input", kEditarea, 0, kGlobal},  // 275
    {"deck_playlive", kPlaylive, 0, kPerDeck},  // 276
    {"flow", kFlow, 0, kGlobal},  // 277
    {"deck_wheel", kWheel, 0, kPerDeck},  // 278
    {"deck_video", kVideo, 0, kPerDeck},  // 279
    {"video_preview", kVideo, 0, kGlobal},  // 280
    {"deck_beatpos", kBeatpos, 0, kPerDeck},  // 281
    {"deck_beatdiff", kBeatdiff, 0, kPerDeck},  // 282
    {"beatdiff", kBeatdiff, 0, kGlobal},  // 283
    {"deck_waveform", kWaveform, 0, kPerDeck},  // 284
    {"preview", kSlider, 0, kGlobal},  // 285
    {"master_volume", kSlider, 0, kGlobal},  // 286
    {"monitor_volume", kSlider, 0, kGlobal},  // 287
    {"microphone_volume", kSlider, 0, kGlobal},  // 288
    {"master_gain", kSlider, 0, kGlobal},  // 289
    {"monitor_gain", kSlider, 0, kGlobal},  // 290
    {"monitor_gain2", kSlider, 0, kGlobal},  // 291
    {"master_balance", kSlider, 0, kGlobal},  // 292
    {"cf_curve", kSlider, 0, kGlobal},  // 293
    {"crossfader", kSlider, 0, kGlobal},  // 294
    {"cue_pfl_mix", kSlider, 0, kGlobal},  // 295
    {"cue_pgm_mix", kSlider, 0, kGlobal},  // 296
    {"deck_volume", kSlider, 0, kPerDeck},  // 297
    {"cf_audio", kSlider, 0, kGlobal},  // 298
    {"cf_video", kSlider, 0, kGlobal},  // 299
    {"cf_video_alt", kSlider, 0, kGlobal},  // 300
    {"mic_eq_low", kSlider, 0, kGlobal},  // 301
    {"mic_eq_mid", kSlider, 0, kGlobal},  // 302
    {"mic_eq_high", kSlider, 0, kGlobal},  // 303
    {"mic_gain", kSlider, 0, kGlobal},  // 304
    {"deck_pitch", kSlider, 0, kPerDeck},  // 305
    {"deck_pitch_key", kSlider, 0, kPerDeck},  // 306
    {"deck_pos", kSlider, 0, kPerDeck},  // 307
    {"deck_eq_low", kSlider, 0, kPerDeck},  // 308
    {"deck_eq_mid", kSlider, 0, kPerDeck},  // 309
    {"deck_eq_high", kSlider, 0, kPerDeck},  // 310
    {"deck_cutoff_filter", kSlider, 0, kPerDeck},  // 311
    {"deck_gain", kSlider, 0, kPerDeck},  // 312
    {"deck_fx_pan_drywet", kSlider, 0, kPerDeck},  // 313
    {"deck_fx_flanger_drywet", kSlider, 0, kPerDeck},  // 314
    {"deck_fx_phaser_drywet", kSlider, 0, kPerDeck},  // 315
    {"deck_fx_reverb_drywet", kSlider, 0, kPerDeck},  // 316
    {"deck_fx_echo_drywet", kSlider, 0, kPerDeck},  // 317
    {"deck_fx_delay_drywet", kSlider, 0, kPerDeck},  // 318
    {"deck_fx_beatwaw_drywet", kSlider, 0, kPerDeck},  // 319
    {"deck_fx_cutofflp_drywet", kSlider, 0, kPerDeck},  // 320
    {"deck_fx_cutoffhp_drywet", kSlider, 0, kPerDeck},  // 321
    {"deck_fx_bitcrusher_drywet", kSlider, 0, kPerDeck},  // 322
    {"deck_fx_tremolo_drywet", kSlider, 0, kPerDeck},  // 323
    {"deck_fx_pan_param1", kSlider, 0, kPerDeck},  // 324
    {"deck_fx_flanger_param1", kSlider, 0, kPerDeck},  // 325
    {"deck_fx_phaser_param1", kSlider, 0, kPerDeck},  // 326
    {"deck_fx_reverb_param1", kSlider, 0, kPerDeck},  // 327
    {"deck_fx_echo_param1", kSlider, 0, kPerDeck},  // 328
    {"deck_fx_delay_param1", kSlider, 0, kPerDeck},  // 329
    {"deck_fx_beatwaw_param1", kSlider, 0, kPerDeck},  // 330
    {"deck_fx_cutofflp_param1", kSlider, 0, kPerDeck},  // 331
    {"deck_fx_cutoffhp_param1", kSlider, 0, kPerDeck},  // 332
    {"deck_fx_bitcrusher_param1", kSlider, 0, kPerDeck},  // 333
    {"deck_fx_tremolo_param1", kSlider, 0, kPerDeck},  // 334
    {"deck_fx_pan_param2", kSlider, 0, kPerDeck},  // 335
    {"deck_fx_flanger_param2", kSlider, 0, kPerDeck},  // 336
    {"deck_fx_phaser_param2", kSlider, 0, kPerDeck},  // 337
    {"deck_fx_reverb_param2", kSlider, 0, kPerDeck},  // 338
    {"deck_fx_echo_param2", kSlider, 0, kPerDeck},  // 339
    {"deck_fx_delay_param2", kSlider, 0, kPerDeck},  // 340
    {"deck_fx_beatwaw_param2", kSlider, 0, kPerDeck},  // 341
    {"deck_fx_cutofflp_param2", kSlider, 0, kPerDeck},  // 342
    {"deck_fx_cutoffhp_param2", kSlider, 0, kPerDeck},  // 343
    {"deck_fx_bitcrusher_param2", kSlider, 0, kPerDeck},  // 344
    {"deck_fx_tremolo_param2", kSlider, 0, kPerDeck},  // 345
    {"deck_fx1_drywet", kSlider, 0, kPerDeck},  // 346
    {"deck_fx1_param1", kSlider, 0, kPerDeck},  // 347
    {"deck_fx1_param2", kSlider, 0, kPerDeck},  // 348
    {"deck_fx2_drywet", kSlider, 0, kPerDeck},  // 349
    {"deck_fx2_param1", kSlider, 0, kPerDeck},  // 350
    {"deck_fx2_param2", kSlider, 0, kPerDeck},  // 351
    {"sampler_master_volume", kSlider, 0, kGlobal},  // 352
    {"sampler1_pos", kSlider, 0, kGlobal},  // 353
    {"sampler2_pos", kSlider, 0, kGlobal},  // 354
    {"sampler3_pos", kSlider, 0, kGlobal},  // 355
    {"sampler4_pos", kSlider, 0, kGlobal},  // 356
    {"sampler5_pos", kSlider, 0, kGlobal},  // 357
    {"sampler6_pos", kSlider, 0, kGlobal},  // 358
    {"sampler7_pos", kSlider, 0, kGlobal},  // 359
    {"sampler8_pos", kSlider, 0, kGlobal},  // 360
    {"sampler1_vol", kSlider, 0, kGlobal},  // 361
    {"sampler2_vol", kSlider, 0, kGlobal},  // 362
    {"sampler3_vol", kSlider, 0, kGlobal},  // 363
    {"sampler4_vol", kSlider, 0, kGlobal},  // 364
    {"sampler5_vol", kSlider, 0, kGlobal},  // 365
    {"sampler6_vol", kSlider, 0, kGlobal},  // 366
    {"sampler7_vol", kSlider, 0, kGlobal},  // 367
    {"sampler8_vol", kSlider, 0, kGlobal},  // 368
    {"sampler1_pitch", kSlider, 0, kGlobal},  // 369
    {"sampler2_pitch", kSlider, 0, kGlobal},  // 370
    {"sampler3_pitch", kSlider, 0, kGlobal},  // 371
    {"sampler4_pitch", kSlider, 0, kGlobal},  // 372
    {"sampler5_pitch", kSlider, 0, kGlobal},  // 373
    {"sampler6_pitch", kSlider, 0, kGlobal},  // 374
    {"sampler7_pitch", kSlider, 0, kGlobal},  // 375
    {"sampler8_pitch", kSlider, 0, kGlobal},  // 376
    {"sampler1_filter", kSlider, 0, kGlobal},  // 377
    {"sampler2_filter", kSlider, 0, kGlobal},  // 378
    {"sampler3_filter", kSlider, 0, kGlobal},  // 379
    {"sampler4_filter", kSlider, 0, kGlobal},  // 380
    {"sampler5_filter", kSlider, 0, kGlobal},  // 381
    {"sampler6_filter", kSlider, 0, kGlobal},  // 382
    {"sampler7_filter", kSlider, 0, kGlobal},  // 383
    {"sampler8_filter", kSlider, 0, kGlobal},  // 384
    {"time", kTextarea, 0, kGlobal},  // 385
    {"auto_dj_time", kTextarea, 0, kGlobal},  // 386
    {"record_time", kTextarea, 0, kGlobal},  // 387
    {"status_background_processing", kTextarea, 0, kGlobal},  // 388
    {"deck_bpm", kTextarea, 0, kPerDeck},  // 389
    {"deck_pitch_tempo", kTextarea, 0, kPerDeck},  // 390
    {"deck_pitch_key_label", kTextarea, 0, kPerDeck},  // 391
    {"deck_elapsed", kTextarea, 0, kPerDeck},  // 392
    {"deck_remained", kTextarea, 0, kPerDeck},  // 393
    {"deck_elapsed2", kTextarea, 0, kPerDeck},  // 394
    {"deck_remained2", kTextarea, 0, kPerDeck},  // 395
    {"deck_songname", kTextarea, 0, kPerDeck},  // 396
    {"deck_artistname", kTextarea, 0, kPerDeck},  // 397
    {"deck_titlename", kTextarea, 0, kPerDeck},  // 398
    {"deck_cutoff", kTextarea, 0, kPerDeck},  // 399
    {"deck_fx_name1", kTextarea, 0, kPerDeck},  // 400
    {"deck_fx_name2", kTextarea, 0, kPerDeck},  // 401
    {"deck_fx_name3", kTextarea, 0, kPerDeck},  // 402
    {"deck_fx_name4", kTextarea, 0, kPerDeck},  // 403
    {"deck_eq_low_val", kTextarea, 0, kPerDeck},  // 404
    {"deck_eq_mid_val", kTextarea, 0, kPerDeck},  // 405
    {"deck_eq_high_val", kTextarea, 0, kPerDeck},  // 406
    {"deck_gain_val", kTextarea, 0, kPerDeck},  // 407
    {"deck_cue1_label", kTextarea, 0, kPerDeck},  // 408
    {"deck_cue2_label", kTextarea, 0, kPerDeck},  // 409
    {"deck_cue3_label", kTextarea, 0, kPerDeck},  // 410
    {"deck_cue4_label", kTextarea, 0, kPerDeck},  // 411
    {"deck_cue5_label", kTextarea, 0, kPerDeck},  // 412
    {"deck_cue6_label", kTextarea, 0, kPerDeck},  // 413
    {"deck_cue7_label", kTextarea, 0, kPerDeck},  // 414
    {"deck_cue8_label", kTextarea, 0, kPerDeck},  // 415
    {"deck_cue9_label", kTextarea, 0, kPerDeck},  // 416
    {"deck_cue10_label", kTextarea, 0, kPerDeck},  // 417
    {"deck_cue_in_label", kTextarea, 0, kPerDeck},  // 418
    {"deck_cue_out_label", kTextarea, 0, kPerDeck},  // 419
    {"deck_fx_pan_drywet_val", kTextarea, 0, kPerDeck},  // 420
    {"deck_fx_flanger_drywet_val", kTextarea, 0, kPerDeck},  // 421
    {"deck_fx_phaser_drywet_val", kTextarea, 0, kPerDeck},  // 422
    {"deck_fx_reverb_drywet_val", kTextarea, 0, kPerDeck},  // 423
    {"deck_fx_echo_drywet_val", kTextarea, 0, kPerDeck},  // 424
    {"deck_fx_delay_drywet_val", kTextarea, 0, kPerDeck},  // 425
    {"deck_fx_beatwaw_drywet_val", kTextarea, 0, kPerDeck},  // 426
    {"deck_fx_cutofflp_drywet_val", kTextarea, 0, kPerDeck},  // 427
    {"deck_fx_cutoffhp_drywet_val", kTextarea, 0, kPerDeck},  // 428
    {"deck_fx_bitcrusher_drywet_val", kTextarea, 0, kPerDeck},  // 429
    {"deck_fx_tremolo_drywet_val", kTextarea, 0, kPerDeck},  // 430
    {"deck_fx_pan_param1_val", kTextarea, 0, kPerDeck},  // 431
    {"deck_fx_flanger_param1_val", kTextarea, 0, kPerDeck},  // 432
    {"deck_fx_phaser_param1_val", kTextarea, 0, kPerDeck},  // 433
    {"deck_fx_reverb_param1_val", kTextarea, 0, kPerDeck},  // 434
    {"deck_fx_echo_param1_val", kTextarea, 0, kPerDeck},  // 435
    {"deck_fx_delay_param1_val", kTextarea, 0, kPerDeck},  // 436
    {"deck_fx_beatwaw_param1_val", kTextarea, 0, kPerDeck},  // 437
    {"deck_fx_cutofflp_param1_val", kTextarea, 0, kPerDeck},  // 438
    {"deck_fx_cutoffhp_param1_val", kTextarea, 0, kPerDeck},  // 439
    {"deck_fx_bitcrusher_param1_val", kTextarea, 0, kPerDeck},  // 440
    {"deck_fx_tremolo_param1_val", kTextarea, 0, kPerDeck},  // 441
    {"deck_fx_pan_param2_val", kTextarea, 0, kPerDeck},  // 442
    {"deck_fx_flanger_param2_val", kTextarea, 0, kPerDeck},  // 443
    {"deck_fx_phaser_param2_val", kTextarea, 0, kPerDeck},  // 444
    {"deck_fx_reverb_param2_val", kTextarea, 0, kPerDeck},  // 445
    {"deck_fx_echo_param2_val", kTextarea, 0, kPerDeck},  // 446
    {"deck_fx_delay_param2_val", kTextarea, 0, kPerDeck},  // 447
    {"deck_fx_beatwaw_param2_val", kTextarea, 0, kPerDeck},  // 448
    {"deck_fx_cutofflp_param2_val", kTextarea, 0, kPerDeck},  // 449
    {"deck_fx_cutoffhp_param2_val", kTextarea, 0, kPerDeck},  // 450
    {"deck_fx_bitcrusher_param2_val", kTextarea, 0, kPerDeck},  // 451
    {"deck_fx_tremolo_param2_val", kTextarea, 0, kPerDeck},  // 452
    {"deck_fx1_drywet_val", kTextarea, 0, kPerDeck},  // 453
    {"deck_fx1_param1_val", kTextarea, 0, kPerDeck},  // 454
    {"deck_fx1_param2_val", kTextarea, 0, kPerDeck},  // 455
    {"deck_fx2_drywet_val", kTextarea, 0, kPerDeck},  // 456
    {"deck_fx2_param1_val", kTextarea, 0, kPerDeck},  // 457
    {"deck_fx2_param2_val", kTextarea, 0, kPerDeck},  // 458
    {"deck_fx1_label", kTextarea, 0, kPerDeck},  // 459
    {"deck_fx1_drywet_label", kTextarea, 0, kPerDeck},  // 460
    {"deck_fx1_param1_label", kTextarea, 0, kPerDeck},  // 461
    {"deck_fx1_param2_label", kTextarea, 0, kPerDeck},  // 462
    {"deck_fx2_label", kTextarea, 0, kPerDeck},  // 463
    {"deck_fx2_drywet_label", kTextarea, 0, kPerDeck},  // 464
    {"deck_fx2_param1_label", kTextarea, 0, kPerDeck},  // 465
    {"deck_fx2_param2_label", kTextarea, 0, kPerDeck},  // 466
    {"deck_loop1_label", kTextarea, 0, kPerDeck},  // 467
    {"deck_loop2_label", kTextarea, 0, kPerDeck},  // 468
    {"deck_loop3_label", kTextarea, 0, kPerDeck},  // 469
    {"deck_loop4_label", kTextarea, 0, kPerDeck},  // 470
    {"deck_loop5_label", kTextarea, 0, kPerDeck},  // 471
    {"mic_eq_low_val", kTextarea, 0, kGlobal},  // 472
    {"mic_eq_mid_val", kTextarea, 0, kGlobal},  // 473
    {"mic_eq_high_val", kTextarea, 0, kGlobal},  // 474
    {"mic_gain_val", kTextarea, 0, kGlobal},  // 475
    {"master_gain_val", kTextarea, 0, kGlobal},  // 476
    {"monitor_gain_val", kTextarea, 0, kGlobal},  // 477
    {"cf_curve_val", kTextarea, 0, kGlobal},  // 478
    {"pfl_mix_val", kTextarea, 0, kGlobal},  // 479
    {"sampler1_name", kTextarea, 0, kGlobal},  // 480
    {"sampler2_name", kTextarea, 0, kGlobal},  // 481
    {"sampler3_name", kTextarea, 0, kGlobal},  // 482
    {"sampler4_name", kTextarea, 0, kGlobal},  // 483
    {"sampler5_name", kTextarea, 0, kGlobal},  // 484
    {"sampler6_name", kTextarea, 0, kGlobal},  // 485
    {"sampler7_name", kTextarea, 0, kGlobal},  // 486
    {"sampler8_name", kTextarea, 0, kGlobal},  // 487
    {"sampler1_vol_val", kTextarea, 0, kGlobal},  // 488
    {"sampler2_vol_val", kTextarea, 0, kGlobal},  // 489
    {"sampler3_vol_val", kTextarea, 0, kGlobal},  // 490
    {"sampler4_vol_val", kTextarea, 0, kGlobal},  // 491
    {"sampler5_vol_val", kTextarea, 0, kGlobal},  // 492
    {"sampler6_vol_val", kTextarea, 0, kGlobal},  // 493
    {"sampler7_vol_val", kTextarea, 0, kGlobal},  // 494
    {"sampler8_vol_val", kTextarea, 0, kGlobal},  // 495
    {"sampler1_bpm_val", kTextarea, 0, kGlobal},  // 496
    {"sampler2_bpm_val", kTextarea, 0, kGlobal},  // 497
    {"sampler3_bpm_val", kTextarea, 0, kGlobal},  // 498
    {"sampler4_bpm_val", kTextarea, 0, kGlobal},  // 499
    {"sampler5_bpm_val", kTextarea, 0, kGlobal},  // 500
    {"sampler6_bpm_val", kTextarea, 0, kGlobal},  // 501
    {"sampler7_bpm_val", kTextarea, 0, kGlobal},  // 502
    {"sampler8_bpm_val", kTextarea, 0, kGlobal},  // 503
    {"sampler1_pitch_val", kTextarea, 0, kGlobal},  // 504
    {"sampler2_pitch_val", kTextarea, 0, kGlobal},  // 505
    {"sampler3_pitch_val", kTextarea, 0, kGlobal},  // 506
    {"sampler4_pitch_val", kTextarea, 0, kGlobal},  // 507
    {"sampler5_pitch_val", kTextarea, 0, kGlobal},  // 508
    {"sampler6_pitch_val", kTextarea, 0, kGlobal},  // 509
    {"sampler7_pitch_val", kTextarea, 0, kGlobal},  // 510
    {"sampler8_pitch_val", kTextarea, 0, kGlobal},  // 511
    {"deck_edit_bpm_value", kTextarea, 0, kPerDeck},  // 512
    {"track_info_artist", kTextarea, 0, kGlobal},  // 513
    {"track_info_title", kTextarea, 0, kGlobal},  // 514
    {"track_info_time", kTextarea, 0, kGlobal},  // 515
    {"track_info_bpm", kTextarea, 0, kGlobal},  // 516
    {"track_info_key", kTextarea, 0, kGlobal},  // 517
    {"track_info_genre", kTextarea, 0, kGlobal},  // 518
    {"track_info_year", kTextarea, 0, kGlobal},  // 519
    {"track_info_album", kTextarea, 0, kGlobal},  // 520
    {"track_info_track", kTextarea, 0, kGlobal},  // 521
    {"track_info_comment", kTextarea, 0, kGlobal},  // 522
    {"track_info_filename", kTextarea, 0, kGlobal},  // 523
    {"track_info_added", kTextarea, 0, kGlobal},  // 524
    {"track_info_lastplayed", kTextarea, 0, kGlobal},  // 525
    {"track_info_rating", kTextarea, 0, kGlobal},  // 526
    {"label_loop", kTextarea, 1, kPerDeck},  // 527
    {"label_sync", kTextarea, 1, kPerDeck},  // 528
    {"label_pitch", kTextarea, 1, kPerDeck},  // 529
    {"label_filter", kTextarea, 1, kPerDeck},  // 530
    {"label_cue_points", kTextarea, 1, kPerDeck},  // 531
    {"label_eqlow", kTextarea, 1, kPerDeck},  // 532
    {"label_eqmid", kTextarea, 1, kPerDeck},  // 533
    {"label_eqhigh", kTextarea, 1, kPerDeck},  // 534
    {"label_gain", kTextarea, 1, kPerDeck},  // 535
    {"label_pitchbend", kTextarea, 1, kPerDeck},  // 536
    {"label_eqlow2", kTextarea, 1, kPerDeck},  // 537
    {"label_eqmid2", kTextarea, 1, kPerDeck},  // 538
    {"label_eqhigh2", kTextarea, 1, kPerDeck},  // 539
    {"label_sampler", kTextarea, 1, kGlobal},  // 540
    {"label_cfg", kTextarea, 1, kGlobal},  // 541
    {"label_learn", kTextarea, 1, kGlobal},  // 542
    {"label_rec", kTextarea, 1, kGlobal},  // 543
    {"_label_unused_544", kTextarea, 1, kGlobal},  // 544
    {"label_effects", kTextarea, 1, kPerDeck},  // 545
    {"label_keylock", kTextarea, 1, kPerDeck},  // 546
    {"label_skipbeat", kTextarea, 1, kPerDeck},  // 547
    {"label_editbpm", kTextarea, 1, kPerDeck},  // 548
    {"label_analogin", kTextarea, 1, kPerDeck},  // 549
    {"label_reverse", kTextarea, 1, kPerDeck},  // 550
    {"label_brake", kTextarea, 1, kPerDeck},  // 551
    {"label_preview", kTextarea, 1, kGlobal},  // 552
    {"label_random", kTextarea, 1, kGlobal},  // 553
    {"label_automix", kTextarea, 1, kGlobal},  // 554
    {"label_volume_a", kTextarea, 1, kGlobal},  // 555
    {"label_eqlow_mic", kTextarea, 1, kGlobal},  // 556
    {"label_eqmid_mic", kTextarea, 1, kGlobal},  // 557
    {"label_eqhigh_mic", kTextarea, 1, kGlobal},  // 558
    {"label_gain_mic", kTextarea, 1, kGlobal},  // 559
    {"label_gain_master", kTextarea, 1, kGlobal},  // 560
    {"label_gain_monitor", kTextarea, 1, kGlobal},  // 561
    {"label_cf_curve", kTextarea, 1, kGlobal},  // 562
    {"label_pfl_mix", kTextarea, 1, kGlobal},  // 563
    {"label_deck", kTextarea, 1, kPerDeck},  // 564
    {"label_microphone", kTextarea, 1, kGlobal},  // 565
    {"label_master_monitor", kTextarea, 1, kGlobal},  // 566
    {"label_equalizer", kTextarea, 1, kPerDeck},  // 567
    {"label_cuepoints", kTextarea, 1, kPerDeck},  // 568
    {"label_autopan", kTextarea, 1, kPerDeck},  // 569
    {"label_flanger", kTextarea, 1, kPerDeck},  // 570
    {"label_phaser", kTextarea, 1, kPerDeck},  // 571
    {"label_reverb", kTextarea, 1, kPerDeck},  // 572
    {"label_echo", kTextarea, 1, kPerDeck},  // 573
    {"label_delay", kTextarea, 1, kPerDeck},  // 574
    {"label_beatwaw", kTextarea, 1, kPerDeck},  // 575
    {"vm_deck", kVumeter, 0, kPerDeck},  // 576
    {"vm_deckl", kVumeter, 0, kPerDeck},  // 577
    {"vm_deckr", kVumeter, 0, kPerDeck},  // 578
    {"vm_microphone", kVumeter, 0, kGlobal},  // 579
    {"vm_microphonel", kVumeter, 0, kGlobal},  // 580
    {"vm_microphoner", kVumeter, 0, kGlobal},  // 581
    {"vm_masterl", kVumeter, 0, kGlobal},  // 582
    {"vm_masterr", kVumeter, 0, kGlobal},  // 583
    {"vm_cpu", kVumeter, 0, kGlobal},  // 584
    {"vm_cpu2", kVumeter, 0, kGlobal},  // 585
    {"vm_battery", kVumeter, 0, kGlobal},  // 586
    {"dropdown_time", kDropdownlist, 0, kGlobal},  // 587
    {"dropdown_send_loop_to", kDropdownlist, 0, kPerDeck},  // 588
    {"dropdown_send_loop_to2", kDropdownlist, 0, kPerDeck},  // 589
    {"dropdown_video_fx", kDropdownlist, 0, kPerDeck},  // 590
    {"dropdown_video_transition", kDropdownlist, 0, kGlobal},  // 591
    {"deck_padfx_choose_fx", kDropdownlist, 0, kPerDeck},  // 592
    {"deck_padfx_choose_px", kDropdownlist, 0, kPerDeck},  // 593
    {"deck_padfx_choose_py", kDropdownlist, 0, kPerDeck},  // 594
    {"deck_fx1_choose_fx", kDropdownlist, 0, kPerDeck},  // 595
    {"deck_fx1_choose_p1", kDropdownlist, 0, kPerDeck},  // 596
    {"deck_fx1_choose_p2", kDropdownlist, 0, kPerDeck},  // 597
    {"deck_fx2_choose_fx", kDropdownlist, 0, kPerDeck},  // 598
    {"deck_fx2_choose_p1", kDropdownlist, 0, kPerDeck},  // 599
    {"deck_fx2_choose_p2", kDropdownlist, 0, kPerDeck},  // 600
    {"deck_edit_bpm_choose_grid", kDropdownlist, 0, kPerDeck},  // 601
    {"dropdown_pitch_range", kDropdownlist, 0, kGlobal},  // 602
    {"dropdown_automix_time", kDropdownlist, 0, kGlobal},  // 603
    {"dropdown_sampler1", kDropdownlist, 0, kGlobal},  // 604
    {"dropdown_sampler2", kDropdownlist, 0, kGlobal},  // 605
    {"dropdown_sampler3", kDropdownlist, 0, kGlobal},  // 606
    {"dropdown_sampler4", kDropdownlist, 0, kGlobal},  // 607
    {"dropdown_sampler5", kDropdownlist, 0, kGlobal},  // 608
    {"dropdown_sampler6", kDropdownlist, 0, kGlobal},  // 609
    {"dropdown_sampler7", kDropdownlist, 0, kGlobal},  // 610
    {"dropdown_sampler8", kDropdownlist, 0, kGlobal},  // 611
    {"dropdown_sampler1_beats", kDropdownlist, 0, kGlobal},  // 612
    {"dropdown_sampler2_beats", kDropdownlist, 0, kGlobal},  // 613
    {"dropdown_sampler3_beats", kDropdownlist, 0, kGlobal},  // 614
    {"dropdown_sampler4_beats", kDropdownlist, 0, kGlobal},  // 615
    {"dropdown_sampler5_beats", kDropdownlist, 0, kGlobal},  // 616
    {"dropdown_sampler6_beats", kDropdownlist, 0, kGlobal},  // 617
    {"dropdown_sampler7_beats", kDropdownlist, 0, kGlobal},  // 618
    {"dropdown_sampler8_beats", kDropdownlist, 0, kGlobal},  // 619
    {"dropdown_seq1", kDropdownlist, 0, kPerDeck},  // 620
    {"dropdown_seq2", kDropdownlist, 0, kPerDeck},  // 621
    {"dropdown_seq3", kDropdownlist, 0, kPerDeck},  // 622
    {"dropdown_seq4", kDropdownlist, 0, kPerDeck},  // 623
    {"img_album_art", kImage, 0, kPerDeck},  // 624
    {"track_info_image", kImage, 0, kGlobal},  // 625
    {"dz_deck", kDropzone, 0, kPerDeck},  // 626
    {"sd_deck", kSounddisplay, 0, kPerDeck},  // 627
    {"sd_deck_alt", kSounddisplay, 0, kPerDeck},  // 628
    {"deck_progress", kRoundedProgress, 0, kPerDeck},  // 629
    {"deck_padfx", kXypad, 0, kPerDeck},  // 630
    {"et_search", kEditarea, 0, kGlobal},  // 631
    {"cfcurve", kCfcurve, 0, kGlobal},  // 632
    {"tb_config", kGroup, 0, kGlobal},  // 633
    {"tb_tab_in_tab", kGroup, 0, kGlobal},  // 634
    {"playlist", kList, 0, kGlobal},  // 635
    {"kv_playlist", kList, 0, kGlobal},  // 636
    {"sidelist", kList, 0, kGlobal},  // 637
    {"browser", kBrowser, 0, kGlobal},  // 638
    {"action_lastaction", kButton, 0, kGlobal},  // 639
};

// The position of each string is its text number, and the null entries hold places so that later
// numbers do not move. The months show it: 14 is null and "txt_month1" is 15, so month n is at 14
// + n and "txt_month12" is 26. Removing that one null would shift all the texts after it by one.
// GetTextIndex can't return the number of a hole, but code that reads this array by number must
// expect null there, for instance at 67 to 74 and 172 to 187.
char const* const CTXTIDS_REALNAMES[kTextIdCount] = {
    "_txt_none",  // 0
    "txt_ok",  // 1
    "txt_cancel",  // 2
    "txt_yes",  // 3
    "txt_no",  // 4
    "txt_seconds",  // 5
    "txt_miliseconds",  // 6
    "txt_update",  // 7
    "txt_load",  // 8
    "txt_save",  // 9
    "txt_saveas",  // 10
    "txt_retry",  // 11
    "txt_space",  // 12
    "txt_backspace",  // 13
    nullptr,  // 14
    "txt_month1",  // 15
    "txt_month2",  // 16
    "txt_month3",  // 17
    "txt_month4",  // 18
    "txt_month5",  // 19
    "txt_month6",  // 20
    "txt_month7",  // 21
    "txt_month8",  // 22
    "txt_month9",  // 23
    "txt_month10",  // 24
    "txt_month11",  // 25
    "txt_month12",  // 26
    "txt_tag_no",  // 27
    "txt_tag_artist",  // 28
    "txt_tag_title",  // 29
    "txt_tag_bpm",  // 30
    "txt_tag_time",  // 31
    "txt_tag_genre",  // 32
    "txt_tag_key",  // 33
    "txt_tag_comment",  // 34
    "txt_tag_album",  // 35
    "txt_tag_track",  // 36
    "txt_tag_year",  // 37
    "txt_tag_filename",  // 38
    "txt_appdatafolderpermission",  // 39
    "txt_screenres_low",  // 40
    nullptr,  // 41
    "txt_itunes_not_installed",  // 42
    nullptr,  // 43
    "txt_file_not_loaded",  // 44
    "txt_not_enough_free_memory",  // 45
    "txt_cant_save_database",  // 46
    "txt_hardware_controller_not_present",  // 47
    "txt_tag_saving_error",  // 48
    "txt_file_too_big",  // 49
    "txt_app_already_started",  // 50
    "txt_not_enough_disk_space_rec",  // 51
    "txt_confirm_clear",  // 52
    "txt_confirm_clear_list",  // 53
    "txt_confirm_clear_list_searching",  // 54
    "txt_confirm_remove_items",  // 55
    "txt_confirm_remove",  // 56
    "txt_confirm_save_searching",  // 57
    "txt_confirm_save",  // 58
    "txt_confirm_exit",  // 59
    "txt_confirm_delete_list",  // 60
    "txt_confirm_analyze_all",  // 61
    "txt_confirm_load_deck",  // 62
    "txt_confirm_unload_deck",  // 63
    "txt_confirm_screen_resolution_change",  // 64
    "txt_confirm_remove_dead_files",  // 65
    "txt_about",  // 66
    nullptr,  // 67
    nullptr,  // 68
    nullptr,  // 69
    nullptr,  // 70
    nullptr,  // 71
    nullptr,  // 72
    nullptr,  // 73
    nullptr,  // 74
    "txt_preferences",  // 75
    "txt_load_list_title",  // 76
    "txt_saveas_list_title",  // 77
    "txt_addfile_title",  // 78
    "txt_addfolder_title",  // 79
    "txt_addsongs_title",  // 80
    "txt_add_dialog_msg1",  // 81
    "txt_add_dialog_msg2",  // 82
    "txt_add_dialog_msg2linux",  // 83
    "txt_add_dialog_msg3",  // 84
    "txt_search_song_msg",  // 85
    "txt_saverec_title",  // 86
    "txt_loading1",  // 87
    "txt_loading2",  // 88
    "txt_loading_progress_ram",  // 89
    "txt_loading_progress_disk",  // 90
    "txt_analyzing",  // 91
    "txt_load_sample_title",  // 92
    "txt_all_supported_files",  // 93
    "txt_no_audio",  // 94
    "txt_no_midi",  // 95
    nullptr,  // 96
    nullptr,  // 97
    "txt_choose_effect",  // 98
    "txt_sorting_blocked",  // 99
    nullptr,  // 100
    nullptr,  // 101
    nullptr,  // 102
    "txt_menu_prelistensong",  // 103
    "txt_menu_setasnext",  // 104
    "txt_menu_loaddeck",  // 105
    "txt_menu_addtolist",  // 106
    "txt_menu_clearlist",  // 107
    "txt_menu_lockcolumnsorting",  // 108
    "txt_menu_lockcolumnsize",  // 109
    "txt_menu_newplaylistfromfolder",  // 110
    "txt_menu_removefromdatabase",  // 111
    "txt_menu_addtodatabase",  // 112
    "txt_menu_newplaylist",  // 113
    "txt_menu_addfilefoldersitunes",  // 114
    "txt_menu_deleteplaylist",  // 115
    "txt_menu_renameplaylist",  // 116
    "txt_menu_exportplaylist",  // 117
    "txt_menu_addtofavorites",  // 118
    "txt_menu_removefromfavorites",  // 119
    "txt_folderaddtodb",  // 120
    "txt_anewplaylistwascreatedfromfolder",  // 121
    "txt_list_name",  // 122
    "txt_enter_new_playlist_name",  // 123
    "txt_newplaylist_default_name",  // 124
    "txt_edit_list_name",  // 125
    "txt_desktop",  // 126
    "txt_mydocuments",  // 127
    "txt_homefolder",  // 128
    "txt_globalbrowser",  // 129
    "txt_browser",  // 130
    "txt_database",  // 131
    "txt_lists",  // 132
    "txt_explorer",  // 133
    "txt_history",  // 134
    "txt_automixplaylist",  // 135
    "txt_favorites",  // 136
    "txt_menu_loadsample",  // 137
    "txt_menu_loopbeats",  // 138
    "txt_menu_analyze",  // 139
    "txt_menu_analyze_all",  // 140
    "txt_menu_removedeadfiles",  // 141
    "txt_menu_physicalremove",  // 142
    "txt_confirm_physicalremove",  // 143
    "txt_deadfiles_removed",  // 144
    "txt_menu_editfileinfo",  // 145
    "txt_menu_setcuepoint",  // 146
    "txt_taginfo",  // 147
    "txt_add_files",  // 148
    "txt_add_folder",  // 149
    "txt_import_itunes",  // 150
    "txt_import_list",  // 151
    "txt_auto_sync",  // 152
    "txt_sampler_select",  // 153
    "txt_load_sample",  // 154
    "txt_drag_file_here_to_load",  // 155
    "txt_time_elapsed",  // 156
    "txt_time_left",  // 157
    "txt_soft",  // 158
    "txt_normal",  // 159
    "txt_hard",  // 160
    "txt_both",  // 161
    "txt_never",  // 162
    "txt_please_set_bpm_first",  // 163
    "txt_please_enable_hq_time_pitch",  // 164
    "txt_scan_external_plugins",  // 165
    "txt_scan_external_plugins_warn_crash",  // 166
    "txt_scan_external_plugins_found",  // 167
    "txt_continue_question",  // 168
    "txt_video",  // 169
    "txt_karaoke",  // 170
    "txt_send_loop_to",  // 171
    nullptr,  // 172
    nullptr,  // 173
    nullptr,  // 174
    nullptr,  // 175
    nullptr,  // 176
    nullptr,  // 177
    nullptr,  // 178
    nullptr,  // 179
    nullptr,  // 180
    nullptr,  // 181
    nullptr,  // 182
    nullptr,  // 183
    nullptr,  // 184
    nullptr,  // 185
    nullptr,  // 186
    nullptr,  // 187
    "txt_cfg_preferences",  // 188
    "txt_cfg_general",  // 189
    "txt_cfg_audio",  // 190
    "txt_cfg_midi",  // 191
    "txt_cfg_audio_midi",  // 192
    "txt_cfg_reset_deck",  // 193
    "txt_cfg_beat_automix",  // 194
    "txt_cfg_jw_scratch_mode",  // 195
    "txt_cfg_use_hq_timepitch",  // 196
    "txt_cfg_show_hints",  // 197
    "txt_cfg_slow_reset",  // 198
    "txt_cfg_use_jw_pitch",  // 199
    "txt_cfg_allow_automix_current_list",  // 200
    "txt_cfg_automix_fadetime",  // 201
    "txt_cfg_select_skin",  // 202
    "txt_cfg_select_midiin",  // 203
    "txt_cfg_select_midiout",  // 204
    "txt_cfg_select_audio",  // 205
    "txt_cfg_latency",  // 206
    "txt_cfg_asio_cp",  // 207
    "txt_cfg_output_mode",  // 208
    "txt_cfg_om_normal",  // 209
    "txt_cfg_om_split",  // 210
    "txt_cfg_om_multi",  // 211
    "txt_cfg_om_reverse",  // 212
    "txt_cfg_remember_song_eq",  // 213
    "txt_cfg_select_timecode_type",  // 214
    "txt_cfg_disable_autocueing",  // 215
    "txt_cfg_monitor_using_info",  // 216
    "txt_cfg_sel_additional_device",  // 217
    "txt_cfg_samples",  // 218
    "txt_cfg_adv_samples_options",  // 219
    "txt_cfg_adv_samples_volume",  // 220
    "txt_cfg_adv_samples_pitch",  // 221
    "txt_cfg_adv_samples_idle_time",  // 222
    "txt_cfg_use_external_mixer",  // 223
    "txt_cfg_disable_cf_when_in_external_mixer_mode",  // 224
    "txt_cfg_use_perceptual_auto_gain",  // 225
    "txt_cfg_enable_video_mixing_window",  // 226
    "txt_cfg_remember_history",  // 227
    "txt_cfg_use_opengl",  // 228
    "txt_cfg_use_hq_video",  // 229
    "txt_cfg_cf_curve",  // 230
    "txt_cfg_warning_change_needs_restart",  // 231
    "txt_cfg_pitch_tempo_range",  // 232
    "txt_cfg_cutoff_filter_mode",  // 233
    "txt_cfg_load_songs_in_ram",  // 234
    "txt_bpm_value",  // 235
    "txt_bpm_tap_beat",  // 236
    "txt_bpm_manual_input",  // 237
    "txt_bpm_automatic",  // 238
    "txt_pl_name",  // 239
    "txt_pl_name_disconnected",  // 240
    nullptr,  // 241
    "txt_pl_name_connected",  // 242
    "txt_pl_locker",  // 243
    "txt_pl_locker_total",  // 244
    "txt_pl_locker_updating",  // 245
    "txt_pl_locker_updating_progress",  // 246
    "txt_pl_locker_updating_error",  // 247
    "txt_pl_locker_na",  // 248
    "txt_pl_search",  // 249
    "txt_pl_searching",  // 250
    "txt_pl_search_error",  // 251
    "txt_pl_search_results",  // 252
    "txt_pl_playlists",  // 253
    "txt_pl_playlists_total",  // 254
    "txt_pl_playlists_error",  // 255
    "txt_pl_playlists_updating",  // 256
    "txt_pl_genres",  // 257
    "txt_pl_favorite_tracks",  // 258
    "txt_pl_favorite_releases",  // 259
    "txt_pl_confirm_logout",  // 260
    "txt_pl_menu_login_out",  // 261
    "txt_pl_menu_login",  // 262
    "txt_pl_menu_logout",  // 263
    "txt_pl_menu_force_sync",  // 264
    nullptr,  // 265
    "txt_sd_name",  // 266
    "txt_sd_cant_load_bmp",  // 267
    "txt_sd_confirm_quit_title",  // 268
    "txt_sd_confirm_quit_normal",  // 269
    "txt_sd_confirm_quit_save",  // 270
    "txt_sd_menu_file",  // 271
    "txt_sd_menu_about",  // 272
    "txt_sd_menu_exit",  // 273
};

// This is a set of attribute names and not a numbered vocabulary: isActionOkForResize asks whether
// a name is present and drops its position, so the order is free and a repeated name would do no
// harm. The horizontal names come first, then the vertical ones, then sizes and offsets that are
// not tied to one axis by their place here. A name added to the list must be spelt exactly as the
// attribute is, and kResizingTagCount has to grow with it.
char const* const resizingTags[kResizingTagCount] = {
    "width", "posx", "upx", "overx", "downx", "selx", "overselx", "downselx", "onx", "cursorwidth",
    "cursorupx", "cursoroverx", "iconx", "maskx", "progressmaskx", "transparentwheelx", "defimgx",
    "pressedx", "cellcursorx", "cellselectedx", "celloverx", "celloverw", "celloveroffsetx",
    "celloverspacex", "cue1x", "cue2x", "cue3x", "cue4x", "cue5x", "cue1w", "cue2w", "cue3w",
    "cue4w", "cue5w", "height", "posy", "upy", "overy", "downy", "sely", "oversely", "downsely",
    "ony", "cursorheight", "cursorupy", "cursorovery", "icony", "masky", "progressmasky",
    "transparentwheely", "defimgy", "pressedy", "cellcursory", "cellselectedy", "cellovery",
    "celloverh", "celloveroffsety", "celloverspacey", "cue1y", "cue2y", "cue3y", "cue4y", "cue5y",
    "cue1h", "cue2h", "cue3h", "cue4h", "cue5h", "iconsize", "iconspace", "radius", "innerradius",
    "roundrectradius", "cursorsize", "size", "fontoffsetx", "elementwidth", "firstelementoffset",
    "granularity", "offsetbegin", "offsetend", "cursorpos", "celloffset", "cellwidth",
    "cellheight", "linewidth", "linesize", "fontsize",
};

namespace {

// The action rows in the order of their names, ties by row, sorted by the compiler: the
// application looks actions up by name thousands of times while it starts (every control a
// skin, a settings file or a handler names), which a search through the table made a tenth
// of the main thread's start.
constexpr std::array<short, kActionCount> actionsByName() {
  // The array starts out as zeros, and the next line overwrites all of them. It holds row numbers
  // and not copies of the rows, so sorting it leaves CQVGETACTIONS in its own order. That matters
  // because an action's row number is its public index, which the getters use directly.
  std::array<short, kActionCount> rows{};
  // This fills in the identity order, 0, 1, 2 and so on, so that each row is present exactly once
  // before the sort. Sorting only rearranges the values, so each row is still present once
  // afterwards. The cast narrows int to short: 639, the highest row now, fits easily, but a table
  // with more than 32768 rows would need a wider element type here and in the comparison
  // functions.
  for (int i = 0; i < kActionCount; ++i) rows[i] = static_cast<short>(i);
  // Running std::sort while compiling needs a C++20 library, where the algorithm is constexpr. It
  // is not a stable sort, so rows with equal names could end up in either order if the comparison
  // did not settle ties itself. The lambda receives row numbers and looks the names up, so
  // CQVGETACTIONS has to be defined above this point with values the compiler can read.
  std::sort(rows.begin(), rows.end(), [](short a, short b) {
    // The names are wrapped in string_view so that < and == compare the characters. On plain char
    // pointers these operators would compare addresses, which say nothing about the spelling.
    // Building a view from a pointer measures the string up to its terminator, so no row may have
    // a null name. This is stricter than the other tables, where findName steps over null entries.
    std::string_view const nameA = CQVGETACTIONS[a].name, nameB = CQVGETACTIONS[b].name;
    // Names are ordered by character code, with a shorter name before a longer one that begins
    // with it, so "about" precedes "about2". In ASCII digits come before '_' and '_' before the
    // small letters: "deck_loop1" sorts ahead of "deck_loop_1", and "_label_unused_544" comes
    // first of all. Equal names fall back to the row number, so the lowest such row leads its
    // group and is the one a lookup finds. A row compared with itself gives false, as std::sort
    // requires.
    return nameA < nameB || (nameA == nameB && a < b);
  });
  // The finished order begins 544, 57, 58, 639, 0, 16, which stands for "_label_unused_544",
  // "about", "about2", "action_lastaction", "action_none" and "add". A position in this array
  // therefore has no meaning outside the search, and what counts is the row number stored there.
  return rows;
}
// Declaring the result constexpr forces the sort to run in the compiler, so nothing is left to do
// at start-up and the list is ready even for code that runs while other static objects are being
// set up. It is rebuilt whenever this source is compiled, so a new or renamed action row needs no
// matching edit here.
constexpr std::array<short, kActionCount> kActionsByName = actionsByName();

}  // namespace

// Finds the row of an action by binary search, needing about ten name comparisons for 640 rows.
// Null, empty and unregistered names all give 0, which is also the row of "action_none", so the
// result can be passed to the getters at once but a misspelt name raises no error. A caller that
// must notice a miss has to compare with 0. The returned number is the one that GetActionName,
// GetActionType and GetActionNodeSlot expect.
int GetActionIndex(char const* name) {
  // This has to come before the view is built, because constructing a string_view from a null
  // pointer is undefined behaviour. Null then counts as no action, the same as a name that is not
  // found.
  if (!name) return 0;
  // The view measures the name once, and the search reuses that length for its comparisons. It
  // does not copy the characters, which is enough here because it is gone when the function
  // returns and the caller's string needs to last no longer than the call.
  std::string_view const wanted(name);
  // lower_bound gives the first entry whose name is not less than the wanted one, which is either
  // the match or the place where it would stand. The comparison has to use the same character
  // order as the sort in actionsByName, or the search could walk past an existing name. The lambda
  // takes a row number on the left and the wanted text on the right, and comparing with a
  // string_view makes the row's pointer compare by content.
  auto const at = std::lower_bound(kActionsByName.begin(), kActionsByName.end(), wanted,
                                   [](short row, std::string_view n) { return CQVGETACTIONS[row].name < n; });
  // The end test must come first, since *at is not readable there: "zoom" sorts after all the
  // action names and leads to the end. The name test is needed because lower_bound also stops at a
  // mere neighbour. For example "cfg3" comes after "cfg2" and lands on "clear", which differs, so
  // the answer is 0. "cfg" lands on its own entry and goes on to return 59.
  if (at == kActionsByName.end() || CQVGETACTIONS[*at].name != wanted) return 0;
  // What goes back is the stored row number and not the position of the entry. "about" is second
  // in the sorted list, at position 1, but the result is 57, its row in CQVGETACTIONS. If several
  // rows had the same name, this would be the lowest of them, because the sort puts that one
  // first.
  return *at;
}

// Turns a control tag into its type number, on the same scale as the value from GetActionType, so
// the two can be compared directly. "slider" gives 2, and so does the type of "crossfader". The
// tag must match exactly, including case.
int GetActionTypeTagIndex(char const* tag) {
  // findName reports both a null tag and an unlisted one as -1, so one test on the next line
  // covers the two cases without a separate null check here.
  int index = findName(CACTIONTYPES_TAGNAMES, tag);
  // A miss becomes 0, the number of "none", so the result can be used as an index into
  // CACTIONTYPES_TAGNAMES without another check. It does not become 26: that number is returned
  // just when the tag is literally "unknown". A caller can't tell an unlisted tag from the tag
  // "none" by the result.
  return index < 0 ? 0 : index;
}

// Null and unlisted names part ways here. Null means that no window was named and gives 0, the
// number of "main", while a name that is not in the table keeps the -1 from findName. The caller
// therefore has to check for a negative result before using it as an index. "dialog_message" gives
// 2, and "dialog" gives -1 because part of a name does not match.
int GetWindowIndex(char const* name) { return name ? findName(CQVGETWINDOWS, name) : 0; }

// Unlike the action and type lookups, this passes -1 through for null and for unlisted names, and
// 0 is a real hit on "_txt_none". The result has to be checked before it is used as an index. A
// number that is found belongs to a non-null entry, since the search skips the holes:
// "txt_preferences" gives 75, although the eight entries before it are null.
int GetTextIndex(char const* name) { return findName(CTXTIDS_REALNAMES, name); }

// The comparison is with >= 0 and not a plain truth test, because "width" is at position 0 and
// would otherwise be refused, while the -1 of a miss would count as true. A null attribute gives
// false by way of findName. The whole name has to match, so "posx" is accepted and "pos" is not.
bool isActionOkForResize(char const* attribute) { return findName(resizingTags, attribute) >= 0; }

// Goes from an index back to a name, the reverse of GetActionIndex: 294 gives "crossfader", and
// looking that up gives 294 again. The pointer refers to a string literal in either branch, so it
// is not null, stays valid for the life of the program and must not be freed or written to. An
// index out of range is not mapped to "action_none", which keeps it apart from row 0.
char const* GetActionName(int index) { return validAction(index) ? CQVGETACTIONS[index].name : ""; }

// The result is a ControlTagIndex value and so a position in CACTIONTYPES_TAGNAMES: for row 294 it
// is 2, and the tag there is "slider". An index out of range gives 0, the same as kNone on row 0,
// so the result alone does not show whether the index was valid.
int GetActionType(int index) { return validAction(index) ? CQVGETACTIONS[index].type : 0; }

// In the table the subtype is 1 for the rows from 527 to 575, whose names begin with "label_" or,
// at 544, "_label_", and 0 for the rest. It separates those captions from the other text areas,
// such as "deck_bpm" at 389, which have the same type. The ending of a name does not decide it:
// "deck_fx1_label" has subtype 0. An index out of range also gives 0.
int GetActionSubType(int index) { return validAction(index) ? CQVGETACTIONS[index].subType : 0; }

// Gives 1 for an action that exists once and 0 for one that exists per deck. An index out of range
// gives 0 too, and so looks like a per-deck action. For this reason a caller should not pass an
// unchecked index and rely on the answer, and GetActionNodeSlot tests the range itself before it
// reads the flag.
int GetActionGlobal(int index) { return validAction(index) ? CQVGETACTIONS[index].global : 0; }

// Gives an action its place in a numbering made of three blocks, each kNodeSlotStride long: the
// first for global actions, the second for deck 0 and the third for deck 1. As long as the stride
// is at least kActionCount, the blocks do not overlap, and dividing a slot by the stride gives the
// block with the row as remainder. Storage indexed by these slots needs room for three strides.
// The result is -1 when there is no such slot.
int GetActionNodeSlot(int index, int deck) {
  // The range has to be tested before the row is read on the next line. A name that GetActionIndex
  // did not find does not stop here, because it arrives as 0, which is a valid row. That row is
  // global, so the result is slot 0 and not -1, and a caller that must catch unknown names has to
  // do so before this call.
  if (!validAction(index)) return -1;
  // A global action has one slot, equal to its row number, and the deck is ignored. This test has
  // to stand before the deck check so that a caller with no deck to give, passing -1 for example,
  // still gets 294 for "crossfader". With the order reversed, that call would fail.
  if (CQVGETACTIONS[index].global) return index;
  // Decks are numbered from 0 and there are two of them. Without this check a per-deck action with
  // deck -1 would be multiplied by zero and land in the block of the global actions, and deck 2
  // would fall beyond the third block. Supporting another deck means raising this limit together
  // with the room for slots.
  if (deck < 0 || deck > 1) return -1;
  // Adding 1 to the deck keeps the first block for global actions. Take "deck_volume", row 297:
  // deck 0 gives 297 plus one stride and deck 1 gives 297 plus two strides, so the same control on
  // the two decks is exactly one stride apart. Block position 297 in the first block stays empty,
  // because the row is not global.
  return index + kNodeSlotStride * (deck + 1);
}
