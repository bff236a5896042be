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
#include <unistd.h>

#include "actions_dj/Translations.h"
#include "common/QVLogging.h"
#include "gui/QVDialogs.h"
#include "gui_nodes/video/QVOverlayGraphicsLayer.h"
#include "gui_nodes/video/QVOverlayGraphicsLayers.h"

QVSimpleOverlays simpleOverlays;

namespace {

using namespace QVOverlayEditorIds;
namespace mapping = QVOverlayEditorMapping;

constexpr int kTextConfirmClear = 52;
constexpr int kTextConfirmClearList = 53;
constexpr int kTextSaveAsListTitle = 77;
constexpr int kTextAddFileTitle = 78;
constexpr int kTextAllSupportedFiles = 93;
constexpr char const* kListWildcard = "Overlays List (*.xml)|*.xml";
constexpr char const* kMediaWildcard =
    "|*.jpg;*.jpeg;*.png;*.mp4;*.mpg;*.m4v;*.avi;*.asf;*.wmv;*.m2v;*.mkv;*.flv;*.mpeg;*.divx;*.mov";
// align value of each grid place, row by row from the top left
constexpr int kGridAligns[9] = {alignTopLeft, alignTop,        alignTopRight, alignLeft,       alignCenter,
                                alignRight,   alignBottomLeft, alignBottom,   alignBottomRight};

std::unique_ptr<QVOverlayGraphicsLayer> editorLayer;

QVOverlayEditorSources& sources() {
  static QVOverlayEditorSources given;
  return given;
}

QVOverlayGraphicsLayers* givenLayers() { return sources().layers ? sources().layers() : nullptr; }
wxWindow* givenParent() { return sources().parent ? sources().parent() : nullptr; }
bool shuttingDown() { return sources().shuttingDown && sources().shuttingDown(); }

std::string chooseWithToolkit(QVOverlayFileChoice const& choice) {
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

std::string text(int id) { return getTextName(id).toStdString(); }

template <typename Control>
Control* control(wxWindow* dialog, int id) {
  return dialog != nullptr ? dynamic_cast<Control*>(wxWindow::FindWindowById(id, dialog)) : nullptr;
}

int selectedRow(QVOverlayEditorDialog* dialog) {
  auto* list = control<wxCheckListBox>(dialog, kList);
  return list != nullptr ? list->GetSelection() : -1;
}

int sliderMax(QVOverlayEditorDialog* dialog, int id) {
  auto* slider = control<wxSlider>(dialog, id);
  return slider != nullptr ? slider->GetMax() : 1;
}

void setSlider(QVOverlayEditorDialog* dialog, int id, int value) {
  if (auto* slider = control<wxSlider>(dialog, id)) slider->SetValue(value);
}

void setRadio(QVOverlayEditorDialog* dialog, int id) {
  if (auto* radio = control<wxRadioButton>(dialog, id)) radio->SetValue(true);
}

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

void refreshSelected(QVOverlayEditorDialog* dialog, int row) { refreshSimpleOverlays(dialog, row, true); }

// --- Handlers ---

void onAdd(QVOverlayEditorDialog* dialog) {
  int const row = simpleOverlays.add(false, -1);
  if (row < 0) return;
  refreshSelected(dialog, row);
  updateOverlayGraphicsDialog(dialog, row);
}

void onRemove(QVOverlayEditorDialog* dialog) {
  int row = selectedRow(dialog);
  if (!simpleOverlays.remove(row)) return;
  if (row >= simpleOverlays.getTotalItems() && simpleOverlays.getTotalItems() > 0) --row;
  refreshSelected(dialog, row);
  updateOverlayGraphicsDialog(dialog, row);
}

void onMove(QVOverlayEditorDialog* dialog, bool up) {
  int const row = selectedRow(dialog);
  if (up ? simpleOverlays.moveUp(row) : simpleOverlays.moveDown(row)) refreshSelected(dialog, up ? row - 1 : row + 1);
}

bool onClear(QVOverlayEditorDialog* dialog) {
  if (simpleOverlays.getTotalItems() > 0 &&
      !showConfirmationDialog(getTextName(kTextConfirmClearList), getTextName(kTextConfirmClear))) {
    return false;
  }
  if (simpleOverlays.clear()) refreshSimpleOverlays(dialog, -1, false);
  return true;
}

void onLoad(QVOverlayEditorDialog* dialog) {
  std::string const path = fileChooser()({false, dialog, text(kTextAddFileTitle), kListWildcard});
  if (path.empty()) return;
  if (!simpleOverlays.load(QVString::fromUtf8(path), "")) {
    // The list is kept as it was; say why nothing changed.
    showMessageDialog(QVString::fromUtf8("\"" + path + "\" is not an overlay list that can be read."),
                      QVString::fromUtf8("Edit Video Overlays"));
  }
  refreshSelected(dialog, 0);
  updateOverlayGraphicsDialog(dialog, 0);
}

void onSave(QVOverlayEditorDialog* dialog) {
  std::string const chosen = fileChooser()({true, dialog, text(kTextSaveAsListTitle), kListWildcard});
  if (chosen.empty()) return;
  std::string const path = mapping::saveName(chosen);
  // The chooser asked about the name without ".xml"; the file written is another one.
  if (path != chosen && access(path.c_str(), F_OK) == 0 &&
      !showConfirmationDialog(QVString::fromUtf8("\"" + path + "\" already exists. Replace it?"),
                              QVString::fromUtf8("Edit Video Overlays"))) {
    return;
  }
  if (!simpleOverlays.save(QVString::fromUtf8(path))) QVLOG("error: overlay list not saved to '%s'", path.c_str());
}

bool onSetText(QVOverlayEditorDialog* dialog) {
  auto* field = control<wxTextCtrl>(dialog, kNameField);
  int const row = selectedRow(dialog);
  QVSimpleOverlays::Overlay* item = simpleOverlays.getItem(row);
  if (field == nullptr || item == nullptr || field->GetValue().IsEmpty()) return false;
  item->nametext = QVString::fromUtf8(field->GetValue().ToStdString(wxConvUTF8));
  refreshSelected(dialog, row);
  return true;
}

void onChooseFile(QVOverlayEditorDialog* dialog) {
  std::string const path =
      fileChooser()({false, dialog, text(kTextAddFileTitle), text(kTextAllSupportedFiles) + kMediaWildcard});
  if (path.empty()) return;
  if (auto* field = control<wxTextCtrl>(dialog, kFileField)) field->ChangeValue(wxString::FromUTF8(path));
  int const row = selectedRow(dialog);
  QVSimpleOverlays::Overlay* item = simpleOverlays.getItem(row);
  if (item == nullptr) return;
  item->file = QVString::fromUtf8(path);
  item->type = QVSimpleOverlays::kTypeImageOrVideo;
  refreshSelected(dialog, row);
  updateOverlayGraphicsDialog(dialog, row);
}

void onButton(QVOverlayEditorDialog* dialog, wxCommandEvent& event) {
  switch (event.GetId()) {
    case kAdd: onAdd(dialog); break;
    case kRemove: onRemove(dialog); break;
    case kUp: onMove(dialog, true); break;
    case kDown: onMove(dialog, false); break;
    case kClear:
      if (!onClear(dialog)) event.Skip();
      break;
    case kLoad: onLoad(dialog); break;
    case kSave: onSave(dialog); break;
    case kSetText:
      if (!onSetText(dialog)) event.Skip();
      break;
    case kChooseFile: onChooseFile(dialog); break;
    default: event.Skip(); break;
  }
}

void onRadio(QVOverlayEditorDialog* dialog, wxCommandEvent& event) {
  int const row = selectedRow(dialog);
  QVSimpleOverlays::Overlay* item = simpleOverlays.getItem(row);
  if (item == nullptr) return;
  int const id = event.GetId();
  if (id == kTypeText || id == kTypeImageOrVideo) {
    item->type = id == kTypeText ? QVSimpleOverlays::kTypeText : QVSimpleOverlays::kTypeImageOrVideo;
    refreshSelected(dialog, row);
    return;
  }
  int const align = mapping::alignFromGridId(id);
  if (align < 0) return;
  item->align = static_cast<textAlign>(align);
  refreshSimpleOverlays(nullptr, row, true);
}

void onSlider(QVOverlayEditorDialog* dialog, wxCommandEvent& event) {
  event.Skip();
  int const row = selectedRow(dialog);
  QVSimpleOverlays::Overlay* item = simpleOverlays.getItem(row);
  if (item == nullptr) return;
  int const id = event.GetId();
  int const value = event.GetInt();
  int const maximum = sliderMax(dialog, id);
  if (id == kSizeSlider) {
    item->width = item->height = mapping::sizeFromSlider(value, maximum);
  } else if (id == kRotationSlider) {
    item->rotation = static_cast<float>(mapping::rotationFromSlider(value, maximum));
  } else if (id == kOpacitySlider) {
    item->opacity = mapping::opacityFromSlider(value, maximum);
  } else {
    return;
  }
  refreshSimpleOverlays(nullptr, row, true);
}

void onFont(QVOverlayEditorDialog* dialog, wxFontPickerEvent& event) {
  int const row = selectedRow(dialog);
  QVSimpleOverlays::Overlay* item = simpleOverlays.getItem(row);
  wxFont const font = event.GetFont();
  if (item == nullptr || !font.IsOk()) return;
  item->font = QVString::fromUtf8(font.GetFaceName().ToStdString(wxConvUTF8));
  item->fontsize = font.GetPointSize();
  bool const italic = font.GetStyle() == wxFONTSTYLE_ITALIC || font.GetStyle() == wxFONTSTYLE_SLANT;
  item->fontstyle = static_cast<textStyle>(mapping::fontStyleFrom(font.GetWeight() >= wxFONTWEIGHT_BOLD, italic));
  refreshSimpleOverlays(nullptr, row, true);
}

void onColour(QVOverlayEditorDialog* dialog, wxColourPickerEvent& event) {
  int const row = selectedRow(dialog);
  QVSimpleOverlays::Overlay* item = simpleOverlays.getItem(row);
  if (item == nullptr) return;
  wxColour const colour = event.GetColour();
  item->cr = colour.Red() / 255.0f;
  item->cg = colour.Green() / 255.0f;
  item->cb = colour.Blue() / 255.0f;
  refreshSimpleOverlays(nullptr, row, true);
}

void onToggled(wxCommandEvent& event) {
  int const row = event.GetInt();
  QVSimpleOverlays::Overlay* item = simpleOverlays.getItem(row);
  auto* list = dynamic_cast<wxCheckListBox*>(event.GetEventObject());
  if (item == nullptr || list == nullptr) return;
  item->enabled = list->IsChecked(static_cast<unsigned>(row));
  refreshSimpleOverlays(nullptr, row, true);
}

}  // namespace

// --- Mappings ---

float QVOverlayEditorMapping::sizeFromSlider(int value, int maximum) { return value / (maximum * 0.5f); }
int QVOverlayEditorMapping::sliderFromSize(double width, int maximum) {
  return static_cast<int>(lrintf(static_cast<float>(maximum * width * 0.5)));
}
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
std::string QVOverlayEditorMapping::saveName(std::string const& chosen) {
  std::string lower = chosen;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return lower.find(".xml") == std::string::npos ? chosen + ".xml" : chosen;
}

// --- The layer and the dialog ---

void setOverlayEditorSources(QVOverlayEditorSources given) { sources() = std::move(given); }
QVOverlayGraphicsLayer* overlayGraphicsLayerSimple() { return editorLayer.get(); }
void forgetOverlayGraphicsLayerSimple() { editorLayer.reset(); }
void setOverlayFileChooser(std::function<std::string(QVOverlayFileChoice const&)> chooser) {
  fileChooser() = chooser ? std::move(chooser) : std::function<std::string(QVOverlayFileChoice const&)>(&chooseWithToolkit);
}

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
  simpleOverlays.addItemsToLayer(editorLayer.get());
  editorLayer->commitChanges();
  auto* list = control<wxCheckListBox>(dialog, kList);
  if (list == nullptr) return;
  list->Clear();
  simpleOverlays.addItemsToCheckListBox(list);
  // Selecting a row that is not there is an error of the toolkit's list.
  if (select && index >= 0 && index < static_cast<int>(list->GetCount())) list->SetSelection(index);
}

