/*
 * Carries out what the user does in the overlay editor. Handlers that work on an item look up the
 * row and its item afresh, change the item in userOverlays(), then refresh. refreshSelected
 * rebuilds the visible list and restores the selection, as needed when rows are added, moved or
 * renamed; a refresh with a null dialog updates only the video layer. updateOverlayGraphicsDialog
 * follows where the controls must show another item or changed values. A cancelled chooser or a
 * missing item or control ends a handler before it changes an item.
 */
#include "gui_nodes/video/QVOverlayEditorWindow.h"

#include <wx/checklst.h>
#include <wx/clrpicker.h>
#include <wx/fontpicker.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <string>
#include <unistd.h>

#include "actions_dj/Translations.h"
#include "common/QVLogging.h"
#include "gui/QVDialogs.h"
#include "gui_nodes/video/QVOverlayEditor.h"

namespace {

using namespace QVOverlayEditorIds;
namespace mapping = QVOverlayEditorMapping;

constexpr int kTextConfirmClear = 52;
constexpr int kTextConfirmClearList = 53;
constexpr int kTextSaveAsListTitle = 77;
constexpr int kTextAddFileTitle = 78;
constexpr int kTextAllSupportedFiles = 93;
constexpr char const* kListWildcard = "Overlays List (*.xml)|*.xml";
// Starts with the separator because the translated description is put in front of it: the toolkit
// expects "description|patterns", with the patterns split by semicolons.
constexpr char const* kMediaWildcard =
    "|*.jpg;*.jpeg;*.png;*.mp4;*.mpg;*.m4v;*.avi;*.asf;*.wmv;*.m2v;*.mkv;*.flv;*.mpeg;*.divx;*.mov";

std::string text(int id) { return getTextName(id).toStdString(); }

}  // namespace

QVOverlayEditorWindow::QVOverlayEditorWindow(wxWindow* parent) : QVOverlayEditorDialog(parent, "Edit Video Overlays") {
  CfgVideoOverlayPageFunc(this, true, true);
}

void QVOverlayEditorWindow::refreshSelected(int row) { refreshSimpleOverlays(this, row, true); }

// --- Buttons ---

void QVOverlayEditorWindow::onOverlayButton(int id) {
  switch (id) {
    case kAdd: add(); break;
    case kRemove: remove(); break;
    case kUp: move(true); break;
    case kDown: move(false); break;
    case kClear: clear(); break;
    case kLoad: load(); break;
    case kSave: save(); break;
    case kSetText: setText(); break;
    case kChooseFile: chooseFile(); break;
    default: break;
  }
}

void QVOverlayEditorWindow::add() {
  int const row = userOverlays().add(false, -1);
  if (row < 0) return;
  refreshSelected(row);
  updateOverlayGraphicsDialog(this, row);
}

void QVOverlayEditorWindow::remove() {
  int row = selectedRow();
  if (!userOverlays().remove(row)) return;
  // Removing the last row moves the selection up one: with three items and row 2 removed, two
  // remain and row 1 is selected. When nothing remains, row stays 0, and the refresh selects
  // nothing because the list has no such row.
  if (row >= userOverlays().getTotalItems() && userOverlays().getTotalItems() > 0) --row;
  refreshSelected(row);
  updateOverlayGraphicsDialog(this, row);
}

void QVOverlayEditorWindow::move(bool up) {
  int const row = selectedRow();
  // The selection follows the moved item, so the detail controls still describe it and need no
  // update.
  if (up ? userOverlays().moveUp(row) : userOverlays().moveDown(row)) refreshSelected(up ? row - 1 : row + 1);
}

void QVOverlayEditorWindow::clear() {
  // The question is asked only when there is something to lose; an empty list goes straight to
  // clear().
  if (userOverlays().getTotalItems() > 0 &&
      !showConfirmationDialog(getTextName(kTextConfirmClearList), getTextName(kTextConfirmClear))) {
    return;
  }
  if (userOverlays().clear()) refreshSimpleOverlays(this, -1, false);
}

void QVOverlayEditorWindow::load() {
  std::string const path = chooseOverlayFile({false, this, text(kTextAddFileTitle), kListWildcard});
  if (path.empty()) return;
  if (!userOverlays().load(QVString::fromUtf8(path), "")) {
    // The list is kept as it was; say why nothing changed.
    showMessageDialog(QVString::fromUtf8("\"" + path + "\" is not an overlay list that can be read."),
                      QVString::fromUtf8("Edit Video Overlays"));
  }
  // Runs after a failed load too, so row 0 becomes the selected row either way, provided the list
  // has one.
  refreshSelected(0);
  updateOverlayGraphicsDialog(this, 0);
}

void QVOverlayEditorWindow::save() {
  std::string const chosen = chooseOverlayFile({true, this, text(kTextSaveAsListTitle), kListWildcard});
  if (chosen.empty()) return;
  // Choosing "party" gives "party.xml" here; if that file exists, a second question comes before
  // the write, and a refusal ends the save with nothing written. Choosing "party.xml" leaves the
  // name unchanged and skips the question.
  std::string const path = mapping::saveName(chosen);
  // The chooser asked about the name without ".xml"; the file written is another one.
  if (path != chosen && access(path.c_str(), F_OK) == 0 &&
      !showConfirmationDialog(QVString::fromUtf8("\"" + path + "\" already exists. Replace it?"),
                              QVString::fromUtf8("Edit Video Overlays"))) {
    return;
  }
  if (!userOverlays().save(QVString::fromUtf8(path))) QVLOG("error: overlay list not saved to '%s'", path.c_str());
}

