/*
 * Pins the action, text, window and tag name tables to values typed here by hand and checks the
 * lookups that search them. Runs of rows and a few fixed anchors reveal a shifted table, while
 * looking each name up again reveals duplicates. Further tests fix the answers for unknown, null
 * and out-of-range input, which differ from one lookup to the next. The last test works out where
 * each deck's copy of a control lies in the node array. No state passes between the tests, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "actions_dj/ActionVocabulary.h"

namespace {

// Type, subtype and global flag by runs of consecutive rows, typed independently of the
// table itself: a row typed with the wrong kind, or a name inserted or dropped so that the
// rows after it shift, shows up as a mismatch here.
struct RowRun {
  // Both ends are inclusive, so a run of a single row has `first` equal to `last`.
  int first, last, type, subType, global;
};
// The runs must stay in ascending order without gaps. Inserting a row in the table means moving
// every later run by one, along with the anchors, the node slots and the totals further down that
// depend on it.
RowRun const kRuns[] = {
    {0, 0, 0, 0, 1},       // action_none
    {1, 53, 1, 0, 1},      // minimize..learn
    {54, 54, 1, 0, 0},     // fx_sel
    {55, 55, 1, 0, 1},     // playlist_sel
    {56, 56, 1, 0, 0},     // fx_add
    {57, 60, 1, 0, 1},     // about..cfg2
    {61, 68, 1, 0, 0},     // deck_sync..deck_mute
    {69, 80, 1, 0, 1},     // limiter..fx_samples_sel
    {81, 168, 1, 0, 0},    // deck_in_master..deck_sd_zoom_more
    {169, 232, 1, 0, 1},   // sampler1_play..sampler8_monitor
    {233, 233, 1, 0, 0},   // sampler_magic_loop
    {234, 238, 1, 0, 1},   // fx_mic_sel..mic_kill_high
    {239, 271, 1, 0, 0},   // deck_key_up..deck_edit_bpm_add_grid
    {272, 273, 1, 0, 1},   // special_dialog_ok..special_dialog_cancel
    {274, 274, 3, 0, 1},   // special_dialog_message
    {275, 275, 10, 0, 1},  // special_dialog_input
    {276, 276, 15, 0, 0},  // deck_playlive
    {277, 277, 20, 0, 1},  // flow
    {278, 278, 16, 0, 0},  // deck_wheel
    {279, 279, 19, 0, 0},  // deck_video
    {280, 280, 19, 0, 1},  // video_preview
    {281, 281, 17, 0, 0},  // deck_beatpos
    {282, 282, 18, 0, 0},  // deck_beatdiff
    {283, 283, 18, 0, 1},  // beatdiff
    {284, 284, 23, 0, 0},  // deck_waveform
    {285, 296, 2, 0, 1},   // preview..cue_pgm_mix
    {297, 297, 2, 0, 0},   // deck_volume
    {298, 304, 2, 0, 1},   // cf_audio..mic_gain
    {305, 351, 2, 0, 0},   // deck_pitch..deck_fx2_param2
    {352, 384, 2, 0, 1},   // sampler_master_volume..sampler8_filter
    {385, 388, 3, 0, 1},   // time..status_background_processing
    {389, 471, 3, 0, 0},   // deck_bpm..deck_loop5_label
    {472, 511, 3, 0, 1},   // mic_eq_low_val..sampler8_pitch_val
    {512, 512, 3, 0, 0},   // deck_edit_bpm_value
    {513, 526, 3, 0, 1},   // track_info_artist..track_info_rating
    {527, 539, 3, 1, 0},   // label_loop..label_eqhigh2
    {540, 544, 3, 1, 1},   // label_sampler..(row 544)
    {545, 551, 3, 1, 0},   // label_effects..label_brake
    {552, 563, 3, 1, 1},   // label_preview..label_pfl_mix
    {564, 564, 3, 1, 0},   // label_deck
    {565, 566, 3, 1, 1},   // label_microphone..label_master_monitor
    {567, 575, 3, 1, 0},   // label_equalizer..label_beatwaw
    {576, 578, 11, 0, 0},  // vm_deck..vm_deckr
    {579, 586, 11, 0, 1},  // vm_microphone..vm_battery
    {587, 587, 7, 0, 1},   // dropdown_time
    {588, 590, 7, 0, 0},   // dropdown_send_loop_to..dropdown_video_fx
    {591, 591, 7, 0, 1},   // dropdown_video_transition
    {592, 601, 7, 0, 0},   // deck_padfx_choose_fx..deck_edit_bpm_choose_grid
    {602, 619, 7, 0, 1},   // dropdown_pitch_range..dropdown_sampler8_beats
    {620, 623, 7, 0, 0},   // dropdown_seq1..dropdown_seq4
    {624, 624, 4, 0, 0},   // img_album_art
    {625, 625, 4, 0, 1},   // track_info_image
    {626, 626, 6, 0, 0},   // dz_deck
    {627, 628, 12, 0, 0},  // sd_deck..sd_deck_alt
    {629, 629, 14, 0, 0},  // deck_progress
    {630, 630, 13, 0, 0},  // deck_padfx
    {631, 631, 10, 0, 1},  // et_search
    {632, 632, 22, 0, 1},  // cfcurve
    {633, 634, 25, 0, 1},  // tb_config..tb_tab_in_tab
    {635, 637, 9, 0, 1},   // playlist..sidelist
    {638, 638, 8, 0, 1},   // browser
    {639, 639, 1, 0, 1},   // action_lastaction
};

}  // namespace

TEST(ActionVocabularyTest, RunsGiveEveryRowItsTypeSubtypeAndGlobalFlag) {
  int expectedRow = 0;
  int globalCount = 0;
  for (RowRun const& run : kRuns) {
    // A gap or an overlap stops the test at once, since the runs after it could no longer be
    // trusted to describe the right rows.
    ASSERT_EQ(run.first, expectedRow) << "the runs must cover every row once";
    for (int i = run.first; i <= run.last; ++i) {
      EXPECT_EQ(GetActionType(i), run.type) << i << " " << GetActionName(i);
      EXPECT_EQ(GetActionSubType(i), run.subType) << i << " " << GetActionName(i);
      EXPECT_EQ(GetActionGlobal(i), run.global) << i << " " << GetActionName(i);
      // The flag is 0 or 1, so adding it once per row counts the global rows: the run from 57 to
      // 60 adds 4.
      globalCount += run.global;
    }
    expectedRow = run.last + 1;
  }
  // The last run ends at 639, so the table must have exactly 640 rows; a row added at the end
  // without a run fails here.
  EXPECT_EQ(expectedRow, kActionCount);
  // The total is typed apart from the runs, so a flag changed in a run to suit the table still
  // fails until this number is changed too. It leaves 640 - 314 = 326 rows that exist once per
  // deck.
  EXPECT_EQ(globalCount, 314);
}

TEST(ActionVocabularyTest, NamesAreUniqueAndEachFindsItsOwnIndex) {
  std::set<std::string> actions;
  for (int i = 0; i < kActionCount; ++i) {
    // Stops the test on a null name, because the std::string built from it below must not get a
    // null pointer.
    ASSERT_NE(GetActionName(i), nullptr);
    EXPECT_STRNE(GetActionName(i), "") << i;
    EXPECT_TRUE(actions.insert(GetActionName(i)).second) << GetActionName(i);
    // Looking the name up must lead back to the same row. With two equal names a search could
    // answer only one of the two rows.
    EXPECT_EQ(GetActionIndex(GetActionName(i)), i) << GetActionName(i);
  }

  std::set<std::string> texts;
  for (int id = 0; id < kTextIdCount; ++id) {
    // Empty slots are null pointers and cannot become a std::string; the next test checks which
    // ids they are.
    if (!CTXTIDS_REALNAMES[id]) continue;
    EXPECT_TRUE(texts.insert(CTXTIDS_REALNAMES[id]).second) << CTXTIDS_REALNAMES[id];
    EXPECT_EQ(GetTextIndex(CTXTIDS_REALNAMES[id]), id) << CTXTIDS_REALNAMES[id];
  }
  // The 240 texts and the 34 empty slots listed in the next test add up to 274 ids, 0 to 273.
  EXPECT_EQ(texts.size(), 240u);

  std::set<std::string> tags;
  for (int i = 0; i < kActionTypeTagCount; ++i) {
    EXPECT_TRUE(tags.insert(CACTIONTYPES_TAGNAMES[i]).second);
    EXPECT_EQ(GetActionTypeTagIndex(CACTIONTYPES_TAGNAMES[i]), i);
  }

  std::set<std::string> resizing;
  for (char const* tag : resizingTags) {
    EXPECT_TRUE(resizing.insert(tag).second) << tag;
    // The list and the function that answers for it are checked together: a tag present in one
    // must be accepted by the other.
    EXPECT_TRUE(isActionOkForResize(tag)) << tag;
  }
  EXPECT_EQ(resizing.size(), 88u);

  for (int i = 0; i < kWindowCount; ++i) EXPECT_EQ(GetWindowIndex(CQVGETWINDOWS[i]), i);
}

TEST(ActionVocabularyTest, TextIdsWithoutATextAreEmptySlots) {
  std::set<int> const unused = {14,  41,  43,  67,  68,  69,  70,  71,  72,  73,  74,  96,
                                97,  100, 101, 102, 172, 173, 174, 175, 176, 177, 178, 179,
                                180, 181, 182, 183, 184, 185, 186, 187, 241, 265};
  for (int id = 0; id < kTextIdCount; ++id) {
    // The comparison works both ways: a listed slot that has gained a text fails, and so does a
    // null slot that is not listed.
    EXPECT_EQ(CTXTIDS_REALNAMES[id] == nullptr, unused.count(id) == 1) << id;
  }
}

// Rows the rest of the system refers to by number; a shifted list breaks these first.
TEST(ActionVocabularyTest, AnchorsSitAtTheirIndexes) {
  struct Anchor {
    int index;
    char const* name;
  };
  // Several anchors sit at the edge of a group, so a row inserted before one moves it. An
  // insertion between crossfader at 294 and deck_pitch at 305 would leave the first in place and
  // break the second.
  Anchor const actions[] = {{0, "action_none"},      {59, "cfg"},         {60, "cfg2"},
                            {86, "deck_play_pause"}, {294, "crossfader"}, {305, "deck_pitch"},
                            {527, "label_loop"},     {543, "label_rec"},  {545, "label_effects"},
                            {564, "label_deck"},     {638, "browser"},    {639, "action_lastaction"}};
  for (Anchor const& a : actions) EXPECT_STREQ(GetActionName(a.index), a.name);

  Anchor const texts[] = {{0, "_txt_none"},
                          {1, "txt_ok"},
                          {85, "txt_search_song_msg"},
                          {188, "txt_cfg_preferences"},
                          {242, "txt_pl_name_connected"},
                          {266, "txt_sd_name"},
                          {273, "txt_sd_menu_exit"}};
  for (Anchor const& t : texts) EXPECT_STREQ(CTXTIDS_REALNAMES[t.index], t.name);

  EXPECT_STREQ(resizingTags[0], "width");
  // Reading the last entry through the count ties the two together: a wrong count would land on
  // another tag.
  EXPECT_STREQ(resizingTags[kResizingTagCount - 1], "fontsize");
  EXPECT_STREQ(CACTIONTYPES_TAGNAMES[14], "rounded_progress");
  EXPECT_STREQ(CACTIONTYPES_TAGNAMES[26], "unknown");
}

TEST(ActionVocabularyTest, LookupsOfOddNames) {
  EXPECT_EQ(GetActionIndex("deck_play_pause"), 86);
  // Matching is exact in case and length, so even a trailing blank makes a name unknown. Unknown
  // names give 0, which is also the row of action_none, so 0 stands for "no action" however it
  // came about.
  EXPECT_EQ(GetActionIndex("Deck_Play_Pause"), 0);
  EXPECT_EQ(GetActionIndex("deck_play_pause "), 0);
  EXPECT_EQ(GetActionIndex(""), 0);
  EXPECT_EQ(GetActionIndex(nullptr), 0);

  EXPECT_EQ(GetTextIndex("txt_ok"), 1);
  EXPECT_EQ(GetTextIndex("_txt_none"), 0);
  // Text lookups answer -1 for an unknown name, because 0 is the proper answer for "_txt_none".
  EXPECT_EQ(GetTextIndex("txt_nothing"), -1);
  EXPECT_EQ(GetTextIndex("TXT_OK"), -1);
  EXPECT_EQ(GetTextIndex(""), -1);  // the empty slots must not match an empty name
  EXPECT_EQ(GetTextIndex(nullptr), -1);

  EXPECT_EQ(GetWindowIndex("dialog_message"), 2);
  EXPECT_EQ(GetWindowIndex("main"), 0);
  EXPECT_EQ(GetWindowIndex("popup"), -1);
  EXPECT_EQ(GetWindowIndex(""), -1);
  // Null gives 0, the same as "main", although an unknown window name gives -1.
  EXPECT_EQ(GetWindowIndex(nullptr), 0);

  // Tag lookups answer 0 for an unknown or null tag, and 0 is also the index of the first tag, so
  // the result alone does not tell the two apart.
  EXPECT_EQ(GetActionTypeTagIndex("slider"), 2);
  EXPECT_EQ(GetActionTypeTagIndex("Slider"), 0);
  EXPECT_EQ(GetActionTypeTagIndex("knob"), 0);
  EXPECT_EQ(GetActionTypeTagIndex(nullptr), 0);

  EXPECT_TRUE(isActionOkForResize("posx"));
  EXPECT_TRUE(isActionOkForResize("fontsize"));
  EXPECT_FALSE(isActionOkForResize("PosX"));
  // A name that merely begins with a listed tag is refused, so the whole string has to match.
  EXPECT_FALSE(isActionOkForResize("fontsize."));
  EXPECT_FALSE(isActionOkForResize("color"));
  EXPECT_FALSE(isActionOkForResize(""));
  EXPECT_FALSE(isActionOkForResize(nullptr));
}

TEST(ActionVocabularyTest, RowFieldsOutsideTheTableAreEmpty) {
  // One index just below the table, one just past its end and one far beyond: all must give empty
  // results instead of reading outside the table.
  for (int index : {-1, kActionCount, 1 << 30}) {
    EXPECT_STREQ(GetActionName(index), "") << index;
    EXPECT_EQ(GetActionType(index), 0) << index;
    EXPECT_EQ(GetActionSubType(index), 0) << index;
    EXPECT_EQ(GetActionGlobal(index), 0) << index;
    // The slot is -1 and not 0, since 0 is a valid slot.
    EXPECT_EQ(GetActionNodeSlot(index, 0), -1) << index;
  }
}

TEST(ActionVocabularyTest, NodeSlotsPlaceEachDecksCopyAfterTheGlobalBlock) {
  // Each deck's copy lies 639 slots further on: 305 + 639 = 944 for deck 0 and 305 + 2 * 639 =
  // 1583 for deck 1. A global control keeps its own index whichever deck is asked for.
  EXPECT_EQ(GetActionNodeSlot(305, 1), 1583);  // deck_pitch, deck B
  EXPECT_EQ(GetActionNodeSlot(305, 0), 944);
  EXPECT_EQ(GetActionNodeSlot(294, 0), 294);  // crossfader is global
  EXPECT_EQ(GetActionNodeSlot(294, 1), 294);
  // Only decks 0 and 1 exist; the numbers on either side of them give no slot.
  EXPECT_EQ(GetActionNodeSlot(305, 2), -1);
  EXPECT_EQ(GetActionNodeSlot(305, -1), -1);

  // Every control of every deck gets a slot of its own inside the node manager's array.
  std::set<int> slots;
  for (int a = 0; a < kActionCount; ++a) {
    for (int deck = 0; deck < 2; ++deck) {
      int slot = GetActionNodeSlot(a, deck);
      // Also catches the -1 of a refused row or deck before it could enter the set as a slot.
      ASSERT_GE(slot, 0);
      ASSERT_LT(slot, kNodeSlotCount) << a;
      // A global row has the same slot for both decks, so it is entered once. That makes 314 + 2 *
      // 326 = 966 different slots in all.
      if (GetActionGlobal(a) && deck == 1) continue;
      EXPECT_TRUE(slots.insert(slot).second) << a << " deck " << deck;
    }
  }
  // Three blocks of 639 slots: one for global controls and one for each deck.
  EXPECT_EQ(kNodeSlotCount, 1917);
}