void postOverlaysRefresh() {
  if (sources().runOnMainThread) sources().runOnMainThread([] { refreshSimpleOverlays(nullptr, 0, false); });
}

void updateOverlayGraphicsDialog(QVOverlayEditorDialog* dialog, int index) {
  QVSimpleOverlays::Overlay const* item = simpleOverlays.getItem(index);
  if (dialog == nullptr || item == nullptr) return;
  setSlider(dialog, kSizeSlider, mapping::sliderFromSize(item->width, sliderMax(dialog, kSizeSlider)));
  setSlider(dialog, kRotationSlider, mapping::sliderFromRotation(item->rotation, sliderMax(dialog, kRotationSlider)));
  setSlider(dialog, kOpacitySlider, mapping::sliderFromOpacity(item->opacity, sliderMax(dialog, kOpacitySlider)));
  if (item->type == QVSimpleOverlays::kTypeImageOrVideo) setRadio(dialog, kTypeImageOrVideo);
  if (item->type == QVSimpleOverlays::kTypeText) setRadio(dialog, kTypeText);
  if (int const grid = mapping::gridIdFromAlign(item->align); grid != 0) {
    setRadio(dialog, grid);
  } else {
    for (int id = kGridFirst; id <= kGridLast; ++id) {
      if (auto* radio = control<wxRadioButton>(dialog, id)) radio->SetValue(false);
    }
  }
  if (auto* field = control<wxTextCtrl>(dialog, kNameField)) field->ChangeValue(wxString::FromUTF8(item->nametext.toStdString()));
  if (auto* field = control<wxTextCtrl>(dialog, kFileField)) field->ChangeValue(wxString::FromUTF8(item->file.toStdString()));
  showFont(dialog, *item);
  if (auto* picker = control<wxColourPickerCtrl>(dialog, kColourPicker)) {
    auto const channel = [](float value) { return static_cast<unsigned char>(lrintf(value * 255)); };
    picker->SetColour(wxColour(channel(item->cr), channel(item->cg), channel(item->cb), 255));
  }
}

