/*
 * Builds the settings dialog as nested sizers. CfgDialogFunc creates the notebook and calls one
 * page builder per tab; each builder makes its controls through the small helpers at the top and
 * ends in finishPage. Controls are known to other code only by window id, and several ids are
 * counted up in loops, so inserting or reordering a loop entry shifts the ids after it and breaks
 * translatePreferencesDialog, which looks them up as literals. The texts and slider positions
 * given here are fixed starting values; nothing is read from the settings store.
 */
#include "gui/QVPreferencesDialogPages.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <initializer_list>

namespace {

constexpr int kBorder = 5;
constexpr int kLeadBorder = 10;
// Right alignment shows only while the control is wider than its text, so the second flag keeps
// the width fixed when the label is changed later.
constexpr int kRightText = wxALIGN_RIGHT | wxST_NO_AUTORESIZE;
// Broadcast row labels share one id that nothing looks up.
constexpr int kBroadcastLabelId = 10126;

// A height of -1 leaves the height to the toolkit, so rows follow the font size and only widths
// are fixed here.
wxSize width(int w) { return wxSize(w, -1); }

wxStaticText* text(wxWindow* parent, int id, char const* label, wxSize size = wxDefaultSize, long style = 0) {
  return new wxStaticText(parent, id, wxGetTranslation(label), wxDefaultPosition, size, style);
}

// Read-only, so the user can only pick entries: a list made without any, such as 10037, offers
// nothing until other code fills it. Entries are translated before they are added, so a selected
// text depends on the language while its index does not.
wxComboBox* list(wxWindow* parent, int id, int w, std::initializer_list<char const*> entries = {}) {
  wxArrayString choices;
  for (char const* e : entries) choices.Add(wxGetTranslation(e));
  return new wxComboBox(parent, id, wxEmptyString, wxDefaultPosition, width(w), choices, wxCB_READONLY);
}

wxSlider* slider(wxWindow* parent, int id, int lo, int hi, int initial) {
  // wxSlider takes the initial value before the range, unlike this helper's own parameters.
  return new wxSlider(parent, id, initial, lo, hi, wxDefaultPosition, width(80), wxSL_HORIZONTAL);
}

wxCheckBox* check(wxWindow* parent, int id, char const* label) {
  return new wxCheckBox(parent, id, wxGetTranslation(label));
}

wxTextCtrl* field(wxWindow* parent, int id, char const* value, int w, long style = 0) {
  return new wxTextCtrl(parent, id, wxGetTranslation(value), wxDefaultPosition, width(w), style);
}

// Proportion 0 keeps an item at its own size along the sizer's direction; extra room is not shared
// out to it.
void add(wxSizer* sizer, wxWindow* item, int flags = wxALIGN_CENTER | wxALL, int border = kBorder) {
  sizer->Add(item, 0, flags, border);
}

// Without an alignment flag the item sits at the left edge of a vertical sizer. There is no bottom
// border, so the gap below comes from the next item.
void addLead(wxSizer* sizer, wxWindow* item) { sizer->Add(item, 0, wxLEFT | wxRIGHT | wxTOP, kLeadBorder); }

// With the border on both sides this takes 4 + 5 + 5 = 14 pixels of height in a column.
void spacer(wxSizer* sizer) { sizer->Add(20, 4, 0, wxALIGN_CENTER | wxALL, kBorder); }

wxBoxSizer* row() { return new wxBoxSizer(wxHORIZONTAL); }
wxBoxSizer* column() { return new wxBoxSizer(wxVERTICAL); }

// The sizer owns the box. Callers create the grouped controls as children of GetStaticBox(), not
// of the page, so they must fetch the box before making them.
wxStaticBoxSizer* group(wxWindow* parent, char const* title) {
  return new wxStaticBoxSizer(new wxStaticBox(parent, wxID_ANY, wxGetTranslation(title)), wxVERTICAL);
}

// fit counts only together with setSizer. With setSizer false no window owns the returned sizer,
// and the caller has to attach or delete it.
wxSizer* finishPage(wxWindow* parent, wxBoxSizer* top, bool fit, bool setSizer) {
  if (setSizer) {
    parent->SetSizer(top);
    if (fit) top->SetSizeHints(parent);
  }
  return top;
}

// value is literal text and is not computed from initial: the fade row pairs 100 with "10.0s", so
// changing one means changing the other. Each row takes three consecutive ids starting at labelId.
struct SliderRow {
  int labelId;
  char const* label;
  int lo, hi, initial;
  char const* value;
};

// Label, slider and value text; the slider's id follows its label's, the value text's the slider's.
void sliderRow(wxWindow* parent, wxSizer* sizer, SliderRow const& r) {
  wxBoxSizer* line = row();
  add(line, text(parent, r.labelId, r.label, width(140), kRightText));
  add(line, slider(parent, r.labelId + 1, r.lo, r.hi, r.initial));
  add(line, text(parent, r.labelId + 2, r.value));
  sizer->Add(line, 0, wxALIGN_CENTER);
}

// A label and a routing list, right-aligned in its group.
void routingRow(wxWindow* parent, wxSizer* sizer, int labelId, char const* label) {
  wxBoxSizer* line = row();
  add(line, text(parent, labelId, label));
  // The list takes the id after its label, so a row uses two ids and callers step by 2. It starts
  // empty.
  add(line, list(parent, labelId + 1, 200));
  sizer->Add(line, 0, wxALIGN_RIGHT);
}

// A broadcast row: a 70-wide label with the shared id and a control.
void labelled(wxWindow* parent, wxSizer* sizer, char const* label, wxWindow* control) {
  // The control is made by the caller before this runs and must already be a child of the same
  // parent as the label created here.
  wxBoxSizer* line = row();
  add(line, text(parent, kBroadcastLabelId, label, width(70)));
  add(line, control);
  sizer->Add(line, 0, wxALIGN_CENTER);
}

}  // namespace

