// The library lists' actions from the skin's list section: list files in and out, new and
// deleted lists, adding files and folders (directly or through the add dialog), clearing,
// removing and moving rows, highlight colours, shuffling and sorting; the media-type filters
// and the History's date filter; the search entry. Most act on the list of the list view that
// last had the keyboard focus; the add actions on the current list view.
//
// Main thread only: every chooser and question is modal and goes through the chooser and
// dialog seams (gui/QVChooserDialogs.h, gui/QVDialogs.h). The lists lock themselves.
#pragma once

#include "gui_nodes/video/QVKaraokeSingersList.h"  // OnSidelistChanged, the side list's change callback

#include <atomic>
#include <cstdint>

#include "common/QVString.h"
#include "main_dj/actions/QVActionHandlerRegistry.h"

class QVDrawNode;
class QVList;

// --- List files, rows and lists (QVListActions.cpp) ---
void FSortList(int value, int tag, int deck, QVDrawNode* node);
// value 100 (the add dialog's list button) appends; anything else replaces the list's rows.
void FImportList(int value, int tag, int deck, QVDrawNode* node);
void FExportList(int value, int tag, int deck, QVDrawNode* node);
void FNewList(int value, int tag, int deck, QVDrawNode* node);
void FDeleteList(int value, int tag, int deck, QVDrawNode* node);
void FAddFiles(int value, int tag, int deck, QVDrawNode* node);
void FAddDir(int value, int tag, int deck, QVDrawNode* node);
void FClearList(int value, int tag, int deck, QVDrawNode* node);
void FRemoveLine(int value, int tag, int deck, QVDrawNode* node);
void FDragLineUp(int value, int tag, int deck, QVDrawNode* node);
void FDragLineDown(int value, int tag, int deck, QVDrawNode* node);
void FDragLineTop(int value, int tag, int deck, QVDrawNode* node);
void FDragLineBottom(int value, int tag, int deck, QVDrawNode* node);
void FShuffle(int value, int tag, int deck, QVDrawNode* node);
// tag -1 clears, 0..6 the row colours.
void FSetHighlightColor(int value, int tag, int deck, QVDrawNode* node);
void FSelectPlaylistTab(int value, int tag, int deck, QVDrawNode* node);
// "set" -> "set.m3u"; a name holding ".m3u" in any case stays.
QVString listExportPath(QVString const& chosen);
// The list the list actions act on: the last focused view's, else the current view's.
QVList* focusedListForActions();

// --- The add dialog (QVAddDialog.cpp) ---
// tag 100: asked for because the library is empty (its message says so).
void FAddDialog(int value, int tag, int deck, QVDrawNode* node);
inline constexpr int kAddDialogEmptyLibraryTag = 100;
inline constexpr int kAddDialogMessageId = 10092;
inline constexpr int kAddDialogFilesId = 10093;
inline constexpr int kAddDialogFolderId = 10094;
inline constexpr int kAddDialogITunesId = 10095;
inline constexpr int kAddDialogListId = 10096;

// --- Filters (QVListFilterActions.cpp) ---
// tag 0 audio, 1 video, 2 karaoke (radio buttons: the lit one ends filtering); others end.
void FSetFiltering(int value, int tag, int deck, QVDrawNode* node);
// Filters every list but the side list; an open time range, not sticky.
void SetFilteringForAllLists(int const* genres, int mediaType, int yearMin, int yearMax, int bpmMin, int bpmMax,
                             QVString const& artist, QVString const& album, bool onlyNew);
void FHistoryFilterDate(int value, int tag, int deck, QVDrawNode* node);
// The day's first second from the calendar's milliseconds (64-bit: dates past 2038 are fine);
// -1 before 1970.
int64_t historyDayStart(int64_t calendarMilliseconds);

// --- The search entry (QVSearchActions.cpp) ---
void FSearchStop(int value = 0, int tag = 0, int deck = 0, QVDrawNode* node = nullptr);
// value: 1 edited by the user, 2 set by the program, 16 focus gained, 32 focus lost.
void OnFunctionEditText_Search(int value, int tag, int deck, QVDrawNode* node);
bool OnCharEditText_Search(int key, int modifiers, QVDrawNode* node);

TQVHandlerTable listActionHandlers();
TQVHandlerTable listFilterActionHandlers();
TQVHandlerTable searchActionHandlers();
