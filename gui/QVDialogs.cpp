#include "gui/QVDialogs.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include <atomic>

#include "common/QVStringWx.h"
#include "gui/QVMessageDialog.h"

namespace {

std::atomic<QVDialogResponder*> gResponder{nullptr};

constexpr char kProductName[] = "Velmorant";

}  // namespace

void setDialogResponder(QVDialogResponder* responder) { gResponder.store(responder); }

// The message boxes are the toolkit's generic ones (QVMessageDialog): ordinary dialogs of the
// toolkit's own, which behave the same on every desktop and can be driven by its event loop.
bool showConfirmationDialog(QVString const& message, QVString const& title) {
  QVString shownTitle = title.isEmpty() ? QVString(kProductName) : title;
  if (QVDialogResponder* r = gResponder.load()) return r->confirm(message, shownTitle);
  wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  QVMessageDialog dialog(parent, toWx(message), toWx(shownTitle), wxYES_NO | wxCENTRE);
  return dialog.ShowModal() == wxID_YES;
}

void showMessageDialog(QVString const& message, QVString const& title) {
  if (QVDialogResponder* r = gResponder.load()) {
    r->inform(message, title);
    return;
  }
  QVMessageDialog dialog(nullptr, toWx(message), toWx(title), wxOK | wxCENTRE);
  dialog.ShowModal();
}

QVString showGetTextFromUserDialog(QVString const& message, QVString const& caption, QVString const& defaultText) {
  if (QVDialogResponder* r = gResponder.load()) return r->askText(message, caption, defaultText);
  wxTextEntryDialog dialog(nullptr, toWx(message), toWx(caption), toWx(defaultText), wxOK | wxCANCEL | wxCENTRE);
  if (dialog.ShowModal() != wxID_OK) return QVString();
  return fromWx(dialog.GetValue());
}
