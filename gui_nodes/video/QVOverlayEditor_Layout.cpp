// The overlay editor's controls and sizers: the list with its buttons above a "Details" box
// (type, text and font, file, and the position grid beside the size, rotation and opacity
// sliders).
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/clrpicker.h>
#include <wx/fontpicker.h>
#include <wx/intl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui_nodes/video/QVOverlayEditor.h"

namespace {

using namespace QVOverlayEditorIds;

constexpr int kBorder = 5;
constexpr int kLabelWidth = 80;
constexpr int kButtonWidth = 65;

// The fixed width lines up the first column of the rows, and wxST_NO_AUTORESIZE keeps a label from
// resizing itself if its text is changed later. The -1 leaves the height to the toolkit.
wxStaticText* label(wxWindow* parent, int id, char const* text, long style = 0) {
  return new wxStaticText(parent, id, wxGetTranslation(text), wxDefaultPosition, wxSize(kLabelWidth, -1),
                          style | wxST_NO_AUTORESIZE);
}

// Each id given here is also in the dialog's button table, which is what lets a press reach its
// handler; a new button needs both, and a case in onOverlayButton.
wxBoxSizer* buttonRow(wxWindow* parent) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto button = [&](int id, char const* text) {
    row->Add(new wxButton(parent, id, wxGetTranslation(text), wxDefaultPosition, wxSize(kButtonWidth, -1)), 0,
             wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
  };
  button(kAdd, "+");
  button(kRemove, "-");
  button(kUp, "Up");
  button(kDown, "Down");
  row->Add(20, 20, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
  button(kClear, "Clear");
  button(kLoad, "Load");
  button(kSave, "Save");
  return row;
}

wxBoxSizer* typeRow(wxWindow* parent) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(label(parent, 10185, "Overlay type"), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
  // wxRB_GROUP starts a group that runs on through the radio buttons created after it until the
  // next one with the flag, so "Text" and "Image or Video" exclude each other.
  auto* text = new wxRadioButton(parent, kTypeText, wxGetTranslation("Text"), wxDefaultPosition, wxDefaultSize,
                                 wxRB_GROUP);
  text->SetValue(true);
  row->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
  row->Add(new wxRadioButton(parent, kTypeImageOrVideo, wxGetTranslation("Image or Video")), 0,
           wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
  return row;
}

wxBoxSizer* textRow(wxWindow* parent) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(label(parent, 10188, "Text (name)"), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
  row->Add(new wxTextCtrl(parent, kNameField, "", wxDefaultPosition, wxSize(176, -1)), 0,
           wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
  row->Add(new wxButton(parent, kSetText, wxGetTranslation("Set text")), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
  // No font is chosen yet; showVideoOverlaysDialog sets the starting font and colour before the
  // dialog opens.
  row->Add(new wxFontPickerCtrl(parent, kFontPicker, wxNullFont, wxDefaultPosition, wxDefaultSize,
                                wxFNTP_FONTDESC_AS_LABEL),
           0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
  row->Add(new wxColourPickerCtrl(parent, kColourPicker, *wxBLACK), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
  return row;
}

wxBoxSizer* fileRow(wxWindow* parent) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(label(parent, 10193, "Image or video"), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
  // Read-only to the user, but ChangeValue still fills it, so the path shown comes from the file
  // chooser or from the item.
  row->Add(new wxTextCtrl(parent, kFileField, "", wxDefaultPosition, wxSize(350, -1), wxTE_READONLY), 0,
           wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
  row->Add(new wxButton(parent, kChooseFile, wxGetTranslation("Choose file")), 0, wxALIGN_CENTER_VERTICAL | wxALL,
           kBorder);
  return row;
}

wxBoxSizer* positionGrid(wxWindow* parent) {
  auto* grid = new wxBoxSizer(wxVERTICAL);
  for (int row = 0; row < 3; ++row) {
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    for (int column = 0; column < 3; ++column) {
      // Ids run row by row in the order of kGridAligns: row 2, column 1 gives 10197 + 7 = 10204,
      // the place for alignBottom. A different order here would set alignments that do not match
      // the button's position.
      int const id = kGridFirst + row * 3 + column;
      // The flag on the first button parts the grid from the type buttons; without it a click on a
      // place would clear the overlay type.
      auto* button = new wxRadioButton(parent, id, "", wxDefaultPosition, wxDefaultSize,
                                       id == kGridFirst ? wxRB_GROUP : 0);
      // Place 4 is the centre, the same one gridIdFromAlign gives for alignNone.
      if (id == kGridFirst + 4) button->SetValue(true);
      line->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    }
    grid->Add(line, 0, wxALIGN_CENTER_HORIZONTAL, 0);
  }
  return grid;
}

wxBoxSizer* sliderLines(wxWindow* parent) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto line = [&](int labelId, char const* text, int sliderId, int value, int minimum, int maximum) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label(parent, labelId, text, wxALIGN_RIGHT), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    row->Add(new wxSlider(parent, sliderId, value, minimum, maximum, wxDefaultPosition, wxSize(100, -1),
                          wxSL_HORIZONTAL),
             0, wxALIGN_CENTER_VERTICAL, 0);
    column->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);
  };
  // Starts at 4 of 80, which sizeFromSlider turns into 0.1; the top gives 2, and the minimum of 1
  // keeps the size above zero, at 0.025.
  line(10206, "Size", kSizeSlider, 4, 1, 80);
  // One step is 180 / 12 = 15 degrees. The conversions use only the maximum, so the two ends must
  // stay equal in size to give half a turn each way.
  line(10208, "Rotation", kRotationSlider, 0, -12, 12);
  // Ten steps of 0.1, starting opaque; the minimum of 1 keeps the slider from fading an item out
  // entirely.
  line(10210, "Opacity", kOpacitySlider, 10, 1, 10);
  return column;
}

}  // namespace

void CfgVideoOverlayPageFunc(wxWindow* parent, bool setSizer, bool fit) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(new wxStaticText(parent, kTitleText, wxGetTranslation("Activate video overlays")), 0,
             wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxTOP, 10);
  outer->Add(new wxCheckListBox(parent, kList, wxDefaultPosition, wxSize(556, 120)), 0,
             wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);
  outer->Add(buttonRow(parent), 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM, kBorder);

  auto* details = new wxStaticBoxSizer(new wxStaticBox(parent, wxID_ANY, wxGetTranslation("Details")), wxVERTICAL);
  details->Add(typeRow(parent), 0, wxEXPAND, 0);
  details->Add(textRow(parent), 0, wxEXPAND | wxTOP, kBorder);
  details->Add(fileRow(parent), 0, 0, 0);
  auto* position = new wxBoxSizer(wxHORIZONTAL);
  position->Add(label(parent, 10196, "Position"), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
  position->Add(positionGrid(parent), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
  position->Add(sliderLines(parent), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
  details->Add(position, 0, wxEXPAND, 0);
  outer->Add(details, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);

  if (setSizer) {
    parent->SetSizer(outer);
    // Fits the window to its contents and makes that its minimum size, so it has to come after
    // every control is in the sizer.
    if (fit) outer->SetSizeHints(parent);
  }
}