wxSizer* CfgDialogFunc(wxWindow* parent, bool fit, bool setSizer) {
  wxBoxSizer* top = column();
  auto* notebook = new wxNotebook(parent, kPreferencesNotebookId);
  top->Add(notebook, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kBorder);
  // Pairs a tab title with its builder; the builders share one signature so that the loop below
  // can call them alike.
  struct Page {
    char const* title;
    wxSizer* (*build)(wxWindow*, bool, bool);
  };
  // The order here is the page index. translatePreferencesDialog keeps indexes 0 and 1 and deletes
  // from index 2 on, so a page that should survive has to stand among the first two.
  for (Page page : {Page{"General", CfgGeneralPageFunc}, Page{"Audio Routing", CfgAudioPageFunc},
                    Page{"Video", CfgVideoPageFunc}, Page{"Control", CfgMidiTimecodePageFunc},
                    Page{"Broadcast", CfgBroadcastPageFunc}}) {
    auto* panel = new wxPanel(notebook, wxID_ANY);
    // The sizer is attached to the panel but sets no size hints, because the notebook decides a
    // page's size; hints are set once, for the dialog, in finishPage below.
    page.build(panel, false, true);
    notebook->AddPage(panel, wxGetTranslation(page.title));
  }
  return finishPage(parent, top, fit, setSizer);
}

wxSizer* CfgGeneralPageFunc(wxWindow* parent, bool fit, bool setSizer) {
  wxBoxSizer* top = column();
  wxBoxSizer* heading = row();
  add(heading, text(parent, 10035, "Select User Interface (skin)", width(390), wxST_NO_AUTORESIZE));
  // This text is replaced when translatePreferencesDialog writes the build's version into 10036.
  add(heading, text(parent, 10036, "v2.0.0.0", width(216), wxALIGN_RIGHT));
  top->Add(heading, 0, wxLEFT | wxRIGHT | wxTOP, kLeadBorder);
  add(top, list(parent, 10037, 450));
  spacer(top);

  wxBoxSizer* columns = row();
  wxBoxSizer* switches = column();
  static char const* const kSwitches[] = {
      "Show Hints (tooltips)", "Reset Deck after Load", "Reset Pitch after Auto-Mix",
      "Beat-Matching when Auto-Mix", "Use Slow Speed/Pitch Reset", "Remember History",
      "Remember Song Equalizer Settings", "Use Perceptual Automatic Gain", "Use Auto-Cueing when loading/Auto-Mix",
      "Use soft sounds for Auto-Cue detection", "Use Slip mode for looping",
      "Use old (compatibility mode) BPM detection", "High-quality Time-stretching", "Search in the middle of words",
      "Detect Musical Key", "Disable Pulselocker"};
  // The sixteen switches take 10038 to 10053 in list order, right up to the first slider row at
  // 10054. "Detect Musical Key", for instance, is the fifteenth and gets 10052, the id that the
  // trimming unticks and hides. A seventeenth switch would collide with the slider labels.
  int id = 10038;
  for (char const* label : kSwitches) add(switches, check(parent, id++, label), wxALL);
  columns->Add(switches, 0, wxALL, kBorder);

  wxBoxSizer* sliders = column();
  // Seven rows of three ids cover 10054 to 10074, so labelId goes up by 3 per row. The doubled
  // ampersand in a label shows as a single one, since one alone would mark a keyboard shortcut.
  for (SliderRow const& r : {SliderRow{10054, "Auto-Mix Fade Time", 10, 200, 100, "10.0s"},
                             SliderRow{10057, "Auto-Mix Limit Track", 0, 10, 0, "no limit"},
                             SliderRow{10060, "Pitch/Tempo Range", 1, 6, 3, "16%"},
                             SliderRow{10063, "Cutoff Filter Mode (LP/HP)", 1, 3, 2, "LowPass && HighPass"},
                             SliderRow{10066, "Key Stepper", 1, 3, 1, "Quarter semitone"},
                             SliderRow{10069, "Crossfader Curve", 0, 100, 50, "smooth - hard"},
                             SliderRow{10072, "Sampler Mode", 0, 2, 0, "normal"}})
    sliderRow(parent, sliders, r);
  columns->Add(sliders, 0, wxALL, kBorder);
  top->Add(columns, 0, wxALIGN_CENTER);
  spacer(top);
  return finishPage(parent, top, fit, setSizer);
}

