// The overlay list in the editor's check list.
#include <wx/checklst.h>

#include "gui_nodes/video/QVSimpleOverlays.h"

void QVSimpleOverlays::addItemsToCheckListBox(wxCheckListBox* box) const {
  if (box == nullptr) return;
  for (auto const& [label, checked] : checkListEntries()) {
    unsigned const row = static_cast<unsigned>(box->Append(wxString::FromUTF8(label)));
    box->Check(row, checked);
  }
}