void bindOverlayEditorHandlers(QVOverlayEditorDialog* dialog) {
  dialog->Bind(wxEVT_BUTTON, [dialog](wxCommandEvent& event) { onButton(dialog, event); });
  dialog->Bind(wxEVT_RADIOBUTTON, [dialog](wxCommandEvent& event) { onRadio(dialog, event); });
  dialog->Bind(wxEVT_SLIDER, [dialog](wxCommandEvent& event) { onSlider(dialog, event); });
  dialog->Bind(wxEVT_FONTPICKER_CHANGED, [dialog](wxFontPickerEvent& event) { onFont(dialog, event); });
  dialog->Bind(wxEVT_COLOURPICKER_CHANGED, [dialog](wxColourPickerEvent& event) { onColour(dialog, event); });
  dialog->Bind(wxEVT_CHECKLISTBOX, &onToggled, kList);
  dialog->Bind(wxEVT_LISTBOX, [dialog](wxCommandEvent& event) { updateOverlayGraphicsDialog(dialog, event.GetInt()); },
               kList);
}

void showVideoOverlaysDialog(int, int, int, QVDrawNode*) {
  wxWindow* const parent = givenParent();
  if (parent == nullptr) return;
  QVOverlayEditorDialog dialog(parent, "Edit Video Overlays");
  CfgVideoOverlayPageFunc(&dialog, true, true);
  bindOverlayEditorHandlers(&dialog);
  if (auto* picker = control<wxFontPickerCtrl>(&dialog, kFontPicker)) {
    picker->SetSize(400, 400);
    picker->SetSelectedFont(wxFont(wxFontInfo(48).Family(wxFONTFAMILY_DEFAULT).FaceName("Arial")));
    picker->SetSelectedColour(*wxBLACK);
  }
  if (auto* picker = control<wxColourPickerCtrl>(&dialog, kColourPicker)) picker->SetColour(wxColour(255, 255, 255, 255));
  refreshSimpleOverlays(&dialog, 0, simpleOverlays.getTotalItems() > 0);
  updateOverlayGraphicsDialog(&dialog, 0);
  dialog.CentreOnParent(wxBOTH);
  dialog.ShowModal();
}
