// Trimming the built settings dialog to what has an effect on this system.
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "gui/QVPreferencesDialogPages.h"

#ifndef VELMORANT_VERSION
#define VELMORANT_VERSION "0.0.0"
#endif

char const* velmorantVersion() { return VELMORANT_VERSION; }

namespace {

// An id that is not found is passed over silently, so a renumbered control would simply stay
// visible.
void hide(wxDialog* dialog, int id) {
  if (wxWindow* w = dialog->FindWindow(id)) w->Hide();
}

void disable(wxDialog* dialog, int id) {
  if (wxWindow* w = dialog->FindWindow(id)) w->Disable();
}

// Ticking or unticking raises no event; the store sets these boxes once it loads.
void fixCheckBox(wxDialog* dialog, int id, bool ticked) {
  auto* box = dynamic_cast<wxCheckBox*>(dialog->FindWindow(id));
  if (box == nullptr) return;
  box->SetValue(ticked);
  box->Hide();
  box->Disable();
}

}  // namespace

void translatePreferencesDialog(wxDialog* dialog, bool runFromIDE) {
  if (dialog == nullptr) return;
  fixCheckBox(dialog, 10052, false);
  for (int id : {10053, 10068, 10066, 10067, 10074, 10072, 10073, 10130, 10129}) hide(dialog, id);
  for (int id : {10050, 10046, 10048}) fixCheckBox(dialog, id, false);
  fixCheckBox(dialog, 10047, true);
  hide(dialog, 10030);
  // Both lists are needed: 10020 and 10022, the input lists of decks A and B, stay visible but
  // greyed, while decks C and D, "Sampler + Mic" and "Microphone" vanish with their labels.
  for (int id : {10020, 10022, 10024, 10026, 10028, 10012, 10014, 10016}) disable(dialog, id);
  for (int id : {10011, 10012, 10013, 10014, 10015, 10016, 10023, 10025, 10027, 10028, 10024, 10026}) hide(dialog, id);

  // Video, Control and Broadcast have nothing behind them here.
  if (auto* notebook = dynamic_cast<wxNotebook*>(dialog->FindWindow(kPreferencesNotebookId))) {
    // Later pages move up after each deletion, so index 2 is deleted three times: 5, 4, 3, then 2
    // pages. The count check makes a second run harmless.
    for (int i = 0; i < 3 && notebook->GetPageCount() > 2; ++i) notebook->DeletePage(2);
    // Sizers leave out hidden controls, so sizes are worked out again from the inside: pages,
    // notebook, then dialog.
    for (size_t page = 0; page < notebook->GetPageCount(); ++page) notebook->GetPage(page)->Fit();
    notebook->Fit();
  }
  if (wxSizer* sizer = dialog->GetSizer()) {
    // Set before SetSizeHints, which takes this minimum into the dialog's.
    sizer->SetMinSize(400, 300);
    sizer->SetSizeHints(dialog);
  }
  dialog->Fit();

  if (auto* version = dynamic_cast<wxStaticText*>(dialog->FindWindow(10036))) {
    wxString label = wxString("v") + velmorantVersion();
    if (runFromIDE) label += " (IDE)";
    version->SetLabel(label);
  }
}
