// The tag editor, add-to-list and choice-list layouts: their controls by id and kind, the key
// entries, the default buttons, the sizer hand-over flags and the boxes kept for retitling.
#include "gui/QVTagDialogLayouts.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "tests/gui/WxAppScope.h"

namespace {

using namespace QVTagDialogIds;

// Lays out the dialogs on real wxDialog objects and inspects the resulting controls by id, kind,
// label and position. The fixture needs a running wxWidgets application and skips its tests
// without one. While a test runs, toolkit assertions are collected in this list instead of
// reaching the usual handler, and TearDown fails the test if there are any. The tag dialog tests
// also read lastTagDialogBoxes(), state shared between calls, which they do while the dialog
// concerned is still alive.
std::vector<std::string> asserts;

// wxSetAssertHandler takes a plain function pointer, which cannot carry a fixture, so the records
// go to a variable at namespace scope.
void recordAssert(wxString const& file, int line, wxString const&, wxString const& cond, wxString const& msg) {
  asserts.push_back(file.ToStdString() + ":" + std::to_string(line) + " " + cond.ToStdString() + " " +
                    msg.ToStdString());
}

class QVTagDialogLayoutsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    asserts.clear();
    oldHandler_ = wxSetAssertHandler(recordAssert);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after SetUp has skipped. In that case no handler was
    // installed, so there is none to put back.
    if (!app_.started()) return;
    wxSetAssertHandler(oldHandler_);
    // The dialogs are locals of the test body and already destroyed here, so assertions raised by
    // their destruction count too. The message is built only on failure, so front() is not called
    // on an empty list.
    EXPECT_TRUE(asserts.empty()) << "the toolkit objected: " << asserts.front();
  }

  WxAppScope app_;
  wxAssertHandler_t oldHandler_ = nullptr;
};

// A missing control and one of the wrong class both end as a null pointer and fail alike; the
// trace adds the id. The ASSERT leaves only this helper, so the calling test goes on to its next
// control. A null label skips the text check.
template <typename T>
void expectKind(wxWindow* parent, int id, char const* label) {
  SCOPED_TRACE(id);
  auto* window = dynamic_cast<T*>(parent->FindWindow(id));
  ASSERT_NE(window, nullptr) << "expected a " << typeid(T).name();
  if (label != nullptr) { EXPECT_EQ(window->GetLabel().ToStdString(), label); }
}

TEST_F(QVTagDialogLayoutsTest, EditTagDialogControls) {
  wxDialog dialog(nullptr, wxID_ANY, "tags");
  wxSizer* outer = EditTagDialogFunc(&dialog, true, true);
  EXPECT_EQ(dialog.GetSizer(), outer);
  struct Label {
    int id;
    char const* text;
  };
  // The ids are written as numbers rather than through the named constants, so that renumbering a
  // constant shows up as a failure.
  for (Label l : {Label{10076, "Title"}, Label{10078, "Artist"}, Label{10080, "Album"}, Label{10082, "Key"},
                  Label{10084, "Track"}, Label{10086, "Year"}, Label{10088, "Genre"}, Label{10090, "Comment"}}) {
    expectKind<wxStaticText>(&dialog, l.id, l.text);
  }
  for (int id : {10075, 10077, 10079, 10081, 10085, 10087, 10089, 10091}) expectKind<wxTextCtrl>(&dialog, id, nullptr);
  auto* file = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(kFileName));
  EXPECT_FALSE(file->IsEditable());
  EXPECT_TRUE(dynamic_cast<wxTextCtrl*>(dialog.FindWindow(kComment))->IsMultiLine());
  expectKind<wxButton>(&dialog, 5100, "Update");
  expectKind<wxButton>(&dialog, 5101, "Cancel");
  // wxDialog ends itself on the standard OK and Cancel ids, so the buttons depend on these numbers
  // being equal to them.
  EXPECT_EQ(5100, wxID_OK);
  EXPECT_EQ(5101, wxID_CANCEL);
  EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindWindow(5100));

  auto* key = dynamic_cast<wxComboBox*>(dialog.FindWindow(kKey));
  ASSERT_NE(key, nullptr);
  std::vector<std::string> entries;
  for (unsigned i = 0; i < key->GetCount(); ++i) entries.push_back(key->GetString(i).ToStdString());
  // The position of each entry is checked as well as its text: "--" is at 0, the twelve major keys
  // follow from A at 1, and each minor key stands twelve after its major, such as "08m/Am" at 13.
  EXPECT_EQ(entries, (std::vector<std::string>{"--",      "11/A",    "06/Bb",   "01/B",    "08/C",
                                               "03/Db",   "10/D",    "05/Eb",   "12/E",    "07/F",
                                               "02/Gb",   "09/G",    "04/Ab",   "08m/Am",  "03m/Bbm",
                                               "10m/Bm",  "05m/Cm",  "12m/Dbm", "07m/Dm",  "02m/Ebm",
                                               "09m/Em",  "04m/Fm",  "11m/Gbm", "06m/Gm",  "01m/Abm"}));
  // Nothing is preselected, not even the "--" entry.
  EXPECT_EQ(key->GetSelection(), wxNOT_FOUND);

  ASSERT_NE(lastTagDialogBoxes().file, nullptr);
  ASSERT_NE(lastTagDialogBoxes().tag, nullptr);
  EXPECT_EQ(lastTagDialogBoxes().file->GetStaticBox()->GetLabel(), "Filename");
  EXPECT_EQ(lastTagDialogBoxes().tag->GetStaticBox()->GetLabel(), "Tag info");
  // Counts only the direct items of the box's sizer, not the controls nested in them.
  EXPECT_EQ(lastTagDialogBoxes().tag->GetChildren().GetCount(), 5u);
  EXPECT_EQ(lastTagDialogBoxes().file->GetStaticBox()->GetParent(), &dialog);
}

