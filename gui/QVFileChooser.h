// The file choosers through which the user names a file to open or to write. Main thread
// only. Like the message dialogs (QVDialogs.h), a process-wide responder can answer them
// instead of showing a window, so tests and headless runs never block on a chooser.
#pragma once

#include "common/QVString.h"

class wxWindow;

struct TQVFileChoice {
  QVString title;
  QVString folder;    // where the chooser starts; "" for the toolkit's choice
  QVString wildcard;  // "Description (*.ext)|*.ext"
  bool save = false;  // save (with the overwrite question) rather than open an existing file
};

class QVFileChooserResponder {
 public:
  virtual ~QVFileChooserResponder() = default;
  // The chosen path, "" for a cancel.
  virtual QVString chooseFile(TQVFileChoice const& choice) = 0;
};

// Null (the default) shows real windows. The responder is not owned.
void setFileChooserResponder(QVFileChooserResponder* responder);

// The chosen path (UTF-8), "" when the user cancels.
QVString chooseFile(wxWindow* parent, TQVFileChoice const& choice);
