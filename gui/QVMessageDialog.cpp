#include "gui/QVMessageDialog.h"

#include <wx/dcclient.h>
#include <wx/sizer.h>

namespace {

// What a title bar takes beside its title: a close button (some window managers add a menu
// or a minimise button) and the margins around them.
constexpr int kTitleBarAllowance = 112;

}  // namespace

QVMessageDialog::QVMessageDialog(wxWindow* parent, wxString const& message, wxString const& title, long style)
    : wxGenericMessageDialog(parent, message, title, style) {}

int QVMessageDialog::titleBarWidth(wxWindow const& window, wxString const& title) {
  wxClientDC dc(const_cast<wxWindow*>(&window));
  dc.SetFont(window.GetFont().Bold());
  return dc.GetTextExtent(title).GetWidth() + kTitleBarAllowance;
}

void QVMessageDialog::AddMessageDialogDetails(wxSizer* sizer) {
  // The box is laid out around this sizer: a strut as wide as the title needs holds it open.
  sizer->Add(titleBarWidth(*this, GetTitle()), 0);
}
