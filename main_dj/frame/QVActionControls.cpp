/*
 * Turns an action name and deck into a skin control, then reads or changes it. control() does the
 * lookup, and the cast helpers narrow its result with dynamic_cast, so a control of another kind
 * gives null just as a missing one does. The switch and knob helpers test for that null before
 * they act. deferredToMainThread stands apart and moves a call to another thread.
 */
#include "main_dj/frame/QVActionControls.h"

#include "actions_dj/ActionVocabulary.h"
#include "gui/QVMainThread.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeDropDown.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "gui_nodes/QVNodeText.h"
#include "main_dj/frame/QVAppServices.h"
#include "main_dj/frame/QVSkinControls.h"

namespace {

QVDrawNode* control(std::string const& action, int deck) {
  // Index 0 stands for no such action, so an unknown name gives null without reaching skinControl.
  int const index = GetActionIndex(action.c_str());
  return index != 0 ? skinControl(index, deck) : nullptr;
}

}  // namespace

QVNodeButton* actionButton(std::string const& action, int deck) {
  return dynamic_cast<QVNodeButton*>(control(action, deck));
}
QVNodeSliderKnob* actionKnob(std::string const& action, int deck) {
  return dynamic_cast<QVNodeSliderKnob*>(control(action, deck));
}
QVNodeDropDown* actionDropDown(std::string const& action, int deck) {
  return dynamic_cast<QVNodeDropDown*>(control(action, deck));
}

void setActionText(std::string const& action, int deck, QVString const& text) {
  QVDrawNode* const node = control(action, deck);
  // One lookup serves all three casts; a control of none of these kinds keeps its text.
  if (auto* label = dynamic_cast<QVNodeText*>(node)) label->setCaption(text);
  else if (auto* button = dynamic_cast<QVNodeButton*>(node)) button->setCaption(text);
  else if (auto* list = dynamic_cast<QVNodeDropDown*>(node)) list->setCaption(text);
}

QVString actionText(std::string const& action, int deck) {
  QVDrawNode* const node = control(action, deck);
  if (auto* label = dynamic_cast<QVNodeText*>(node)) return label->getCaption();
  if (auto* button = dynamic_cast<QVNodeButton*>(node)) return button->caption;
  if (auto* list = dynamic_cast<QVNodeDropDown*>(node)) return list->getCaption();
  return QVString();
}

void setActionSwitched(std::string const& action, int deck, bool on, bool notify) {
  if (QVNodeButton* button = actionButton(action, deck)) button->setSwitched(on, notify);
}

int actionKnobPos(std::string const& action, int deck) {
  QVNodeSliderKnob const* knob = actionKnob(action, deck);
  return knob != nullptr ? knob->GetPos() : 0;
}

void setActionKnobPos(std::string const& action, int deck, int value, bool notify) {
  if (QVNodeSliderKnob* knob = actionKnob(action, deck)) knob->SetPos(value, notify);
}

bool deferredToMainThread(std::function<void()> again) {
  // On true the caller must return at once: `again` repeats the call on the main thread, where
  // this test lets it through. It may run after the caller has returned, so it must not capture
  // the caller's locals by reference.
  if (isMainThread()) return false;
  runOnMainThread(std::move(again));
  return true;
}
