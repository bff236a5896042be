/*
 * Keeps the user's overlay list, the one layer that carries it to the video output, and the
 * conversions between item values and control positions. A change is first written to an item of
 * userOverlays(); refreshSimpleOverlays then refills the layer from the whole list, commits it
 * and, given a dialog, rebuilds the visible list. updateOverlayGraphicsDialog goes the other way,
 * from an item to the controls. The layers, the parent window and the main-thread runner come from
 * editorSources(), so setOverlayEditorSources must run before an editor can open or a layer can be
 * made.
 */
#include "gui_nodes/video/QVOverlayEditor.h"

#include <wx/checklst.h>
#include <wx/clrpicker.h>
#include <wx/filedlg.h>
#include <wx/fontpicker.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/QVLogging.h"
#include "gui_nodes/video/QVOverlayEditorWindow.h"
#include "gui_nodes/video/QVOverlayGraphicsLayer.h"
#include "gui_nodes/video/QVOverlayGraphicsLayers.h"

QVSimpleOverlays& userOverlays() {
  static QVSimpleOverlays overlays;
  return overlays;
}

namespace {

using namespace QVOverlayEditorIds;
namespace mapping = QVOverlayEditorMapping;

// align value of each grid place, row by row from the top left
constexpr int kGridAligns[9] = {alignTopLeft, alignTop,        alignTopRight, alignLeft,       alignCenter,
                                alignRight,   alignBottomLeft, alignBottom,   alignBottomRight};

// Owned here, while the layers object gets a plain pointer to it through addLayer. Null means that
// no refresh has found the layers yet or that the layer was forgotten; the next refresh then makes
// one.
std::unique_ptr<QVOverlayGraphicsLayer> editorLayer;

QVOverlayEditorSources& editorSources() {
  static QVOverlayEditorSources given;
  return given;
}

QVOverlayGraphicsLayers* givenLayers() { return editorSources().layers ? editorSources().layers() : nullptr; }
wxWindow* givenParent() { return editorSources().parent ? editorSources().parent() : nullptr; }
bool shuttingDown() { return editorSources().shuttingDown && editorSources().shuttingDown(); }

std::string chooseWithToolkit(QVOverlayFileChoice const& choice) {
  // wxFD_CHANGE_DIR makes the directory of the chosen file the process's working directory, so
  // relative paths opened afterwards resolve from there. Saving asks before overwriting; opening
  // accepts only a file that exists.
  long const style = choice.save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR
                                 : wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR;
  wxFileDialog dialog(choice.parent, wxString::FromUTF8(choice.title), "", "", wxString::FromUTF8(choice.wildcard),
                      style);
  if (dialog.ShowModal() != wxID_OK) return {};
  return dialog.GetPath().ToStdString(wxConvUTF8);
}

std::function<std::string(QVOverlayFileChoice const&)>& fileChooser() {
  static std::function<std::string(QVOverlayFileChoice const&)> chooser = &chooseWithToolkit;
  return chooser;
}

template <typename Control>
Control* control(QVOverlayEditorDialog* dialog, int id) {
  return dialog != nullptr ? dialog->control<Control>(id) : nullptr;
}

void setSlider(QVOverlayEditorDialog* dialog, int id, int value) {
  if (auto* slider = control<wxSlider>(dialog, id)) slider->SetValue(value);
}

void setRadio(QVOverlayEditorDialog* dialog, int id) {
  if (auto* radio = control<wxRadioButton>(dialog, id)) radio->SetValue(true);
}

// fontstyle holds one value, not a set of flags, so underline never shows together with bold or
// italic. An item without a positive fontsize leaves the picker showing whatever it showed before.
void showFont(QVOverlayEditorDialog* dialog, QVSimpleOverlays::Overlay const& item) {
  auto* picker = control<wxFontPickerCtrl>(dialog, kFontPicker);
  if (picker == nullptr || item.fontsize <= 0) return;
  bool const italic = item.fontstyle == styleItalic || item.fontstyle == styleItalicBold;
  bool const bold = item.fontstyle == styleBold || item.fontstyle == styleItalicBold;
  wxFont const font(wxFontInfo(item.fontsize)
                        .Family(wxFONTFAMILY_DEFAULT)
                        .Italic(italic)
                        .Bold(bold)
                        .Underlined(item.fontstyle == styleUnderline)
                        .FaceName(wxString::FromUTF8(item.font.toStdString())));
  picker->SetSelectedFont(font);
}

}  // namespace

