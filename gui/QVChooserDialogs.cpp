/*
 * Shows file, folder and button dialogs, or lets an installed responder answer in their place
 * without opening a window. Each function asks for the responder first and builds a toolkit dialog
 * only when there is none. Cancelling a file or folder dialog gives an empty result, not an error,
 * so callers must test for it.
 */
#include "gui/QVChooserDialogs.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>

#include <atomic>

#include "common/QVStringWx.h"

namespace {

// Not owned: whoever installs a responder must keep it alive until another, or null, is stored.
// Each function loads the pointer once into a local, so the one tested is the one called.
std::atomic<QVChooserResponder*> gChooserResponder{nullptr};

wxWindow* topWindow() { return wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr; }

}  // namespace

void setChooserResponder(QVChooserResponder* responder) { gChooserResponder.store(responder); }
QVChooserResponder* chooserResponder() { return gChooserResponder.load(); }

std::vector<QVString> showOpenFilesDialog(QVString const& title, QVString const& wildcard, bool multiple) {
  if (QVChooserResponder* r = gChooserResponder.load()) return r->chooseFiles(title, wildcard, false, multiple);
  // The change-directory flag moves the whole process to the chosen folder, which affects relative
  // paths used afterwards.
  long const style = wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR | (multiple ? wxFD_MULTIPLE : 0);
  wxFileDialog dialog(topWindow(), toWx(title), "", "", toWx(wildcard), style);
  std::vector<QVString> out;
  if (dialog.ShowModal() != wxID_OK) return out;
  wxArrayString paths;
  // The toolkit requires GetPaths for a multiple-choice dialog; GetPath is valid only for a single
  // choice.
  if (multiple) {
    dialog.GetPaths(paths);
  } else {
    paths.Add(dialog.GetPath());
  }
  for (wxString const& p : paths) out.push_back(fromWx(p));
  return out;
}

QVString showSaveFileDialog(QVString const& title, QVString const& wildcard) {
  // The overwrite question belongs to the toolkit dialog, so a responder's path comes back without
  // one.
  if (QVChooserResponder* r = gChooserResponder.load()) {
    std::vector<QVString> const chosen = r->chooseFiles(title, wildcard, true, false);
    return chosen.empty() ? QVString() : chosen.front();
  }
  wxFileDialog dialog(topWindow(), toWx(title), "", "", toWx(wildcard), wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR);
  return dialog.ShowModal() == wxID_OK ? fromWx(dialog.GetPath()) : QVString();
}

QVString showFolderDialog(QVString const& title) {
  if (QVChooserResponder* r = gChooserResponder.load()) return r->chooseFolder(title);
  wxDirDialog dialog(topWindow(), toWx(title), "");
  return dialog.ShowModal() == wxID_OK ? fromWx(dialog.GetPath()) : QVString();
}

// Title and message reach only the responder; the real dialog shows its own texts. The responder's
// number stands in for ShowModal's result, so it must be a value the caller expects from that
// dialog.
int showButtonDialog(wxDialog& dialog, QVString const& title, QVString const& message) {
  if (QVChooserResponder* r = gChooserResponder.load()) return r->chooseButton(title, message);
  return dialog.ShowModal();
}

QVString QVChooserResponder::chooseFile(TQVFileChoice const& choice) {
  std::vector<QVString> const paths = chooseFiles(choice.title, choice.wildcard, choice.save, false);
  return paths.empty() ? QVString() : paths.front();
}

// No filter is picked here, so the type is reported as 0, the first one.
TQVChosenFile QVChooserResponder::chooseFileAndType(TQVFileChoice const& choice) { return {chooseFile(choice), 0}; }

QVString chooseFile(wxWindow* parent, TQVFileChoice const& choice) {
  if (QVChooserResponder* r = gChooserResponder.load()) return r->chooseFile(choice);
  return chooseFileAndType(parent, choice).path;
}

TQVChosenFile chooseFileAndType(wxWindow* parent, TQVFileChoice const& choice) {
  if (QVChooserResponder* r = gChooserResponder.load()) return r->chooseFileAndType(choice);
  long const style = choice.save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  wxFileDialog dialog(parent, toWx(choice.title), wxEmptyString, wxEmptyString, toWx(choice.wildcard), style);
  // An empty folder or name leaves the dialog's own default in place; both must be set before it
  // is shown.
  if (!choice.folder.isEmpty()) dialog.SetDirectory(toWx(choice.folder));
  if (!choice.name.isEmpty()) dialog.SetFilename(toWx(choice.name));
  if (dialog.ShowModal() != wxID_OK) return {};
  // The filter index counts from 0 in the order of the wildcard's entries, so reordering the
  // wildcard changes its meaning for the caller.
  return {fromWx(dialog.GetPath()), dialog.GetFilterIndex()};
}
