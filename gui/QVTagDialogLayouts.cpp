/*
 * Builds three dialogs from small helpers: the line functions each create one row of labels and
 * fields, addLabel and addText give them a common border, and finish attaches the result to the
 * parent. Controls are children of the parent and are found again by window id, which is how
 * widenLabels reaches the labels once the rows exist. The tag editor also leaves pointers to its
 * two boxes in lastTagDialogBoxes so that they can be retitled.
 */
#include "gui/QVTagDialogLayouts.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

using namespace QVTagDialogIds;

// The position in this table is the key index, and albumLine adds the entries in this order, so
// reordering them would change what a selection means. Entries 1 to 12 are the major keys from A
// up to Ab, and each minor key stands 12 further on: 4 is C, 16 is Cm.
char const* const kTagDialogKeys[kTagDialogKeyCount] = {
    "--",     "11/A",   "06/Bb",   "01/B",    "08/C",    "03/Db",   "10/D",    "05/Eb",   "12/E",
    "07/F",   "02/Gb",  "09/G",    "04/Ab",   "08m/Am",  "03m/Bbm", "10m/Bm",  "05m/Cm",  "12m/Dbm",
    "07m/Dm", "02m/Ebm", "09m/Em", "04m/Fm",  "11m/Gbm", "06m/Gm",  "01m/Abm"};

// The pointers are borrowed from the sizer tree of the last tag editor, so they may be used only
// while that layout exists.
QVTagDialogBoxes& lastTagDialogBoxes() {
  static QVTagDialogBoxes boxes;
  return boxes;
}

namespace {

constexpr int kBorder = 5;
// A box sizer aligns its items only across its own direction and its items fill it across
// when stretched; the toolkit refuses flags it would ignore. So "centred" is vertical
// centring in a row and horizontal centring in a column, and a stretched item carries no
// alignment.
constexpr int kCentred = wxALIGN_CENTER_VERTICAL;        // in a horizontal box
constexpr int kCentredInColumn = wxALIGN_CENTER_HORIZONTAL;  // in a vertical box

// SetSizer hands the sizer to the parent, which then deletes it; without that step the returned
// sizer is the caller's to attach or delete.
wxSizer* finish(wxWindow* parent, wxSizer* outer, bool fit, bool setSizer) {
  if (!setSizer) return outer;
  parent->SetSizer(outer);
  if (fit) outer->SetSizeHints(parent);
  return outer;
}

// wxST_NO_AUTORESIZE keeps the given width when the text is changed later, so the fields beside
// the labels stay in line until widenLabels sets a new width.
void addLabel(wxWindow* parent, wxSizer* line, int id, char const* text, int width, long style = 0) {
  line->Add(new wxStaticText(parent, id, wxGetTranslation(text), wxDefaultPosition, wxSize(width, -1),
                             style | wxST_NO_AUTORESIZE),
            0, kCentred | wxALL, kBorder);
}

void addText(wxWindow* parent, wxSizer* line, int id, wxSize size, long style = 0, int flags = kCentred) {
  line->Add(new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, size, style), 0, flags | wxALL, kBorder);
}

wxBoxSizer* titleLine(wxWindow* parent) {
  auto* line = new wxBoxSizer(wxHORIZONTAL);
  addLabel(parent, line, kTitleLabel, "Title", 60);
  addText(parent, line, kTitle, wxSize(340, -1), 0, 0);
  return line;
}

wxBoxSizer* artistLine(wxWindow* parent) {
  auto* line = new wxBoxSizer(wxHORIZONTAL);
  addLabel(parent, line, kArtistLabel, "Artist", 60);
  addText(parent, line, kArtist, wxSize(340, -1));
  return line;
}

// The widths make this row end where the title field ends: 230 + 40 + 50 plus a border of 5 on
// both sides of each of the three items is 350, the same as 340 + 10.
wxBoxSizer* albumLine(wxWindow* parent) {
  auto* line = new wxBoxSizer(wxHORIZONTAL);
  addLabel(parent, line, kAlbumLabel, "Album", 60);
  addText(parent, line, kAlbum, wxSize(230, -1));
  addLabel(parent, line, kKeyLabel, "Key", 40, wxALIGN_RIGHT);
  wxArrayString keys;
  for (char const* key : kTagDialogKeys) keys.Add(wxGetTranslation(key));
  line->Add(new wxComboBox(parent, kKey, wxEmptyString, wxDefaultPosition, wxSize(50, -1), keys,
                           wxCB_DROPDOWN | wxCB_READONLY),
            0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
  return line;
}

wxBoxSizer* numbersLine(wxWindow* parent) {
  auto* line = new wxBoxSizer(wxHORIZONTAL);
  addLabel(parent, line, kTrackLabel, "Track", 60);
  addText(parent, line, kTrack, wxSize(50, -1));
  addLabel(parent, line, kYearLabel, "Year", 40, wxALIGN_RIGHT);
  addText(parent, line, kYear, wxSize(50, -1));
  addLabel(parent, line, kGenreLabel, "Genre", 40, wxALIGN_RIGHT);
  addText(parent, line, kGenre, wxSize(120, -1));
  return line;
}

wxBoxSizer* commentLine(wxWindow* parent) {
  auto* line = new wxBoxSizer(wxHORIZONTAL);
  // The label has no centring flag, so it stays at the top beside the 60 pixel high field.
  line->Add(new wxStaticText(parent, kCommentLabel, wxGetTranslation("Comment"), wxDefaultPosition, wxSize(60, -1),
                             wxST_NO_AUTORESIZE),
            0, wxALL, kBorder);
  addText(parent, line, kComment, wxSize(340, 60), wxTE_MULTILINE);
  return line;
}

// The label's width for its text: fixed-width labels would cut a longer word ("Comment" in a
// larger font, or a translation) rather than grow.
int fittedWidth(wxWindow* label) {
  // Taking the larger value means a call never narrows a label: a minimum of 60 with a text of 75
  // gives 79, with a text of 30 it stays 60.
  return std::max(label->GetMinSize().GetWidth(), label->GetTextExtent(label->GetLabel()).GetWidth() + 4);
}

// The left column needs two passes, because its common width is known only once all five labels
// are measured. Ids that are not found are skipped.
void widenLabels(wxWindow* parent) {
  int column = 0;
  for (int id : {kTitleLabel, kArtistLabel, kAlbumLabel, kTrackLabel, kCommentLabel}) {
    if (wxWindow* label = parent->FindWindow(id)) column = std::max(column, fittedWidth(label));
  }
  for (int id : {kTitleLabel, kArtistLabel, kAlbumLabel, kTrackLabel, kCommentLabel}) {
    if (wxWindow* label = parent->FindWindow(id)) label->SetMinSize(wxSize(column, -1));
  }
  for (int id : {kKeyLabel, kYearLabel, kGenreLabel}) {
    if (wxWindow* label = parent->FindWindow(id)) label->SetMinSize(wxSize(fittedWidth(label), -1));
  }
}

wxButton* addButton(wxWindow* parent, wxSizer* row, int id, char const* text, int flags = kCentred) {
  auto* button = new wxButton(parent, id, wxGetTranslation(text));
  row->Add(button, 0, flags | wxALL, kBorder);
  return button;
}

}  // namespace

