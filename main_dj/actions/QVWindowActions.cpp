/*
 * Carries out the skin's window and application button actions, which windowActionHandlers lists
 * by name in one table of functions with a shared signature. Handlers that need the main frame,
 * the node manager, the preferences or a waveform display look it up on each call and do nothing
 * when it is null. The zoom handlers read the level back from the display, step it and write it
 * again, so no zoom state is kept here. The one object made here is the info window, held in
 * appState() until its destroy event clears the pointer.
 */
#include "main_dj/actions/QVWindowActions.h"

#include <iterator>

#include "actions_dj/ActionVocabulary.h"
#include "actions_dj/Translations.h"
#include "common/AppFolders.h"
#include "common/QVLogging.h"
#include "gui/QVDialogs.h"
#include "gui/QVInfoWindow.h"
#include "gui/QVPreferences.h"
#include "gui/QVPreferencesDialogPages.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodeSoundDisplay.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVAppServices.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppState.h"

namespace {

constexpr char kWindowTitleName[] = "Velmorant";
constexpr char kInfoWindowImage[] = "info.png";
constexpr int kLeaveFullScreenStyle = 31;
constexpr int kWidestZoom = 32;
constexpr int kClosestZoom = 1;

QVNodeSoundDisplay* waveform(int deck) { return skinControlAs<QVNodeSoundDisplay>(GetActionIndex("sd_deck"), deck); }

// The step function is a template argument, so both zoom actions share one lookup and one null
// test. A deck without a waveform display in the skin is skipped.
template <int (*Step)(int)>
void zoomDeck(int deck) {
  if (QVNodeSoundDisplay* display = waveform(deck)) display->setZoom(Step(static_cast<int>(display->getZoom())));
}

// The array has static storage, so the pointer handed out by windowActionHandlers stays valid for
// the whole run. An action missing here is missing from that table.
TQVActionHandlerEntry const kWindowHandlers[] = {
    {"FMinimizeApp", QVHandlerForm::Action, {&FMinimizeApp}},
    {"FMaximizeApp", QVHandlerForm::Action, {&FMaximizeApp}},
    {"FCloseApp", QVHandlerForm::Action, {&FCloseApp}},
    {"FAboutApp", QVHandlerForm::Action, {&FAboutApp}},
    {"FShowInfoWindow", QVHandlerForm::Action, {&FShowInfoWindow}},
    {"FShowHints", QVHandlerForm::Action, {&FShowHints}},
    {"FDeck_SoundDisplayZoomLess", QVHandlerForm::Action, {&FDeck_SoundDisplayZoomLess}},
    {"FDeck_SoundDisplayZoomMore", QVHandlerForm::Action, {&FDeck_SoundDisplayZoomMore}},
    {"FLearnKeysMidi", QVHandlerForm::Action, {&FLearnKeysMidi}},
    {"FCfgApp", QVHandlerForm::Action, {&FCfgApp}},
};

}  // namespace

QVString aboutText() {
  QVString text = QVString(kWindowTitleName) + QVString(" - v") + QVString(velmorantVersion());
  if (appState().lifecycle.runFromIDE) text += QVString(" (IDE)");
  return text;
}

// Doubles the level and stops at 32: 8 gives 16, while 17, whose double would pass the limit,
// gives 32.
int zoomedOut(int level) { return level > kWidestZoom / 2 ? kWidestZoom : level * 2; }
// Halves the level and stops at 1: 32 gives 16, 4 gives 2, and 3, 2 and 1 all give 1, so the
// result never falls to 0.
int zoomedIn(int level) { return level < 4 ? kClosestZoom : level / 2; }

void FMinimizeApp(int, int, int, QVDrawNode*) {
  if (appState().objects.mainFrame == nullptr) return;
  // Full screen is left before the frame is iconized; a frame in its normal state skips this step.
  if (appState().objects.mainFrame->IsFullScreen()) appState().objects.mainFrame->ShowFullScreen(false, kLeaveFullScreenStyle);
  appState().objects.mainFrame->Iconize(true);
}

void FMaximizeApp(int, int, int, QVDrawNode*) {
  if (auto* mainFrame = appState().objects.mainFrame) mainFrame->nodeManager().toggleFullScreenMode();
}

void FCloseApp(int, int, int, QVDrawNode*) {
  // Passing false keeps the close event vetoable, so a close handler can still refuse it.
  if (auto* mainFrame = appState().objects.mainFrame) mainFrame->Close(false);
}

void FAboutApp(int, int, int, QVDrawNode*) { showMessageDialog(aboutText(), getTextName(GetTextIndex("txt_about"))); }

void FShowInfoWindow(int, int, int, QVDrawNode*) {
  if (appState().objects.mainFrame == nullptr) return;
  // Later calls find the window already made and go straight to Show and Raise, so the image is
  // loaded once for each window.
  if (appState().windows.infoFrame == nullptr) {
    appState().windows.infoFrame = new QVInfoWindow(appState().objects.mainFrame, wxID_ANY, "Info", wxDefaultPosition, wxDefaultSize,
                                 wxCAPTION | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW | wxCLIP_CHILDREN, "info");
    appState().windows.infoFrame->loadImage(wxString::FromUTF8((getResourcesDir("") + QVString("images/") + QVString(kInfoWindowImage)).toStdString()));
    appState().windows.infoFrame->Centre(wxBOTH);
    // It goes with the main window; the next main window makes its own.
    appState().windows.infoFrame->Bind(wxEVT_DESTROY, [](wxWindowDestroyEvent& event) {
      // Destroy events of child windows travel up to this handler too, so the pointer is cleared
      // only when the frame itself goes.
      if (event.GetEventObject() == appState().windows.infoFrame) appState().windows.infoFrame = nullptr;
      event.Skip();
    });
  }
  appState().windows.infoFrame->Show(true);
  appState().windows.infoFrame->Raise();
}

void FShowHints(int value, int, int, QVDrawNode*) {
  if (QVPreferences* store = getPreferencesObject()) store->setValue("ShowHints", value, 0, false, false);
}

void FDeck_SoundDisplayZoomLess(int, int, int deck, QVDrawNode*) { zoomDeck<&zoomedOut>(deck); }
void FDeck_SoundDisplayZoomMore(int, int, int deck, QVDrawNode*) { zoomDeck<&zoomedIn>(deck); }

// The learn button switches learn mode: while it is on, a press on a control aims it and the
// next key or MIDI message becomes that control's shortcut. A switch button passes its new
// state; any other button flips the mode.
void FLearnKeysMidi(int value, int, int, QVDrawNode* node) {
  QVNodeManager* const manager = skinNodeManager();
  if (manager == nullptr) return;
  // The cast gives null both for a null node and for a node of another type; either way the mode
  // is then flipped.
  auto const* button = dynamic_cast<QVNodeButton const*>(node);
  bool const on = button != nullptr && button->isSwitch ? value != 0 : !manager->isLearnMode();
  manager->setLearnMode(on);
  // Leaving learn mode drops the aimed control, so the next session starts without a target.
  if (!on) manager->setLearnTarget(nullptr);
  QVLOG("learn mode %s", on ? "on" : "off");
}

void FCfgApp(int, int, int, QVDrawNode*) { openPreferences(); }

TQVHandlerTable windowActionHandlers() { return {kWindowHandlers, static_cast<int>(std::size(kWindowHandlers))}; }
