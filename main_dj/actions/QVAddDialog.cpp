// The add dialog: four ways of filling the library (files, a folder, the iTunes library, a
// list file), offered when the library is empty and from the `add` button.
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "actions_dj/ActionVocabulary.h"
#include "actions_dj/Translations.h"
#include "common/QVLogging.h"
#include "common/QVStringWx.h"
#include "common/itunes/QViTunesDialogWx.h"
#include "gui/QVChooserDialogs.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "main_dj/actions/QVAddDialog.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/actions/QVListActions.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppState.h"

namespace {

constexpr int kMessageWrapWidth = 1000;
constexpr int kAddBorder = 5;

wxString addText(char const* name) { return toWx(getTextName(GetTextIndex(name))); }

// What each button does once the dialog has closed.
void runChoice(int id) {
  switch (id) {
    case kAddDialogFilesId: FAddFiles(0, 0, -1, nullptr); break;
    case kAddDialogFolderId: FAddDir(0, 0, -1, nullptr); break;
    case kAddDialogITunesId: {
      QVNodePlaylist* view = listViewNode("playlist");
      if (view != nullptr && view->shownList() != nullptr) iTunesImportDialog(view->shownList());
      break;
    }
    case kAddDialogListId: FImportList(100, 0, -1, nullptr); break;
    default: break;
  }
}

}  // namespace

CEventsAddDialog::CEventsAddDialog(wxWindow* parent, wxString const& message)
    : wxDialog(parent, wxID_ANY, addText("txt_addsongs_title"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* label = new wxStaticText(this, kAddDialogMessageId, message);
  label->Wrap(kMessageWrapWidth);
  column->Add(label, 0, wxALL, kAddBorder);
  for (auto const& [id, name] : {std::pair{kAddDialogFilesId, "txt_add_files"}, std::pair{kAddDialogFolderId, "txt_add_folder"},
                                 std::pair{kAddDialogITunesId, "txt_import_itunes"}, std::pair{kAddDialogListId, "txt_import_list"}}) {
    column->Add(new wxButton(this, id, addText(name)), 0, wxEXPAND | wxALL, kAddBorder);
    Bind(wxEVT_BUTTON, [this, id = id](wxCommandEvent&) { EndModal(id); }, id);
  }
  // Without a Cancel button the toolkit would map Escape to no button at all and keep the
  // dialog open; a first-run user must be able to dismiss it.
  Bind(wxEVT_CHAR_HOOK, &CEventsAddDialog::onCharHook, this);
  SetSizerAndFit(column);
  Centre(wxBOTH);
}

void CEventsAddDialog::onCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() != WXK_ESCAPE || !IsModal()) {
    event.Skip();
    return;
  }
  EndModal(wxID_CANCEL);
}

void FAddDialog(int value, int tag, int deck, QVDrawNode*) {
  QVLOG("FAddDialog param=%d, tag=%d, deck=%d", value, tag, deck);
  if (appState().objects.mainFrame == nullptr || listViewNode("playlist") == nullptr) return;
  wxString const message = addText(tag == kAddDialogEmptyLibraryTag ? "txt_add_dialog_msg1" : "txt_add_dialog_msg2") +
                           addText("txt_add_dialog_msg3");
  CEventsAddDialog dialog(appState().objects.mainFrame, message);
  runChoice(showButtonDialog(dialog, fromWx(dialog.GetTitle()), fromWx(message)));
}