// --- Mappings ---

float QVOverlayEditorMapping::sizeFromSlider(int value, int maximum) { return value / (maximum * 0.5f); }
// Half the slider's maximum stands for width 1: with a maximum of 80, position 4 gives 4 / 40 =
// 0.1 and position 80 gives 2. Back again, 80 * 0.1 * 0.5 = 4, where rounding absorbs small float
// errors.
int QVOverlayEditorMapping::sliderFromSize(double width, int maximum) {
  return static_cast<int>(lrintf(static_cast<float>(maximum * width * 0.5)));
}
// The sign flips, so a slider to the right of zero gives a negative angle: with a maximum of 12,
// position 3 gives -45 degrees, and positions 12 and -12 give -180 and 180.
double QVOverlayEditorMapping::rotationFromSlider(int value, int maximum) {
  return -static_cast<double>(value) * 180.0 / maximum;
}
int QVOverlayEditorMapping::sliderFromRotation(double rotation, int maximum) {
  return static_cast<int>(lrintf(static_cast<float>(maximum * rotation / -180.0)));
}
float QVOverlayEditorMapping::opacityFromSlider(int value, int maximum) {
  return static_cast<float>(value) / static_cast<float>(maximum);
}
int QVOverlayEditorMapping::sliderFromOpacity(double opacity, int maximum) {
  return static_cast<int>(lrintf(static_cast<float>(maximum * opacity)));
}
int QVOverlayEditorMapping::alignFromGridId(int id) {
  return id >= kGridFirst && id <= kGridLast ? kGridAligns[id - kGridFirst] : -1;
}
// 0 can mean "no place" because grid ids start at kGridFirst. Example: alignBottom is entry 7, so
// its button is 10197 + 7 = 10204.
int QVOverlayEditorMapping::gridIdFromAlign(int align) {
  if (align == alignNone) align = alignCenter;
  for (int i = 0; i < 9; ++i) {
    if (kGridAligns[i] == align) return kGridFirst + i;
  }
  return 0;
}
int QVOverlayEditorMapping::fontStyleFrom(bool bold, bool italic) {
  if (bold && italic) return styleItalicBold;
  if (bold) return styleBold;
  if (italic) return styleItalic;
  return styleNone;
}
// Only A to Z are lowered, so the bytes of other UTF-8 characters stay intact, and the lowered
// copy serves the search alone. "Party" becomes "Party.xml", while "Party.XML" and "a.xml.bak"
// come back unchanged.
std::string QVOverlayEditorMapping::saveName(std::string const& chosen) {
  std::string lower = chosen;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return lower.find(".xml") == std::string::npos ? chosen + ".xml" : chosen;
}

// --- The layer and the dialog ---

void setOverlayEditorSources(QVOverlayEditorSources given) { editorSources() = std::move(given); }
QVOverlayGraphicsLayer* overlayGraphicsLayerSimple() { return editorLayer.get(); }
void forgetOverlayGraphicsLayerSimple() { editorLayer.reset(); }
void setOverlayFileChooser(std::function<std::string(QVOverlayFileChoice const&)> chooser) {
  fileChooser() = chooser ? std::move(chooser) : std::function<std::string(QVOverlayFileChoice const&)>(&chooseWithToolkit);
}

