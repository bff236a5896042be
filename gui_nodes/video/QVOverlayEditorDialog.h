// The overlay editor's dialog: the controls of its layout (CfgVideoOverlayPageFunc) by window
// id, and a hook for each kind of control, called when one of the editor's controls sends
// its event; QVOverlayEditorWindow holds the editor's handlers as these hooks. Its buttons
// count as known, so a press the editor refuses (a Clear not confirmed) never ends the modal
// dialog.
// Main thread only.
#pragma once

#include "gui/CCatchEventsDialog.h"

namespace QVOverlayEditorIds {
constexpr int kTitleText = 10176;
constexpr int kList = 10177;
constexpr int kAdd = 10178;
constexpr int kRemove = 10179;
constexpr int kUp = 10180;
constexpr int kDown = 10181;
constexpr int kClear = 10182;
constexpr int kLoad = 10183;
constexpr int kSave = 10184;
constexpr int kTypeText = 10186;
constexpr int kTypeImageOrVideo = 10187;
constexpr int kNameField = 10189;
constexpr int kSetText = 10190;
constexpr int kFontPicker = 10191;
constexpr int kColourPicker = 10192;
constexpr int kFileField = 10194;
constexpr int kChooseFile = 10195;
constexpr int kGridFirst = 10197;  // 10197 ... 10205, row by row from the top left
constexpr int kGridLast = 10205;
constexpr int kSizeSlider = 10207;
constexpr int kRotationSlider = 10209;
constexpr int kOpacitySlider = 10211;
}  // namespace QVOverlayEditorIds

class QVOverlayEditorDialog : public CCatchEventsDialog {
 public:
  QVOverlayEditorDialog(wxWindow* parent, wxString const& title);

  // One of the layout's controls by id; null when the layout has none of that kind there.
  template <typename Control>
  Control* control(int id) {
    return dynamic_cast<Control*>(wxWindow::FindWindowById(id, this));
  }
  // The list's selected row, -1 with none.
  int selectedRow();
  // The slider's largest value (1 without the slider).
  int sliderMax(int id);

 protected:
  virtual void onOverlaySlider(int /*id*/) {}
  virtual void onOverlayButton(int /*id*/) {}
  virtual void onOverlayRadioButton(int /*id*/) {}
  virtual void onOverlayFontChanged() {}
  virtual void onOverlayColourChanged() {}
  virtual void onOverlayItemToggled(int /*index*/) {}
  virtual void onOverlayItemSelected(int /*index*/) {}

 private:
  ButtonUse onButton(int id) override;
  void onSlider(int id) override;
  void onRadioButton(int id) override;
  void onFontChanged(int id) override;
  void onColourChanged(int id) override;
  void onCheckListBox(int id, int index) override;
  void onListBox(int id, int index) override;
};