wxSizer* EditTagDialogFunc(wxWindow* parent, bool fit, bool setSizer) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  auto* inner = new wxBoxSizer(wxVERTICAL);

  QVTagDialogBoxes& boxes = lastTagDialogBoxes();
  // The box is created before the controls it surrounds, which are its siblings, so that it lies
  // beneath them.
  auto* fileBox = new wxStaticBox(parent, -1, wxGetTranslation("Filename"));
  boxes.file = new wxStaticBoxSizer(fileBox, wxHORIZONTAL);
  boxes.file->Add(new wxTextCtrl(parent, kFileName, wxEmptyString, wxDefaultPosition, wxSize(410, -1), wxTE_READONLY),
                  0, kCentred | wxLEFT | wxBOTTOM, kBorder);
  inner->Add(boxes.file, 0, wxEXPAND | wxALL, kBorder);

  auto* tagBox = new wxStaticBox(parent, -1, wxGetTranslation("Tag info"));
  boxes.tag = new wxStaticBoxSizer(tagBox, wxVERTICAL);
  boxes.tag->Add(titleLine(parent), 0, wxEXPAND | wxTOP, kBorder);
  boxes.tag->Add(artistLine(parent), 0, wxEXPAND, 0);
  boxes.tag->Add(albumLine(parent), 0, wxEXPAND, 0);
  boxes.tag->Add(numbersLine(parent), 0, wxEXPAND, 0);
  boxes.tag->Add(commentLine(parent), 0, wxEXPAND, 0);
  inner->Add(boxes.tag, 0, kCentredInColumn | wxALL, kBorder);
  outer->Add(inner, 0, wxEXPAND | wxALL, kBorder);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  addButton(parent, buttons, kUpdate, "Update")->SetDefault();
  addButton(parent, buttons, kCancel, "Cancel");
  outer->Add(buttons, 0, kCentredInColumn | wxLEFT | wxRIGHT | wxBOTTOM, kBorder);
  // This has to come before finish, whose SetSizeHints measures the minimum widths set here.
  widenLabels(parent);
  return finish(parent, outer, fit, setSizer);
}

// A parent without a sizer gets only the new label widths, since there is nothing to lay out or
// measure.
void fitTagDialogLabels(wxWindow* parent) {
  widenLabels(parent);
  if (wxSizer* sizer = parent->GetSizer()) {
    sizer->Layout();
    sizer->SetSizeHints(parent);
  }
}

wxSizer* AddToListDialogFunc(wxWindow* parent, bool fit, bool setSizer) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  // The two sentences are looked up separately, so a translation needs an entry for each.
  wxString const text = wxGetTranslation("Add files") + "\n" + wxGetTranslation("This may take some time");
  outer->Add(new wxStaticText(parent, kAddText, text, wxDefaultPosition, wxSize(480, -1),
                              wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE),
             0, kCentredInColumn | wxALL, 10);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  addButton(parent, buttons, kAddFiles, "Add files");
  addButton(parent, buttons, kAddFolder, "Add folder")->SetDefault();
  addButton(parent, buttons, kImportLibrary, "Import iTunes Library");
  addButton(parent, buttons, kAddPlaylist, "Add Playlist", wxEXPAND);
  outer->Add(buttons, 0, kCentredInColumn | wxALL, kBorder);
  return finish(parent, outer, fit, setSizer);
}

// The list is created empty, and its fixed width of 200 keeps the dialog's size independent of the
// entries added later.
wxSizer* LanguageDialogFunc(wxWindow* parent, bool fit, bool setSizer) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  auto* line = new wxBoxSizer(wxHORIZONTAL);
  line->Add(new wxChoice(parent, kLanguageChoice, wxDefaultPosition, wxSize(200, -1)), 0, kCentred | wxALL, kBorder);
  line->Add(new wxButton(parent, kLanguageOk, wxGetTranslation("OK")), 0, kCentred | wxALL, kBorder);
  outer->Add(line, 0, kCentredInColumn | wxALL, 15);
  return finish(parent, outer, fit, setSizer);
}
