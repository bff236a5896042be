// The control layouts of the tempo and column order dialogs: each builds its controls into
// `parent` and returns the outer sizer. With setSizer the sizer becomes the parent's; with
// callFit as well, the parent is fitted to it. Main thread.
#pragma once

class wxSizer;
class wxWindow;

// The window ids the layouts give their controls. They are unique across every layout, so
// the dialog that catches their events knows the dialog by the id alone.
struct QVDialogLayoutIds {
  // Tempo dialog.
  static constexpr int kBpmLabelId = 10097;
  static constexpr int kBpmValueId = 10098;
  static constexpr int kTapBeatId = 10099;
  static constexpr int kBpmModeId = 10100;
  // Column order dialog.
  static constexpr int kColumnsPromptId = 10131;
  static constexpr int kColumnsListId = 10132;
  static constexpr int kMoveUpId = 10133;
  static constexpr int kMoveDownId = 10134;
};

// Tempo dialog: "BPM value" 10097 and the value field 10098, Tap Beat 10099, the mode radio
// box 10100, OK and Cancel.
wxSizer* EditDialogFunc(wxWindow* parent, bool callFit, bool setSizer);
// Column order dialog: the prompt 10131, the column list 10132, Move Up 10133, Move Down 10134.
wxSizer* OrderColumnsDialogFunc(wxWindow* parent, bool callFit, bool setSizer);
