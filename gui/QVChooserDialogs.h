// The modal choosers through which the library actions ask the user for something: files to
// open, a file to save, a folder, a day, and which button of a small button dialog. Main
// thread only. A process-wide responder can answer them instead of showing a window, so that
// tests and headless runs never block on a chooser nobody can click (as QVDialogs does for
// the message boxes).
#pragma once

#include <cstdint>
#include <vector>

#include "common/QVString.h"

class wxDialog;
class wxWindow;

// One file to open or to write, with where the chooser starts.
struct TQVFileChoice {
  QVString title;
  QVString folder;    // where the chooser starts; "" for the toolkit's choice
  QVString wildcard;  // "Description (*.ext)|*.ext"
  bool save = false;  // save (with the overwrite question) rather than open an existing file
  QVString name;      // the file name a save chooser offers at first; "" for none
};

// The file chosen and the entry of the wildcard's type list the user left chosen (0 the first).
struct TQVChosenFile {
  QVString path;  // "" when cancelled
  int type = 0;
};

class QVChooserResponder {
 public:
  virtual ~QVChooserResponder() = default;
  // The chosen paths; empty when cancelled. `save` asks for one new file name.
  virtual std::vector<QVString> chooseFiles(QVString const& title, QVString const& wildcard, bool save,
                                            bool multiple) = 0;
  // "" when cancelled.
  virtual QVString chooseFolder(QVString const& title) = 0;
  // True with the chosen day (the calendar's value in milliseconds since 1970); false for
  // the dialog's "None" button.
  virtual bool chooseDay(int64_t& milliseconds) = 0;
  // The id of the button that ended a button dialog, or 0 when it was closed without one.
  virtual int chooseButton(QVString const& title, QVString const& message) = 0;
  // One file, "" when cancelled; by default the first of chooseFiles.
  virtual QVString chooseFile(TQVFileChoice const& choice);
  // One file and the type chosen for it; by default chooseFile's file, of the first type.
  virtual TQVChosenFile chooseFileAndType(TQVFileChoice const& choice);
};

// Null (the default) shows real windows. The responder is not owned.
void setChooserResponder(QVChooserResponder* responder);
QVChooserResponder* chooserResponder();

// Open (one or several files) and save choosers over the application's top window; the open
// chooser lists only existing files, the save chooser asks before it names an existing one.
// Both change the working folder to where the user went (nothing depends on it after start).
std::vector<QVString> showOpenFilesDialog(QVString const& title, QVString const& wildcard, bool multiple);
QVString showSaveFileDialog(QVString const& title, QVString const& wildcard);
QVString showFolderDialog(QVString const& title);
// One file to open or to write over `parent`, starting in the choice's folder; "" when the
// user cancels.
QVString chooseFile(wxWindow* parent, TQVFileChoice const& choice);
// The same, with the entry of the type list the user chose (for a save chooser whose types
// are formats to write).
TQVChosenFile chooseFileAndType(wxWindow* parent, TQVFileChoice const& choice);
// A modal dialog the caller built: the responder answers with a button id instead of showing
// it; otherwise the dialog runs and the id it ended with is returned.
int showButtonDialog(wxDialog& dialog, QVString const& title, QVString const& message);
