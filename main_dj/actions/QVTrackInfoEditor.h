// The track information editor: the tags of the track at the list cursor, shown in a modal
// dialog and, when the user changed anything, written into the audio file's tags and the
// database record. The musical key is kept in the database only.
//
// Main thread only.
#pragma once

class QVDrawNode;
class QVList;
class QVString;

// The action handler (skin action and list menus): edits the track at the main cursor of the
// track list view that last had the keyboard focus. Its arguments are not used.
void FEditFileInfo(int value, int id, int deck, QVDrawNode* node);
// The same for the main cursor of `list`; nothing for null, no cursor or an unreadable row.
void editTrackInfo(QVList* list);

// The number test of the track and year fields: empty, or an optional sign and then nothing
// but the digits 0 to 9.
bool isTagNumberText(QVString const& text);

struct TQVHandlerTable;
// The editor's action handler, for the binding.
TQVHandlerTable trackInfoEditorHandlerTable();
