// The application's default key handler: the node manager calls it on the main thread with
// a key the focused control did not take. A few fixed keys come first (search, list font
// size, leaving the search); then a key mapped in shortcutTables().keys runs its control's
// shortcut slot, or, in learn mode, is assigned to the control that has the learn focus.
#pragma once

class QVDrawNode;

// Whether the key was consumed; keys of 8000 and above and masks above 31 are left to the
// toolkit (false).
bool FOnCharDefaultHandler(int key, int modifiers, QVDrawNode* node);
