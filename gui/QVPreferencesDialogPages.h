// The settings dialog's layout: a notebook of five pages (General, Audio Routing, Video,
// Control, Broadcast) with fixed window ids, and the trimming that leaves the user the first
// two. The layouts only build; bindings, handlers and list contents come afterwards.
//
// Each layout takes (parent, fit, set sizer) and returns its top vertical sizer; with set
// sizer it becomes the parent's sizer, and with fit too it sets the parent's size hints.
// Labels pass through the toolkit's translation lookup. Main thread only.
#pragma once

class wxDialog;
class wxSizer;
class wxWindow;

// The notebook of the settings dialog.
constexpr int kPreferencesNotebookId = 10000;

wxSizer* CfgDialogFunc(wxWindow* parent, bool fit = true, bool setSizer = true);
wxSizer* CfgGeneralPageFunc(wxWindow* parent, bool fit = true, bool setSizer = true);
wxSizer* CfgAudioPageFunc(wxWindow* parent, bool fit = true, bool setSizer = true);
wxSizer* CfgVideoPageFunc(wxWindow* parent, bool fit = true, bool setSizer = true);
wxSizer* CfgMidiTimecodePageFunc(wxWindow* parent, bool fit = true, bool setSizer = true);
wxSizer* CfgBroadcastPageFunc(wxWindow* parent, bool fit = true, bool setSizer = true);

// Hides and disables what has no effect here, deletes the Video, Control and Broadcast pages
// and writes the version label ("v" and the build's version, " (IDE)" when asked).
void translatePreferencesDialog(wxDialog* dialog, bool runFromIDE = false);

// The application's version, from the build.
char const* velmorantVersion();
