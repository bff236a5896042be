// The fixed vocabularies that skins and language files address the system with: action names
// (one per skin control), the skin element tags that give a control its kind, the window
// names, the text ids of the translated texts and the attributes rescaled with a skin.
//
// The tables are compiled in and never change, so any thread may read them at any time. Their
// indexes are the numbers the rest of the system keeps: the node manager's slots, the action
// functions and the translation tables are all indexed by action index or text id. Names are
// resolved to indexes once, when a skin or language file is read; the lookups (a binary search
// for actions, linear searches for the rest) are not meant for the audio thread or a per-frame
// path.
#pragma once

// One row of the action table.
struct TQVActionRow {
  char const* name;  // unique in the table
  int type;          // index into CACTIONTYPES_TAGNAMES: the kind of control made for it
  int subType;       // 1 for the label texts (a control showing the action's translated label)
  int global;        // 1: one control for the whole system; 0: one per deck
};

constexpr int kActionCount = 640;  // rows 0 "action_none" to 639 "action_lastaction"
constexpr int kActionTypeTagCount = 27;
constexpr int kWindowCount = 4;  // three windows and the "_window_MAX" marker
constexpr int kTextIdCount = 274;
constexpr int kResizingTagCount = 88;

// Node slots: a global action a sits in slot a, a per-deck action a of deck d in slot
// a + 639 * (d + 1), so the two decks' copies follow the global block in the same order.
constexpr int kNodeSlotStride = kActionCount - 1;
constexpr int kNodeSlotCount = 3 * kNodeSlotStride;

extern TQVActionRow const CQVGETACTIONS[kActionCount];
extern char const* const CACTIONTYPES_TAGNAMES[kActionTypeTagCount];
extern char const* const CQVGETWINDOWS[kWindowCount];
// Ids the system gives no text are null here, so that no name (not even "") finds them.
extern char const* const CTXTIDS_REALNAMES[kTextIdCount];
extern char const* const resizingTags[kResizingTagCount];

// Lookups compare bytes exactly (case matters); the first match wins.
int GetActionIndex(char const* name);        // 0 ("action_none") for null or unknown
int GetActionTypeTagIndex(char const* tag);  // 0 ("none") for null or unknown
int GetWindowIndex(char const* name);        // 0 for null, -1 for unknown
int GetTextIndex(char const* name);          // -1 for null or unknown
bool isActionOkForResize(char const* attribute);

// Row fields by index; an index outside 0-639 gives "" or 0 rather than reading past the table.
char const* GetActionName(int index);
int GetActionType(int index);
int GetActionSubType(int index);
int GetActionGlobal(int index);

// The node slot of action `index` for deck `deck` (0 or 1); global actions ignore the deck.
// -1 for an index outside 0-639 or a per-deck action with a deck other than 0 or 1.
int GetActionNodeSlot(int index, int deck);
