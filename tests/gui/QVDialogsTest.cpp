/*
 * Checks the dialog helper functions along two paths. With a responder installed, each call is
 * recorded as a string and answered without a window. With none, real modal dialogs open under an
 * X server, and a timer firing inside each modal loop ends them with queued button ids. The queue
 * must therefore list its buttons in the order in which the test opens the dialogs.
 */
#include "gui/QVDialogs.h"
#include "gui/QVMessageDialog.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/textdlg.h>
#include <wx/timer.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

class RecordingResponder : public QVDialogResponder {
 public:
  bool confirm(QVString const& message, QVString const& title) override {
    seen.push_back("confirm:" + message.toStdString() + "|" + title.toStdString());
    return answer;
  }
  void inform(QVString const& message, QVString const& title) override {
    seen.push_back("inform:" + message.toStdString() + "|" + title.toStdString());
  }
  QVString askText(QVString const& message, QVString const& caption, QVString const& defaultText) override {
    seen.push_back("ask:" + message.toStdString() + "|" + caption.toStdString() + "|" + defaultText.toStdString());
    return QVString("typed");
  }
  // Only confirm reads this, so a test can change the reply between two calls.
  bool answer = true;
  std::vector<std::string> seen;
};

// Ends whatever modal dialog is open with the next queued button, and notes, for each, its
// title and whether the window is as wide as that title needs in a title bar.
class DialogCloser : public wxTimer {
 public:
  // One tick ends at most one dialog and returns at once, so a dialog uses up one queued button.
  // With the queue empty nothing is closed.
  void Notify() override {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(w);
      if (dialog != nullptr && dialog->IsModal() && !buttons.empty()) {
        titles.push_back(dialog->GetTitle().utf8_string());
        roomForTitle.push_back(dialog->GetSize().GetWidth() >=
                               QVMessageDialog::titleBarWidth(*dialog, dialog->GetTitle()));
        // The text goes in before the dialog ends, for the cancelled entry too, whose result the
        // test still expects to be empty.
        if (auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog)) entry->SetValue("from the user");
        dialog->EndModal(buttons.front());
        buttons.pop_front();
        return;
      }
    }
  }
  std::deque<int> buttons;
  std::vector<std::string> titles;
  std::vector<bool> roomForTitle;
};

}  // namespace

TEST(QVDialogsTest, ResponderAnswersWithoutAWindow) {
  RecordingResponder responder;
  setDialogResponder(&responder);
  // An empty title reaches the responder as "Velmorant", as the first recorded string shows.
  EXPECT_TRUE(showConfirmationDialog("Delete?", ""));
  responder.answer = false;
  EXPECT_FALSE(showConfirmationDialog("Delete?", "Library"));
  showMessageDialog("Done", "Info");
  EXPECT_EQ(showGetTextFromUserDialog("Name", "New list", "Untitled"), QVString("typed"));
  // The responder is a local object, so it is taken out before it goes out of scope; this also
  // lets the next test open real windows.
  setDialogResponder(nullptr);
  EXPECT_EQ(responder.seen, (std::vector<std::string>{"confirm:Delete?|Velmorant", "confirm:Delete?|Library",
                                                      "inform:Done|Info", "ask:Name|New list|Untitled"}));
}

TEST(QVDialogsTest, RealDialogsOpenAndCloseUnderAnXServer) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server (run under xvfb-run)";
  int argc = 1;
  char name[] = "gui_tests";
  char* argv[] = {name, nullptr};
  wxApp::SetInstance(new wxApp);
  ASSERT_TRUE(wxEntryStart(argc, argv));
  ASSERT_TRUE(wxTheApp->CallOnInit());
  {
    // The inner scope destroys the timer before wxEntryCleanup takes the toolkit down.
    DialogCloser closer;
    // In order: the message's OK, a yes and a no for the two confirmations, then OK and Cancel for
    // the two text entries.
    closer.buttons = {wxID_OK, wxID_YES, wxID_NO, wxID_OK, wxID_CANCEL};
    closer.Start(30);
    showMessageDialog("Velmorant - v5.8.3", "About Velmorant");
    EXPECT_TRUE(showConfirmationDialog("Continue?", ""));
    EXPECT_FALSE(showConfirmationDialog("Continue?", ""));
    EXPECT_EQ(showGetTextFromUserDialog("Name", "Caption", "default"), QVString("from the user"));
    EXPECT_EQ(showGetTextFromUserDialog("Name", "Caption", "default"), QVString(""));
    closer.Stop();
    EXPECT_TRUE(closer.buttons.empty());
    // A short message no longer makes a box too narrow for its title ("Abo... rant").
    ASSERT_EQ(closer.titles.size(), 5u);
    // Only the message and the two confirmations are held to the title width; the two text entries
    // are recorded but not checked.
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_TRUE(closer.roomForTitle[i]) << "the box titled " << closer.titles[i] << " cuts its title";
    }
    EXPECT_EQ(closer.titles[0], "About Velmorant");
    EXPECT_EQ(closer.titles[1], "Velmorant");
  }
  wxEntryCleanup();
}