// Both early returns, at shutdown and without layers, also leave the dialog's list as it was.
void refreshSimpleOverlays(QVOverlayEditorDialog* dialog, int index, bool select) {
  if (shuttingDown()) return;
  if (!editorLayer) {
    QVOverlayGraphicsLayers* const layers = givenLayers();
    if (layers == nullptr) {
      QVLOG("error: overlay graphics layers object does not exist");
      return;
    }
    editorLayer = std::make_unique<QVOverlayGraphicsLayer>(layers->getItemRenderCallback(), layers->userData());
    layers->addLayer(editorLayer.get());
  }
  // The layer is refilled even without a dialog, which is how slider moves and posted refreshes
  // reach the video.
  userOverlays().addItemsToLayer(editorLayer.get());
  editorLayer->commitChanges();
  auto* list = control<wxCheckListBox>(dialog, kList);
  if (list == nullptr) return;
  // Clearing drops the selection along with the rows, so a caller that needs it kept passes the
  // row and sets select.
  list->Clear();
  userOverlays().addItemsToCheckListBox(list);
  // Selecting a row that is not there is an error of the toolkit's list.
  if (select && index >= 0 && index < static_cast<int>(list->GetCount())) list->SetSelection(index);
}

void postOverlaysRefresh() {
  if (editorSources().runOnMainThread)
    editorSources().runOnMainThread([] { refreshSimpleOverlays(nullptr, 0, false); });
}

void updateOverlayGraphicsDialog(QVOverlayEditorDialog* dialog, int index) {
  QVSimpleOverlays::Overlay const* item = userOverlays().getItem(index);
  if (dialog == nullptr || item == nullptr) return;
  setSlider(dialog, kSizeSlider, mapping::sliderFromSize(item->width, dialog->sliderMax(kSizeSlider)));
  setSlider(dialog, kRotationSlider, mapping::sliderFromRotation(item->rotation, dialog->sliderMax(kRotationSlider)));
  setSlider(dialog, kOpacitySlider, mapping::sliderFromOpacity(item->opacity, dialog->sliderMax(kOpacitySlider)));
  if (item->type == QVSimpleOverlays::kTypeImageOrVideo) setRadio(dialog, kTypeImageOrVideo);
  if (item->type == QVSimpleOverlays::kTypeText) setRadio(dialog, kTypeText);
  if (int const grid = mapping::gridIdFromAlign(item->align); grid != 0) {
    setRadio(dialog, grid);
  } else {
    for (int id = kGridFirst; id <= kGridLast; ++id) {
      if (auto* radio = control<wxRadioButton>(dialog, id)) radio->SetValue(false);
    }
  }
  // ChangeValue, unlike SetValue, sends no text event, so filling the fields does not look like
  // typing by the user.
  if (auto* field = control<wxTextCtrl>(dialog, kNameField)) field->ChangeValue(wxString::FromUTF8(item->nametext.toStdString()));
  if (auto* field = control<wxTextCtrl>(dialog, kFileField)) field->ChangeValue(wxString::FromUTF8(item->file.toStdString()));
  showFont(dialog, *item);
  if (auto* picker = control<wxColourPickerCtrl>(dialog, kColourPicker)) {
    // Colour parts run from 0 to 1 in the item and from 0 to 255 in the picker: 0.5 gives 127.5,
    // rounded to 128.
    auto const channel = [](float value) { return static_cast<unsigned char>(lrintf(value * 255)); };
    picker->SetColour(wxColour(channel(item->cr), channel(item->cg), channel(item->cb), 255));
  }
}

std::string chooseOverlayFile(QVOverlayFileChoice const& choice) { return fileChooser()(choice); }

void showVideoOverlaysDialog(int, int, int, QVDrawNode*) {
  wxWindow* const parent = givenParent();
  if (parent == nullptr) return;
  QVOverlayEditorWindow dialog(parent);
  if (auto* picker = control<wxFontPickerCtrl>(&dialog, kFontPicker)) {
    picker->SetSize(400, 400);
    picker->SetSelectedFont(wxFont(wxFontInfo(48).Family(wxFONTFAMILY_DEFAULT).FaceName("Arial")));
    picker->SetSelectedColour(*wxBLACK);
  }
  if (auto* picker = control<wxColourPickerCtrl>(&dialog, kColourPicker)) picker->SetColour(wxColour(255, 255, 255, 255));
  // An empty list has no row to select, and the next call then finds no item and leaves the
  // controls at the defaults set above.
  refreshSimpleOverlays(&dialog, 0, userOverlays().getTotalItems() > 0);
  updateOverlayGraphicsDialog(&dialog, 0);
  dialog.CentreOnParent(wxBOTH);
  dialog.ShowModal();
}