void QVOverlayEditorWindow::setText() {
  auto* field = control<wxTextCtrl>(kNameField);
  int const row = selectedRow();
  QVSimpleOverlays::Overlay* item = userOverlays().getItem(row);
  if (field == nullptr || item == nullptr || field->GetValue().IsEmpty()) return;
  item->nametext = QVString::fromUtf8(field->GetValue().ToStdString(wxConvUTF8));
  refreshSelected(row);
}

void QVOverlayEditorWindow::chooseFile() {
  std::string const path =
      chooseOverlayFile({false, this, text(kTextAddFileTitle), text(kTextAllSupportedFiles) + kMediaWildcard});
  if (path.empty()) return;
  if (auto* field = control<wxTextCtrl>(kFileField)) field->ChangeValue(wxString::FromUTF8(path));
  int const row = selectedRow();
  QVSimpleOverlays::Overlay* item = userOverlays().getItem(row);
  if (item == nullptr) return;
  item->file = QVString::fromUtf8(path);
  // Choosing a file also switches a text item to image or video; the update below moves the radio
  // button to match.
  item->type = QVSimpleOverlays::kTypeImageOrVideo;
  refreshSelected(row);
  updateOverlayGraphicsDialog(this, row);
}

// --- The item's details ---

void QVOverlayEditorWindow::onOverlayRadioButton(int id) {
  int const row = selectedRow();
  QVSimpleOverlays::Overlay* item = userOverlays().getItem(row);
  if (item == nullptr) return;
  if (id == kTypeText || id == kTypeImageOrVideo) {
    item->type = id == kTypeText ? QVSimpleOverlays::kTypeText : QVSimpleOverlays::kTypeImageOrVideo;
    refreshSelected(row);
    return;
  }
  int const align = mapping::alignFromGridId(id);
  if (align < 0) return;
  item->align = static_cast<textAlign>(align);
  // Without a dialog the visible list is not rebuilt, so its selection stays and the last argument
  // has no effect.
  refreshSimpleOverlays(nullptr, row, true);
}

void QVOverlayEditorWindow::onOverlaySlider(int id) {
  int const row = selectedRow();
  QVSimpleOverlays::Overlay* item = userOverlays().getItem(row);
  auto* slider = control<wxSlider>(id);
  if (item == nullptr || slider == nullptr) return;
  int const value = slider->GetValue();
  int const maximum = slider->GetMax();
  if (id == kSizeSlider) {
    item->width = item->height = mapping::sizeFromSlider(value, maximum);
  } else if (id == kRotationSlider) {
    item->rotation = static_cast<float>(mapping::rotationFromSlider(value, maximum));
  } else {
    // The dialog passes on only the three slider ids, so what is left is opacity.
    item->opacity = mapping::opacityFromSlider(value, maximum);
  }
  refreshSimpleOverlays(nullptr, row, true);
}

void QVOverlayEditorWindow::onOverlayFontChanged() {
  int const row = selectedRow();
  QVSimpleOverlays::Overlay* item = userOverlays().getItem(row);
  auto* picker = control<wxFontPickerCtrl>(kFontPicker);
  if (item == nullptr || picker == nullptr) return;
  wxFont const font = picker->GetSelectedFont();
  if (!font.IsOk()) return;
  item->font = QVString::fromUtf8(font.GetFaceName().ToStdString(wxConvUTF8));
  item->fontsize = font.GetPointSize();
  // Slanted faces count as italic, since fontStyleFrom knows only bold and italic; any weight from
  // bold upwards counts as bold.
  bool const italic = font.GetStyle() == wxFONTSTYLE_ITALIC || font.GetStyle() == wxFONTSTYLE_SLANT;
  item->fontstyle = static_cast<textStyle>(mapping::fontStyleFrom(font.GetWeight() >= wxFONTWEIGHT_BOLD, italic));
  refreshSimpleOverlays(nullptr, row, true);
}

void QVOverlayEditorWindow::onOverlayColourChanged() {
  int const row = selectedRow();
  QVSimpleOverlays::Overlay* item = userOverlays().getItem(row);
  auto* picker = control<wxColourPickerCtrl>(kColourPicker);
  if (item == nullptr || picker == nullptr) return;
  wxColour const colour = picker->GetColour();
  // The item keeps colour parts from 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2; the picker's
  // alpha is not read.
  item->cr = colour.Red() / 255.0f;
  item->cg = colour.Green() / 255.0f;
  item->cb = colour.Blue() / 255.0f;
  refreshSimpleOverlays(nullptr, row, true);
}

// --- The list ---

void QVOverlayEditorWindow::onOverlayItemToggled(int index) {
  QVSimpleOverlays::Overlay* item = userOverlays().getItem(index);
  auto* list = control<wxCheckListBox>(kList);
  if (item == nullptr || list == nullptr) return;
  // The tick has already changed when the event arrives, so the list's state is the new one to
  // copy.
  item->enabled = list->IsChecked(static_cast<unsigned>(index));
  refreshSimpleOverlays(nullptr, index, true);
}

void QVOverlayEditorWindow::onOverlayItemSelected(int index) { updateOverlayGraphicsDialog(this, index); }
