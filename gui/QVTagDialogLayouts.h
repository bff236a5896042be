// The layouts of three small dialogs: the tag editor, the add-to-list dialog and the choice
// list with an OK button (language chooser, library import). They only create controls and
// sizers; callers find the controls by window id, set labels and contents, show the dialog and
// read the result.
//
// Each takes (parent, fit, set sizer) and returns its outer vertical sizer; with set sizer it
// becomes the parent's sizer, and with fit too it sets the parent's size hints. Without set
// sizer the sizer comes back unattached and fit does nothing. Labels pass through the
// toolkit's translation lookup. Main thread only.
#pragma once

class wxSizer;
class wxStaticBoxSizer;
class wxWindow;

namespace QVTagDialogIds {
constexpr int kFileName = 10075;
constexpr int kTitleLabel = 10076;
constexpr int kTitle = 10077;
constexpr int kArtistLabel = 10078;
constexpr int kArtist = 10079;
constexpr int kAlbumLabel = 10080;
constexpr int kAlbum = 10081;
constexpr int kKeyLabel = 10082;
constexpr int kKey = 10083;
constexpr int kTrackLabel = 10084;
constexpr int kTrack = 10085;
constexpr int kYearLabel = 10086;
constexpr int kYear = 10087;
constexpr int kGenreLabel = 10088;
constexpr int kGenre = 10089;
constexpr int kCommentLabel = 10090;
constexpr int kComment = 10091;
constexpr int kUpdate = 5100;  // the toolkit's OK
constexpr int kCancel = 5101;  // the toolkit's Cancel
constexpr int kNo = 5104;      // the toolkit's No

constexpr int kAddText = 10092;
constexpr int kAddFiles = 10093;
constexpr int kAddFolder = 10094;
constexpr int kImportLibrary = 10095;
constexpr int kAddPlaylist = 10096;

constexpr int kLanguageChoice = 10101;
constexpr int kLanguageOk = 5100;
}  // namespace QVTagDialogIds

// The key combo box's entries, by key index 0 (no key) to 24.
constexpr int kTagDialogKeyCount = 25;
extern char const* const kTagDialogKeys[kTagDialogKeyCount];

// The boxes "Filename" and "Tag info" of the last tag editor laid out, for retitling; set by
// EditTagDialogFunc, null before the first. Main thread only.
struct QVTagDialogBoxes {
  wxStaticBoxSizer* file = nullptr;
  wxStaticBoxSizer* tag = nullptr;
};
QVTagDialogBoxes& lastTagDialogBoxes();

wxSizer* EditTagDialogFunc(wxWindow* parent, bool fit = true, bool setSizer = true);
// Widens the tag editor's labels to their texts (the left column to its widest, so the fields
// stay aligned), as set now: after the labels are translated too. Refits a parent whose sizer
// sets its size.
void fitTagDialogLabels(wxWindow* parent);
wxSizer* AddToListDialogFunc(wxWindow* parent, bool fit = true, bool setSizer = true);
wxSizer* LanguageDialogFunc(wxWindow* parent, bool fit = true, bool setSizer = true);
