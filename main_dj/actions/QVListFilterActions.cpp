// The media-type filters over all lists (three buttons that behave as radio buttons) and the
// History list's date filter.
#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/datetime.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

#include <array>
#include <ctime>
#include <iterator>

#include "actions_dj/ActionVocabulary.h"
#include "common/QVLogging.h"
#include "database/QVList.h"
#include "gui/QVChooserDialogs.h"
#include "gui_nodes/QVNodeBrowser.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "main_dj/actions/QVAppBrowser.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/actions/QVListActions.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppState.h"

namespace {

// A chosen day becomes a range of whole seconds that ends one second short of the next midnight.
constexpr int kSecondsPerDay = 86400;
constexpr int kFilterBorder = 5;
// The position in this array is the media type itself: 0, 1 and 2 are the tags FSetFiltering
// compares and the values handed to the filter. Reordering the names would light the wrong button.
constexpr std::array<char const*, 3> kFilterButtons = {"list_filter_audio", "list_filter_video", "list_filter_karaoke"};

// There is no range check here, so mediaType must be a valid index of kFilterButtons. The result
// is null when the skin lacks the button, which lightOnly tests for.
QVNodeButton* filterButton(int mediaType) { return skinControlAs<QVNodeButton>(GetActionIndex(kFilterButtons[mediaType])); }

// Passing -1 matches no index and so puts out the lights of the whole group; that is how
// FSetFiltering shows that no filter is in force.
void lightOnly(int mediaType) {
  for (int m = 0; m < static_cast<int>(kFilterButtons.size()); ++m)
    if (QVNodeButton* button = filterButton(m)) button->setSwitched(m == mediaType, false);
}

QVList* historyList() {
  auto* browser = dynamic_cast<QVNodeBrowser*>(browserNode());
  return browser != nullptr ? browser->getSpecialList(kSpecialListHistory) : nullptr;
}

// The day chooser: a calendar starting at today, "OK" and "None". The calendar is returned
// for reading its date; the layout is set on the dialog.
wxCalendarCtrl* SelectDateDialogFunc2(wxWindow* parent, bool setSizer, bool fit) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  // The controls are created as children of parent, which destroys them along with itself, so the
  // returned pointer may be used only while the dialog exists.
  auto* calendar = new wxCalendarCtrl(parent, wxID_ANY, wxDateTime::Today(), wxDefaultPosition, wxDefaultSize,
                                      wxCAL_SHOW_HOLIDAYS, "CalendarCtrl");
  column->Add(calendar, 0, wxALIGN_CENTER | wxALL, kFilterBorder);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(parent, wxID_OK, "OK");
  ok->SetDefault();
  buttons->Add(ok, 0, wxALIGN_CENTER | wxALL, kFilterBorder);
  buttons->Add(new wxButton(parent, wxID_CANCEL, "None"), 0, wxALIGN_CENTER | wxALL, kFilterBorder);
  column->Add(buttons, 0, wxALIGN_CENTER | wxALL, kFilterBorder);
  if (setSizer) {
    parent->SetSizer(column);
    // SetSizeHints also resizes the window to the sizer's minimum and keeps the user from making
    // it smaller.
    if (fit) column->SetSizeHints(parent);
  }
  return calendar;
}

// True with the chosen day's milliseconds, false for "None".
bool chooseHistoryDay(int64_t& milliseconds) {
  // An installed responder answers in place of the dialog, and no window is opened.
  if (QVChooserResponder* r = chooserResponder()) return r->chooseDay(milliseconds);
  wxDialog dialog(appState().objects.mainFrame, wxID_ANY, "Select date", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
  wxCalendarCtrl* calendar = SelectDateDialogFunc2(&dialog, true, true);
  dialog.Centre();
  int const answer = dialog.ShowModal();
  // Closing the dialog from its title bar counts as "None" as well. In that case milliseconds
  // keeps the caller's value.
  if (answer != wxID_OK && answer != wxID_YES) return false;
  // The first GetValue yields wx's 64-bit wrapper and the second the plain integer. The date has
  // to be read before the function returns, since the dialog on the stack takes the calendar with
  // it.
  milliseconds = calendar->GetDate().GetValue().GetValue();
  return true;
}

TQVActionHandlerEntry const kFilterHandlers[] = {
    {"FSetFiltering", QVHandlerForm::Action, {&FSetFiltering}},
    {"FHistoryFilterDate", QVHandlerForm::Action, {&FHistoryFilterDate}},
};

}  // namespace

// The list shown in the side view is exempted before the filter runs; in the other order the
// filter would reach it first. The two -1 arguments near the end stand where the history filter
// passes its first and last second.
void SetFilteringForAllLists(int const* genres, int mediaType, int yearMin, int yearMax, int bpmMin, int bpmMax,
                             QVString const& artist, QVString const& album, bool onlyNew) {
  if (QVNodePlaylist* side = listViewNode("sidelist"); side != nullptr && side->shownList() != nullptr)
    side->shownList()->setAllowFiltering(false);
  QVList::filterAllLists(genres, mediaType, yearMin, yearMax, bpmMin, bpmMax, artist, album, onlyNew, -1, -1, false);
}

// A type's button filters to it, and pressed again (or "all") ends the filter: the type in force
// is the application's, whatever a skin's buttons show.
void FSetFiltering(int, int tag, int, QVDrawNode*) {
  // This is a reference into the application state, so the assignments below are what the next
  // press compares against.
  int& shown = appState().lists.filterMediaType;
  // With 1 in force, tag 2 switches the filter to 2, while tag 1 again, or a tag outside 0..2,
  // falls through to ending the filter and stores -1.
  bool const typed = tag >= 0 && tag < static_cast<int>(kFilterButtons.size());
  if (typed && tag != shown) {
    SetFilteringForAllLists(nullptr, tag, -1, -1, -1, -1, QVString(), QVString(), false);
    shown = tag;
    lightOnly(tag);
    return;
  }
  QVList::endFilteringForAllLists(false);
  shown = -1;
  lightOnly(-1);
}

// Converts to whole seconds, dropping the remainder: 86400500 gives 86400. The sign is tested
// first because a negative value is reported as -1 and not divided.
int64_t historyDayStart(int64_t calendarMilliseconds) {
  return calendarMilliseconds < 0 ? -1 : calendarMilliseconds / 1000;
}

void FHistoryFilterDate(int, int, int, QVDrawNode*) {
  int64_t milliseconds = 0;
  bool const chosen = chooseHistoryDay(milliseconds);
  // The list is looked up after the dialog has closed, so no list pointer is held while the dialog
  // runs its own event loop.
  QVList* history = historyList();
  if (history == nullptr) return;
  if (!chosen) {
    QVLOG("selected NONE");
    history->endFiltering(true);
    return;
  }
  int64_t const first = historyDayStart(milliseconds);
  // Both ends belong to the day: a first second of 86400 gives a last second of 172799.
  int64_t const last = first + kSecondsPerDay - 1;
  std::time_t const when = static_cast<std::time_t>(first);
  char shown[128] = "";
  // localtime returns null for a time it cannot convert; the text then stays empty. It serves the
  // log line alone, and the filter works with the numbers.
  if (std::tm const* local = std::localtime(&when)) std::strftime(shown, sizeof shown, "%c", local);
  QVLOG("selected %s (%lld .. %lld)", shown, static_cast<long long>(first), static_cast<long long>(last));
  history->filter(nullptr, -1, -1, -1, -1, -1, QVString(), QVString(), false, first, last, true);
}

TQVHandlerTable listFilterActionHandlers() { return {kFilterHandlers, static_cast<int>(std::size(kFilterHandlers))}; }
