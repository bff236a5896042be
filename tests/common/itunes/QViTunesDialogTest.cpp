/*
 * Drives the iTunes import dialog through wxWidgets and checks what it offers, what it puts into a
 * list and what it says when there is no library. The fixture writes a small library and a
 * language file, then starts wxWidgets. importWith() opens the modal dialog while a timer,
 * ChoicePicker, answers it from inside the dialog's own event loop. What the picker saw is copied
 * to lastPicker, because the picker is gone once importWith() returns. The case without a library
 * is answered by a responder that records the message.
 */
#include "common/itunes/QViTunesDialogWx.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "tests/database/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

class RecordingResponder : public QVDialogResponder {
 public:
  bool confirm(QVString const&, QVString const&) override { return false; }
  void inform(QVString const& message, QVString const& title) override {
    seen.push_back(message.toStdString() + "|" + title.toStdString());
  }
  QVString askText(QVString const&, QVString const&, QVString const&) override { return QVString(); }
  std::vector<std::string> seen;
};

// Picks an entry of the open import dialog, noting what it offered, and ends it with a button.
class ChoicePicker : public wxTimer {
 public:
  // The timer fires inside the modal loop. While no modal dialog is up yet it does nothing and
  // tries again at the next tick; once it has answered it stops, so one picker ends one dialog.
  void Notify() override {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(w);
      if (dialog == nullptr || !dialog->IsModal()) continue;
      auto* choice = dynamic_cast<wxChoice*>(dialog->FindWindow(kiTunesChoiceId));
      if (choice == nullptr) return;
      title = dialog->GetTitle().utf8_string();
      offered.clear();
      for (unsigned i = 0; i < choice->GetCount(); ++i) offered.push_back(choice->GetString(i).utf8_string());
      initialSelection = choice->GetSelection();
      choice->SetSelection(pick);
      dialog->EndModal(button);
      Stop();
      return;
    }
  }
  int pick = 0;
  int button = wxID_OK;
  std::string title;
  std::vector<std::string> offered;
  // -2 is neither an index nor wxNOT_FOUND (-1), so a picker that never met a dialog can be told
  // from a dialog without a selection.
  int initialSelection = -2;
};

// Warm-up holds only track 3, so its import cannot be mistaken for that of the whole library. Peak
// has Smart Info but no items, so it is offered as a smart list and imports nothing.
std::string library() {
  auto track = [](char const* id, char const* file) {
    return std::string("<key>") + id + "</key><dict><key>Track ID</key><integer>" + id +
           "</integer><key>Location</key><string>file:///dlg/" + file + "</string></dict>";
  };
  return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Tracks</key><dict>" + track("1", "a.mp3") +
         track("2", "b.mp3") + track("3", "c.mp3") +
         "</dict><key>Playlists</key><array>"
         "<dict><key>Name</key><string>Library</string><key>Master</key><true/></dict>"
         "<dict><key>Name</key><string>Warm-up</string><key>Playlist Items</key><array>"
         "<dict><key>Track ID</key><integer>3</integer></dict></array></dict>"
         "<dict><key>Name</key><string>Peak</string><key>Smart Info</key><data>AA==</data></dict>"
         "</array></dict></plist>";
}

class QViTunesDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves started false, so TearDown() does not clean up a wxWidgets that was
    // never started.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server (run under xvfb-run)";
    std::filesystem::path file = home.path() / "Music/iTunes/iTunes Library.xml";
    std::filesystem::create_directories(file.parent_path());
    writeFileText(file.string(), library());
    std::string language = home.file("language.xml");
    writeFileText(language,
                  "<?xml version=\"1.0\"?><languagestrings language=\"test\" targetversion=\"100\">"
                  "<string action=\"txt_itunes_not_installed\" value=\"No iTunes library here\"/>"
                  "<string action=\"txt_addsongs_title\" value=\"Add songs\"/></languagestrings>");
    ASSERT_TRUE(LoadLanguage(QVString::fromUtf8(language)));
    int argc = 1;
    char* argv[] = {name, nullptr};
    // wxWidgets takes over this object, and wxEntryCleanup() deletes it.
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argc, argv));
    ASSERT_TRUE(wxTheApp->CallOnInit());
    started = true;
  }
  void TearDown() override {
    if (started) wxEntryCleanup();
  }

  // Runs the dialog once, answered by the picker.
  std::vector<int> importWith(QViTunes& itunes, int pick, int button) {
    librarytest::ListPtr list = librarytest::makeList();
    ChoicePicker picker;
    picker.pick = pick;
    picker.button = button;
    // The picker must be ticking before the dialog opens, since that call blocks until the dialog
    // is ended.
    picker.Start(30);
    iTunesImportDialog(itunes, list.get());
    lastPicker.offered = picker.offered;
    lastPicker.title = picker.title;
    lastPicker.initialSelection = picker.initialSelection;
    return librarytest::ids(*list);
  }

  // argv needs writable characters, and as a member the array lives until TearDown() is done with
  // wxWidgets.
  char name[10] = "gui_tests";
  bool started = false;
  TempDir home;
  QVDatabase db;
  struct {
    std::vector<std::string> offered;
    std::string title;
    int initialSelection = -2;
  } lastPicker;
};

}  // namespace

TEST_F(QViTunesDialogTest, OffersTheWholeLibraryAndEachPlaylistAndImportsThePick) {
  QViTunes itunes(QVString::fromUtf8(home.path().string() + "/"), &db);
  ASSERT_TRUE(itunes.isOK());

  EXPECT_EQ(importWith(itunes, 0, wxID_OK).size(), 3u);
  EXPECT_EQ(lastPicker.offered, (std::vector<std::string>{"iTunes Library", "Warm-up", "Peak (smart list)"}));
  EXPECT_EQ(lastPicker.initialSelection, 0);
  EXPECT_EQ(lastPicker.title, "Add songs");

  TQVDatabaseTrack third;
  ASSERT_TRUE(db.getTrackIdOnlyIfFound(-1, QVString("/dlg/c.mp3"), &third));
  // Entry 0 is the whole library, so entry 1 is the first playlist, Warm-up, whose only item is
  // track 3.
  EXPECT_EQ(importWith(itunes, 1, wxID_OK), (std::vector<int>{third.id}));
  EXPECT_TRUE(importWith(itunes, 2, wxID_OK).empty());
  EXPECT_TRUE(importWith(itunes, 0, wxID_CANCEL).empty());
  // Importing c.mp3 a second time reused its record: 3 tracks, not 4.
  EXPECT_EQ(db.getTrackCount(), 3);
}

TEST_F(QViTunesDialogTest, WithoutALibraryTheUserIsToldSo) {
  TempDir emptyHome;
  QViTunes itunes(QVString::fromUtf8(emptyHome.path().string() + "/"), &db);
  ASSERT_FALSE(itunes.isOK());
  RecordingResponder responder;
  setDialogResponder(&responder);
  librarytest::ListPtr list = librarytest::makeList();
  iTunesImportDialog(itunes, list.get());
  setDialogResponder(nullptr);
  // Nothing follows the bar because the message comes with an empty title.
  EXPECT_EQ(responder.seen, (std::vector<std::string>{"No iTunes library here|"}));
  EXPECT_EQ(list->getCount(), 0);
}
