// The three modal dialogs through which the system asks and informs the user. Main thread
// only. A process-wide responder can answer them instead of showing a window, so that tests
// and headless runs never block on a dialog nobody can click.
#pragma once

#include "common/QVString.h"

class QVDialogResponder {
 public:
  virtual ~QVDialogResponder() = default;
  // Called with the title the window would have shown.
  virtual bool confirm(QVString const& message, QVString const& title) = 0;
  virtual void inform(QVString const& message, QVString const& title) = 0;
  virtual QVString askText(QVString const& message, QVString const& caption, QVString const& defaultText) = 0;
};

// Null (the default) shows real windows. The responder is not owned.
void setDialogResponder(QVDialogResponder* responder);

// Yes/No over the application's top window; an empty title shows the product's name.
bool showConfirmationDialog(QVString const& message, QVString const& title);
// A centred box with an OK button and no parent.
void showMessageDialog(QVString const& message, QVString const& title);
// A centred text entry prefilled with defaultText; "" when the user cancels.
QVString showGetTextFromUserDialog(QVString const& message, QVString const& caption, QVString const& defaultText);