wxSizer* CfgAudioPageFunc(wxWindow* parent, bool fit, bool setSizer) {
  wxBoxSizer* top = column();
  addLead(top, text(parent, 10001, "Select audio device", wxDefaultSize, wxST_NO_AUTORESIZE));

  wxBoxSizer* device = row();
  add(device, list(parent, 10002, 337, {"NO AUDIO OUTPUT"}));
  add(device, text(parent, 10003, "Latency", wxDefaultSize, kRightText));
  device->Add(slider(parent, 10004, 1, 90, 50), 0, wxALIGN_CENTER);
  // A fixed starting text; moving the slider does not change it in this code.
  add(device, text(parent, 10005, "78.9 ms", wxDefaultSize, wxST_NO_AUTORESIZE));
  add(device, new wxButton(parent, 10006, wxGetTranslation("ASIO Panel")));
  top->Add(device, 0, wxALIGN_CENTER);

  wxBoxSizer* routing = row();
  wxStaticBoxSizer* out = group(parent, "Output routing");
  // One counter runs through both groups: six output rows take 10007 to 10018 and five input rows
  // 10019 to 10028, ending just before the check box 10029. The label has the odd id and the list
  // the even one, so output "Deck C" is 10011 and 10012.
  int id = 10007;
  for (char const* label : {"Deck A", "Deck B", "Deck C", "Deck D", "Sampler + Mic", "Headphones"}) {
    routingRow(out->GetStaticBox(), out, id, label);
    id += 2;
  }
  wxStaticBoxSizer* in = group(parent, "Input routing");
  for (char const* label : {"Deck A", "Deck B", "Deck C", "Deck D", "Microphone"}) {
    routingRow(in->GetStaticBox(), in, id, label);
    id += 2;
  }
  routing->Add(out, 0, wxALL, kBorder);
  routing->Add(in, 0, wxALL, kBorder);
  top->Add(routing, 0, wxALIGN_CENTER);

  wxBoxSizer* mixer = row();
  add(mixer, check(parent, 10029, "Disable crossfader/volume faders (external mixer mode)"));
  add(mixer, text(parent, 10030, "Current audio settings: master FX can NOT be used", width(278), wxALIGN_RIGHT));
  top->Add(mixer, 0, wxALIGN_CENTER);
  spacer(top);
  top->Add(text(parent, 10031, "Select an additional audio device for previewing / monitoring"), 0,
           wxLEFT | wxRIGHT, kLeadBorder);
  add(top, list(parent, 10032, 450, {"NO AUDIO OUTPUT"}));
  spacer(top);
  return finishPage(parent, top, fit, setSizer);
}

// These controls exist only until translatePreferencesDialog deletes the page, so a later lookup
// of 10167 to 10175 has to cope with null.
wxSizer* CfgVideoPageFunc(wxWindow* parent, bool fit, bool setSizer) {
  wxBoxSizer* top = column();
  spacer(top);
  add(top, check(parent, 10167, "Enable separate video window"));
  spacer(top);
  wxStaticBoxSizer* link = group(parent, "Link videos to audio tracks");
  wxWindow* linkBox = link->GetStaticBox();
  add(link, check(linkBox, 10168, "Automatically link videos to audio tracks"));
  add(link, check(linkBox, 10169, "Use random videos (otherwise use them in their alphabetical order)"));
  wxBoxSizer* folder = row();
  // Read-only: the user can select and copy the text but not type a path.
  add(folder, field(linkBox, 10170, "", 337, wxTE_READONLY));
  add(folder, new wxButton(linkBox, 10171, wxGetTranslation("Choose videos folder")));
  link->Add(folder, 0, wxALIGN_CENTER);
  top->Add(link, 0, wxALIGN_CENTER | wxALL, kBorder);
  wxStaticBoxSizer* singers = group(parent, "Karaoke Singers List");
  wxWindow* singersBox = singers->GetStaticBox();
  add(singers, check(singersBox, 10172, "Enable custom background (image or video) for Singers List"));
  wxBoxSizer* file = row();
  add(file, field(singersBox, 10173, "", 337, wxTE_READONLY));
  add(file, new wxButton(singersBox, 10174, wxGetTranslation("Choose image or video")));
  singers->Add(file, 0, wxALIGN_CENTER);
  top->Add(singers, 0, wxALIGN_CENTER | wxALL, kBorder);
  add(top, new wxButton(parent, 10175, wxGetTranslation("Edit Video Overlays")));
  return finishPage(parent, top, fit, setSizer);
}

