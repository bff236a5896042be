// The overlay editor's dialog under Xvfb: its controls' events reach the hook of their kind,
// and its own buttons never end the modal dialog.
#include "gui_nodes/video/QVOverlayEditorDialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/clrpicker.h>
#include <wx/fontpicker.h>

#include <vector>

#include "tests/gui/DialogEvents.h"
#include "tests/gui/WxAppScope.h"

namespace {

using dialogevents::passedOn;

using namespace QVOverlayEditorIds;

// Records the hooks as they are dispatched.
class RecordingDialog : public QVOverlayEditorDialog {
 public:
  // The hooks below only note their argument and do not call the base class, so a test sees the
  // dispatch alone, without any editing behind it.
  RecordingDialog() : QVOverlayEditorDialog(nullptr, "overlay") {}
  std::vector<int> sliders, buttons, radios, toggled, selected;
  int fonts = 0, colours = 0;

 protected:
  void onOverlaySlider(int id) override { sliders.push_back(id); }
  void onOverlayButton(int id) override { buttons.push_back(id); }
  void onOverlayRadioButton(int id) override { radios.push_back(id); }
  void onOverlayFontChanged() override { ++fonts; }
  void onOverlayColourChanged() override { ++colours; }
  void onOverlayItemToggled(int index) override { toggled.push_back(index); }
  void onOverlayItemSelected(int index) override { selected.push_back(index); }
};

class QVOverlayEditorDialogTest : public testing::Test {
 protected:
  // A skip raised here keeps the test body from running, so the tests can create windows without
  // asking again.
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
  }
  WxAppScope app_;
};

}  // namespace

// Ids the editor does not know are mixed in among the known ones, such as 10208 for a slider and
// 10185 for a button. They must be missing from the recorded lists, while the known ones keep
// their order.
TEST_F(QVOverlayEditorDialogTest, EventsAreDispatchedByWindowId) {
  auto* dialog = new RecordingDialog;
  for (int id : {kSizeSlider, 10208, kRotationSlider, kOpacitySlider}) {
    wxScrollEvent drag(wxEVT_SCROLL_THUMBTRACK, id);
    EXPECT_TRUE(passedOn(dialog, drag)) << "slider events always go on";
  }
  EXPECT_EQ(dialog->sliders, (std::vector<int>{kSizeSlider, kRotationSlider, kOpacitySlider}));
  for (int id : {kAdd, kSave, kChooseFile, 10185}) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    passedOn(dialog, click);
  }
  EXPECT_EQ(dialog->buttons, (std::vector<int>{kAdd, kSave, kChooseFile}));
  // The grid range includes kGridLast; the id just after it and the title's id are no radio
  // buttons of the editor and reach no hook.
  for (int id : {kTypeText, kTypeImageOrVideo, kGridFirst, kGridLast, kGridLast + 1, kTitleText}) {
    wxCommandEvent radio(wxEVT_RADIOBUTTON, id);
    passedOn(dialog, radio);
  }
  EXPECT_EQ(dialog->radios, (std::vector<int>{kTypeText, kTypeImageOrVideo, kGridFirst, kGridLast}));
  for (int id : {kList, kList + 1}) {
    wxCommandEvent toggle(wxEVT_CHECKLISTBOX, id);
    // The row travels in the event's integer, not in its id: 3 and 4 are what the hooks must
    // receive.
    toggle.SetInt(3);
    EXPECT_TRUE(passedOn(dialog, toggle));
    wxCommandEvent select(wxEVT_LISTBOX, id);
    select.SetInt(4);
    EXPECT_TRUE(passedOn(dialog, select));
  }
  // Both kinds of event are sent from both pickers. Each counter ends at 1 because the kind and
  // the id have to match.
  for (int id : {kFontPicker, kColourPicker}) {
    wxFontPickerEvent font(dialog, id, *wxNORMAL_FONT);
    EXPECT_TRUE(passedOn(dialog, font));
    wxColourPickerEvent colour(dialog, id, *wxRED);
    EXPECT_TRUE(passedOn(dialog, colour));
  }
  EXPECT_EQ(dialog->fonts, 1);
  EXPECT_EQ(dialog->colours, 1);
  EXPECT_EQ(dialog->toggled, (std::vector<int>{3}));
  EXPECT_EQ(dialog->selected, (std::vector<int>{4}));
  dialog->Destroy();
}

TEST_F(QVOverlayEditorDialogTest, ItsButtonsLeaveTheModalDialogOpen) {
  RecordingDialog dialog;
  new wxButton(&dialog, kClear, "Clear");
  new wxButton(&dialog, 10250, "Other");
  // Queued before ShowModal and run by its event loop, which is the only time IsModal can be true.
  // Capturing the dialog by reference works because ShowModal does not return until the dialog
  // ends.
  dialog.CallAfter([&] {
    wxCommandEvent clear(wxEVT_BUTTON, kClear);
    dialog.ProcessWindowEvent(clear);
    EXPECT_TRUE(dialog.IsModal()) << "a known button does not end the dialog";
    // This click is also what lets the test finish: ShowModal returns only when something ends the
    // dialog, and it then gives the button's id.
    wxCommandEvent other(wxEVT_BUTTON, 10250);
    dialog.ProcessWindowEvent(other);
  });
  EXPECT_EQ(dialog.ShowModal(), 10250) << "a button the editor does not know ends it";
  EXPECT_EQ(dialog.buttons, (std::vector<int>{kClear}));
}
