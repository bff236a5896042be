// The dialog base under Xvfb: which events go on to the toolkit, and how a modal dialog ends.
#include "gui/CCatchEventsDialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>

#include "tests/gui/DialogEvents.h"
#include "tests/gui/WxAppScope.h"

namespace {

using dialogevents::press;
using dialogevents::passedOn;

class CCatchEventsDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    // The skip in SetUp keeps the test body from running, so no dialog is built without a started
    // toolkit.
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
  }
  WxAppScope app_;
};

}  // namespace

TEST_F(CCatchEventsDialogTest, EachKindOfEventIsPassedOnOrSwallowed) {
  auto* dialog = new CCatchEventsDialog(nullptr, wxID_ANY, "events");
  wxScrollEvent drag(wxEVT_SCROLL_THUMBTRACK, 10207);
  EXPECT_TRUE(passedOn(dialog, drag)) << "slider events always go on";
  wxCommandEvent check(wxEVT_CHECKBOX, 10300);
  EXPECT_FALSE(passedOn(dialog, check)) << "check boxes are swallowed";
  wxCommandEvent doubleClick(wxEVT_LISTBOX_DCLICK, 10177);
  EXPECT_TRUE(passedOn(dialog, doubleClick));
  // A wx top-level window is released with Destroy rather than delete, since events may still be
  // pending for it.
  dialog->Destroy();
}

TEST_F(CCatchEventsDialogTest, AModalDialogEndsWithAnUnknownButtonsIdOrCancelFromItsCloseBox) {
  struct Case {
    int buttonId;  // 0: the close box
    int result;
  };
  for (Case c : {Case{10250, 10250}, Case{wxID_OK, wxID_OK}, Case{0, wxID_CANCEL}}) {
    SCOPED_TRACE(c.buttonId);
    CCatchEventsDialog dialog(nullptr, wxID_ANY, "modal");
    if (c.buttonId != 0) new wxButton(&dialog, c.buttonId, "Update");
    // ShowModal blocks, so the action is queued first and runs inside the modal loop. Done
    // directly here, it would come before there is a modal dialog to end, and ShowModal would then
    // wait for ever. Capturing by reference is fine because the loop ends before c and dialog go
    // out of scope.
    dialog.CallAfter([&] {
      if (c.buttonId != 0)
        press(&dialog, c.buttonId);
      else
        dialog.Close(false);
    });
    EXPECT_EQ(dialog.ShowModal(), c.result);
  }
}
