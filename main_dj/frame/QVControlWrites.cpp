/*
 * Reads and writes skin controls by action number and deck. Each function looks its control up
 * afresh and keeps no pointer, so nothing here goes stale between calls. The lookup result is
 * tested before use, which is what makes a missing control harmless.
 */
#include "main_dj/frame/QVControlWrites.h"

#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "gui_nodes/QVNodeText.h"
#include "main_dj/frame/QVSkinControls.h"

namespace controlwrites {

int knobPosition(int action, int deck, int fallback) {
  auto* knob = skinControlAs<QVNodeSliderKnob>(action, deck);
  return knob != nullptr ? knob->GetPos() : fallback;
}

void setKnobPosition(int action, int deck, int value, bool notify) {
  if (auto* knob = skinControlAs<QVNodeSliderKnob>(action, deck)) knob->SetPos(value, notify);
}

bool isSwitchedOn(int action, int deck) {
  auto* button = skinControlAs<QVNodeButton>(action, deck);
  // A missing button reads as off, so false alone does not prove that the button exists.
  return button != nullptr && button->getSwitched();
}

void setSwitchedQuietly(int action, int deck, bool on) {
  if (auto* button = skinControlAs<QVNodeButton>(action, deck)) button->setSwitched(on, false);
}

void setSwitchedNotifying(int action, int deck, bool on) {
  if (auto* button = skinControlAs<QVNodeButton>(action, deck)) button->setSwitched(on, true);
}

void setText(int action, int deck, QVString const& text) {
  if (auto* node = skinControlAs<QVNodeText>(action, deck)) node->setCaption(text);
}

// Converts first, then takes the same path as the QVString overload.
void setText(int action, int deck, char const* utf8) { setText(action, deck, QVString::fromUtf8(utf8)); }

}  // namespace controlwrites
