// The overlay editor's window: the editor's layout (CfgVideoOverlayPageFunc) in its dialog, with
// the editor's handlers as the dialog's hooks, so each control's event takes the one path the
// dialog dispatches. A refused Clear or Set text is still a known button: it leaves the modal
// dialog open.
// Main thread only.
#pragma once

#include "gui_nodes/video/QVOverlayEditorDialog.h"

class QVOverlayEditorWindow : public QVOverlayEditorDialog {
 public:
  explicit QVOverlayEditorWindow(wxWindow* parent);

 protected:
  void onOverlayButton(int id) override;
  void onOverlaySlider(int id) override;
  void onOverlayRadioButton(int id) override;
  void onOverlayFontChanged() override;
  void onOverlayColourChanged() override;
  void onOverlayItemToggled(int index) override;
  void onOverlayItemSelected(int index) override;

 private:
  void add();
  void remove();
  void move(bool up);
  void clear();
  void load();
  void save();
  void setText();
  void chooseFile();
  void refreshSelected(int row);
};