wxSizer* CfgMidiTimecodePageFunc(wxWindow* parent, bool fit, bool setSizer) {
  wxBoxSizer* top = column();
  addLead(top, text(parent, 10125, "Connected external controllers", wxDefaultSize, wxST_NO_AUTORESIZE));
  add(top, text(parent, 10126, "The following MIDI / HID devices are connected and currently in use"));
  // Starts with no entries; wxLB_MULTIPLE lets several be selected at once, so there is no single
  // selected index to read.
  add(top, new wxListBox(parent, 10127, wxDefaultPosition, wxSize(480, 180), 0, nullptr, wxLB_MULTIPLE));
  add(top, check(parent, 10128, "Automatically configure audio for controllers (where possible)"));
  spacer(top);
  top->Add(text(parent, 10129, "Select the time-coded vinyl/CD engine"), 0, wxLEFT | wxRIGHT, kLeadBorder);
  // The entry order fixes the indexes: "Strundel" is 0 and "MsPinky/Torq" is 1.
  add(top, list(parent, 10130, 480, {"Strundel", "MsPinky/Torq"}));
  return finishPage(parent, top, fit, setSizer);
}

wxSizer* CfgBroadcastPageFunc(wxWindow* parent, bool fit, bool setSizer) {
  wxBoxSizer* top = column();
  addLead(top, text(parent, 10151, "Select broadcast type", width(350), wxST_NO_AUTORESIZE));
  wxBoxSizer* type = row();
  add(type, list(parent, 10152, 280, {"Icecast 2"}));
  add(type, text(parent, 10153, "", width(320), kRightText));
  top->Add(type, 0, wxALIGN_CENTER);

  wxBoxSizer* parts = row();
  wxBoxSizer* left = column();
  wxStaticBoxSizer* connection = group(parent, "Connection");
  wxWindow* c = connection->GetStaticBox();
  // No built-in password and no outside address: the host is this machine.
  labelled(c, connection, "Host", field(c, 10154, "localhost", 180));
  labelled(c, connection, "Port", field(c, 10155, "8000", 180));
  labelled(c, connection, "Username", field(c, 10156, "source", 180));
  // wxTE_PASSWORD only masks the characters on screen; the control still returns the plain text.
  labelled(c, connection, "Password", field(c, 10157, "", 180, wxTE_PASSWORD));
  labelled(c, connection, "Mount", field(c, 10158, "/stream1", 180));
  left->Add(connection, 0, wxALL, kBorder);
  // In a vertical sizer wxEXPAND stretches the line to the column's width, which the connection
  // box and the note below determine.
  add(left, new wxStaticLine(parent, 10112), wxEXPAND | wxALL);
  left->Add(text(parent, kBroadcastLabelId,
                 "Note that if you change any settings, in order\nto apply them you need to (re)start broadcasting"));
  parts->Add(left, 0, wxALL, kBorder);

  wxStaticBoxSizer* stream = group(parent, "Stream");
  wxWindow* s = stream->GetStaticBox();
  labelled(s, stream, "Format", list(s, 10159, 120, {"Ogg Vorbis"}));
  // No entry is selected at first. Adding a bitrate in the middle would shift the indexes after
  // it; "128 kbps" is index 2 now.
  labelled(s, stream, "Bitrate", list(s, 10160, 120, {"64 kbps", "96 kbps", "128 kbps", "192 kbps", "320 kbps"}));
  labelled(s, stream, "Channels", list(s, 10161, 120, {"Mono", "Stereo"}));
  labelled(s, stream, "Name", field(s, 10162, "stream1", 220));
  labelled(s, stream, "Description", field(s, 10163, "Live DJ mixing stream", 220));
  labelled(s, stream, "Website", field(s, 10164, "", 220));
  labelled(s, stream, "Genre", field(s, 10165, "Live", 220));
  stream->Add(check(s, 10166, "Update metadata info dynamically"), 0, wxALL, kLeadBorder);
  parts->Add(stream, 0, wxALL, kBorder);
  top->Add(parts, 0, wxALIGN_CENTER);
  return finishPage(parent, top, fit, setSizer);
}
