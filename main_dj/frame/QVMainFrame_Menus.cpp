// The main frame's menu bar ("&Help" with About and Preferences, which GTK keeps in the
// window's own menu) and the question before the application quits.
#include <wx/menu.h>

#include "actions_dj/ActionVocabulary.h"
#include "actions_dj/Translations.h"
#include "common/QVLogging.h"
#include "gui/QVDialogs.h"
#include "main_dj/frame/QVMainFrame.h"

void QVMainFrame::buildMenuBar() {
  auto* help = new wxMenu;
  help->Append(wxID_ABOUT, "&About...");
  help->Append(wxID_PREFERENCES, "&Preferences...");
  auto* bar = new wxMenuBar;
  bar->Append(help, "&Help");
  SetMenuBar(bar);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { if (aboutHandler_) aboutHandler_(); }, wxID_ABOUT);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { if (preferencesHandler_) preferencesHandler_(); }, wxID_PREFERENCES);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(false); }, wxID_EXIT);
}

bool QVMainFrame::confirmExit() {
  return showConfirmationDialog(getTextName(GetTextIndex("txt_confirm_exit")), "Velmorant");
}
