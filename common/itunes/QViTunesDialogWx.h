// The iTunes import dialog: the user picks the whole library or one playlist to import into a
// list. Header-only so that the common library itself never links the toolkit; GUI code that
// includes it links the gui library. Main thread only.
#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/intl.h>
#include <wx/sizer.h>

#include "actions_dj/Translations.h"
#include "common/QVStringWx.h"
#include "common/itunes/QViTunes.h"
#include "gui/QVDialogs.h"

// The choice control's id, by which the dialog finds it in its layout.
inline constexpr int kiTunesChoiceId = 10101;
inline constexpr int kTextItunesNotInstalled = 42;
inline constexpr int kTextAddSongsTitle = 80;

// The language chooser's layout, which this dialog shares: a choice and an OK button in one
// centred row.
inline wxSizer* iTunesDialogLayout(wxWindow* parent) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxChoice(parent, kiTunesChoiceId, wxDefaultPosition, wxSize(200, -1)), 0, wxALIGN_CENTER | wxALL, 5);
  row->Add(new wxButton(parent, wxID_OK, wxGetTranslation("OK")), 0, wxALIGN_CENTER | wxALL, 5);
  column->Add(row, 0, wxALIGN_CENTER | wxALL, 15);
  parent->SetSizer(column);
  column->SetSizeHints(parent);
  return column;
}

inline void iTunesImportDialog(QViTunes& itunes, QVList* list) {
  if (!itunes.isOK()) {
    showMessageDialog(getTextName(kTextItunesNotInstalled), QVString());
    return;
  }
  wxDialog dialog(nullptr, wxID_ANY, toWx(getTextName(kTextAddSongsTitle)));
  iTunesDialogLayout(&dialog);
  auto* choice = static_cast<wxChoice*>(dialog.FindWindow(kiTunesChoiceId));
  choice->Clear();
  choice->Append("iTunes Library");
  for (QViTunes::iTunesPlaylist const& playlist : itunes.getPlaylists()) choice->Append(toWx(playlist.name));
  choice->SetSelection(0);
  dialog.Centre();
  int answer = dialog.ShowModal();
  int selected = choice->GetSelection();
  if ((answer == wxID_OK || answer == wxID_YES) && selected != wxNOT_FOUND) itunes.importIntoList(list, selected - 1);
}

inline void iTunesImportDialog(QVList* list) { iTunesImportDialog(*QViTunes::getInstance(), list); }
