// Events sent to a dialog's controls as the toolkit sends them, for the dialog tests.
#pragma once

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/event.h>
#include <wx/window.h>

namespace dialogevents {

// A click as the toolkit sends it: a button event from the button itself.
inline void press(wxWindow* dialog, int id) {
  auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(id));
  ASSERT_NE(button, nullptr) << id;
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(button);
  button->Command(click);
}

// An event sent to the dialog; answers whether it was let go on.
inline bool passedOn(wxWindow* dialog, wxEvent& event) {
  event.Skip(false);
  dialog->ProcessWindowEvent(event);
  return event.GetSkipped();
}

}  // namespace dialogevents
