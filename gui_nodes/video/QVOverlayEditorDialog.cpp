/*
 * Sorts the events that CCatchEventsDialog reports by window id and passes those of the editor's
 * own controls to the onOverlay hooks, which do nothing until a subclass overrides them. Ids of
 * other controls stop here; for a button, the answer Unknown hands the decision back to the base
 * dialog. A new button or slider needs its id in the tables below, or its events never reach a
 * hook.
 */
#include "gui_nodes/video/QVOverlayEditorDialog.h"

#include <wx/checklst.h>
#include <wx/slider.h>

#include <algorithm>
#include <iterator>

namespace {

using namespace QVOverlayEditorIds;

constexpr int kButtonIds[] = {kAdd, kRemove, kUp, kDown, kClear, kLoad, kSave, kSetText, kChooseFile};
constexpr int kSliderIds[] = {kSizeSlider, kRotationSlider, kOpacitySlider};

template <size_t N>
bool among(int id, int const (&ids)[N]) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

bool isRadioButton(int id) { return id == kTypeText || id == kTypeImageOrVideo || (id >= kGridFirst && id <= kGridLast); }

}  // namespace

QVOverlayEditorDialog::QVOverlayEditorDialog(wxWindow* parent, wxString const& title)
    : CCatchEventsDialog(parent, wxID_ANY, title) {}

int QVOverlayEditorDialog::selectedRow() {
  auto* list = control<wxCheckListBox>(kList);
  return list != nullptr ? list->GetSelection() : -1;
}

int QVOverlayEditorDialog::sliderMax(int id) {
  auto* slider = control<wxSlider>(id);
  // The fallback of 1 goes with setSlider doing nothing for a missing slider, so a position
  // computed from it is never shown.
  return slider != nullptr ? slider->GetMax() : 1;
}

CCatchEventsDialog::ButtonUse QVOverlayEditorDialog::onButton(int id) {
  if (!among(id, kButtonIds)) return ButtonUse::Unknown;
  onOverlayButton(id);
  return ButtonUse::Known;
}

void QVOverlayEditorDialog::onSlider(int id) {
  if (among(id, kSliderIds)) onOverlaySlider(id);
}

void QVOverlayEditorDialog::onRadioButton(int id) {
  if (isRadioButton(id)) onOverlayRadioButton(id);
}

void QVOverlayEditorDialog::onFontChanged(int id) {
  if (id == kFontPicker) onOverlayFontChanged();
}

void QVOverlayEditorDialog::onColourChanged(int id) {
  if (id == kColourPicker) onOverlayColourChanged();
}

void QVOverlayEditorDialog::onCheckListBox(int id, int index) {
  if (id == kList) onOverlayItemToggled(index);
}

void QVOverlayEditorDialog::onListBox(int id, int index) {
  if (id == kList) onOverlayItemSelected(index);
}