// Every label is as wide as its text, also once translated into longer words; the fields of
// the left column stay aligned.
TEST_F(QVTagDialogLayoutsTest, EditTagDialogLabelsShowTheirWholeText) {
  wxDialog dialog(nullptr, wxID_ANY, "tags");
  EditTagDialogFunc(&dialog, true, true);
  auto const expectWhole = [&](char const* when) {
    // New label widths reach the controls only through a layout pass, so it has to run before
    // anything is measured.
    dialog.Layout();
    for (int id : {kTitleLabel, kArtistLabel, kAlbumLabel, kKeyLabel, kTrackLabel, kYearLabel, kGenreLabel,
                   kCommentLabel}) {
      wxWindow* label = dialog.FindWindow(id);
      ASSERT_NE(label, nullptr);
      EXPECT_GE(label->GetSize().GetWidth(), label->GetTextExtent(label->GetLabel()).GetWidth())
          << when << ": " << label->GetLabel().ToStdString();
    }
    EXPECT_EQ(dialog.FindWindow(kTitle)->GetPosition().x, dialog.FindWindow(kComment)->GetPosition().x) << when;
  };
  expectWhole("as laid out");
  dialog.FindWindow(kCommentLabel)->SetLabel("Kommentar zum Titel");
  dialog.FindWindow(kGenreLabel)->SetLabel("Musikrichtung");
  // Must come after the SetLabel calls, since it works from the current texts, and before the
  // layout pass that expectWhole makes.
  fitTagDialogLabels(&dialog);
  expectWhole("translated");
}

// Each call keeps the boxes of the dialog it laid out; without set sizer the sizer is the
// caller's, and the parent gets none.
TEST_F(QVTagDialogLayoutsTest, EditTagDialogSecondCallOwnsTheBoxes) {
  wxDialog first(nullptr, wxID_ANY, "first");
  EditTagDialogFunc(&first, true, true);
  wxDialog second(nullptr, wxID_ANY, "second");
  // The first dialog is still alive here, so the checks below can tell its boxes from those of the
  // second.
  wxSizer* loose = EditTagDialogFunc(&second, true, false);
  EXPECT_EQ(second.GetSizer(), nullptr);
  EXPECT_EQ(lastTagDialogBoxes().file->GetStaticBox()->GetParent(), &second);
  EXPECT_EQ(lastTagDialogBoxes().tag->GetStaticBox()->GetParent(), &second);
  second.SetSizer(loose);  // hand it over so that it is freed with the dialog
}

TEST_F(QVTagDialogLayoutsTest, AddToListDialogControls) {
  wxDialog dialog(nullptr, wxID_ANY, "add");
  AddToListDialogFunc(&dialog, true, true);
  expectKind<wxStaticText>(&dialog, kAddText, "Add files\nThis may take some time");
  expectKind<wxButton>(&dialog, kAddFiles, "Add files");
  expectKind<wxButton>(&dialog, kAddFolder, "Add folder");
  expectKind<wxButton>(&dialog, kImportLibrary, "Import iTunes Library");
  expectKind<wxButton>(&dialog, kAddPlaylist, "Add Playlist");
  EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindWindow(kAddFolder));
}

TEST_F(QVTagDialogLayoutsTest, LanguageDialogIsAnEmptyChoiceAndAnOkThatEndsTheDialog) {
  wxDialog dialog(nullptr, wxID_ANY, "language");
  LanguageDialogFunc(&dialog, true, true);
  auto* choice = dynamic_cast<wxChoice*>(dialog.FindWindow(kLanguageChoice));
  ASSERT_NE(choice, nullptr);
  // The layout leaves the list empty; filling it is up to the caller, as the Append below does.
  EXPECT_EQ(choice->GetCount(), 0u);
  EXPECT_EQ(choice->GetSelection(), wxNOT_FOUND);
  expectKind<wxButton>(&dialog, wxID_OK, "OK");
  EXPECT_EQ(dialog.GetDefaultItem(), nullptr);
  choice->Append("English");
  // ShowModal blocks until the dialog ends, so the click is queued beforehand and delivered by the
  // modal event loop. Capturing by reference works because the dialog outlives that loop.
  dialog.CallAfter([&] {
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    click.SetEventObject(dialog.FindWindow(wxID_OK));
    // The event starts at the button and, as a command event, propagates up to the dialog, whose
    // handling of wxID_OK makes ShowModal return that id.
    dialog.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(click);
  });
  EXPECT_EQ(dialog.ShowModal(), wxID_OK);
}

}  // namespace
