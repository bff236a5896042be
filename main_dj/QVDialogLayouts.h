// The control layouts of the dialogs that CCatchEventsDialog carries: each builds its controls
// into `parent` and returns the outer sizer. With setSizer the sizer becomes the parent's;
// with callFit as well, the parent is fitted to it. Main thread.
#pragma once

class wxSizer;
class wxWindow;

// Tempo dialog: "BPM value" 10097 and the value field 10098, Tap Beat 10099, the mode radio
// box 10100, OK and Cancel.
wxSizer* EditDialogFunc(wxWindow* parent, bool callFit, bool setSizer);
// Column order dialog: the prompt 10131, the column list 10132, Move Up 10133, Move Down 10134.
wxSizer* OrderColumnsDialogFunc(wxWindow* parent, bool callFit, bool setSizer);
