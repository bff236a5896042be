// The track information editor under Xvfb: the real dialog opened on the list cursor, filled
// and confirmed through toolkit events, over tagged MP3, FLAC and WAVE files and the real
// database; and the failures that must leave the file as it was.
#include "main_dj/actions/QVTrackInfoEditor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "database/QVDatabase.h"
#include "gui/CCatchEventsDialog.h"
#include "gui/QVDialogs.h"
#include "gui/QVTagDialogLayouts.h"
#include "tags/QVTag.h"
#include "tags/TagFileStream.h"
#include "tests/database/LibraryTestSupport.h"
#include "tests/gui/DialogEvents.h"
#include "tests/gui/WxAppScope.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"
#include "tests/tags/AudioFixtures.h"

namespace {

using dialogevents::press;

using namespace QVTagDialogIds;
using namespace librarytest;
using TagLib::ByteVector;

// Answers yes to each question and keeps the text of each notice, so a test can count what the
// user was told. It is installed process-wide for the length of one test.
class Messages : public QVDialogResponder {
 public:
  bool confirm(QVString const&, QVString const&) override { return true; }
  void inform(QVString const& message, QVString const&) override { seen.push_back(message.toStdString()); }
  QVString askText(QVString const&, QVString const&, QVString const&) override { return QVString(); }
  std::vector<std::string> seen;
};

struct Format {
  char const* ext;
  ByteVector bytes;
  unsigned int audioOffset;  // where the fixture's audio starts
};

// The offsets skip the part of each fixture that a save may rewrite: a FLAC file has 4 bytes of
// marker, a 4-byte block header and 34 bytes of stream information before its next block (42), and
// a plain WAVE header takes 44. The MP3 fixture counts as audio from its first byte.
std::vector<Format> formats() {
  return {{"mp3", fixtures::mp3(), 0}, {"flac", fixtures::flac(), 42}, {"wav", fixtures::wav(), 44}};
}

// Opens the file afresh, so it reports what is on disk rather than what an earlier tag object
// holds. A file that cannot be opened gives "<missing>", which no expectation can mistake for an
// empty field.
std::string tagText(std::string const& path, int field) {
  QVTag tag;
  QVString text;
  if (!tag.open(QVString::fromUtf8(path))) return "<missing>";
  tag.getField(field, &text);
  return text.toStdString();
}

void type(wxWindow* dialog, int id, std::string const& text) {
  auto* control = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id));
  ASSERT_NE(control, nullptr) << id;
  control->SetValue(wxString::FromUTF8(text));  // sends the text event
}

// Setting the selection of a combo box sends no event in wxWidgets, so the choice is sent by hand
// as well; without it the dialog's handlers would not hear of the new key.
void chooseKey(wxWindow* dialog, int index) {
  auto* key = dynamic_cast<wxComboBox*>(dialog->FindWindow(kKey));
  ASSERT_NE(key, nullptr);
  key->SetSelection(index);
  wxCommandEvent chosen(wxEVT_COMBOBOX, kKey);
  chosen.SetInt(index);
  chosen.SetEventObject(key);
  key->Command(chosen);
}

// Holds one tagged track in three places at once: the file, its database record and a one-row list
// with the cursor on it. addTrack() sets these up, runEditor() drives the dialog over them, and
// stored() and tagText() read back the record and the file.
class QVTrackInfoEditorTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    setDialogResponder(&messages);
  }
  // The responder and the hook are process-wide. They are cleared here, before the members go, so
  // that no later test reaches a destroyed object or a leftover hook.
  void TearDown() override {
    setDialogResponder(nullptr);
    TagFileStream::setBeforeReplaceHookForTests({});
  }

  // A tagged file of the format, in the database and at the cursor of a one-row list.
  std::string addTrack(Format const& f, std::string const& name) {
    std::string const path = dir.file(name + "." + f.ext);
    fixtures::writeFile(path, f.bytes);
    QVTag tag;
    EXPECT_TRUE(tag.open(QVString::fromUtf8(path)));
    // The key, field 6, is left out of the file and set only in the record below, which lets the
    // tests tell the two stores apart.
    for (auto const& [field, text] : std::map<int, char const*>{
             {1, "Artist"}, {2, "title"}, {5, "Pop"}, {7, "note"}, {8, "Album"}, {9, "3"}, {10, "1999"}}) {
      tag.setField(field, text);
    }
    EXPECT_TRUE(tag.save());
    TQVDatabaseTrack record = makeTrack(path, "Artist", "title");
    record.tags[5] = "Pop";
    record.tags[6] = "11/A";
    record.tags[7] = "note";
    record.tags[8] = "Album";
    record.tags[9] = "3";
    record.tags[10] = "1999";
    id = QVDatabase::getInstance()->addOrUpdate(&record);
    list = makeList("edited");
    // Puts the list in a known state before the edit: one row under the cursor, a scroll pending,
    // and a refresh query whose answer is dropped. The tests then read a scroll still pending as
    // "the editor did not touch the list".
    list->addLine(row(id), -1, false, false);
    list->setMainCursor(0, false, true);
    list->needsRefresh();
    list->scrollPending = true;
    return path;
  }

  // Opens the editor on the list's cursor; once it shows, `edit` fills it and `button` ends it.
  void runEditor(std::function<void(wxWindow*)> const& edit, int button = kUpdate) {
    bool shown = false;
    // Must be queued before the editor opens, because editTrackInfo() does not return while its
    // modal dialog is up; the dialog's own event loop runs this call.
    wxTheApp->CallAfter([&] {
      for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<CCatchEventsDialog*>(window);
        // Other top-level windows may exist, so the search takes the first modal dialog of the
        // expected type and stops there, since the button press ends it.
        if (dialog == nullptr || !dialog->IsModal()) continue;
        shown = true;
        edit(dialog);
        press(dialog, button);
        return;
      }
    });
    editTrackInfo(list.get());
    // Without this check, a case that expects no change would also pass when the dialog had not
    // opened at all.
    EXPECT_TRUE(shown);
  }

  // Reads the record of the track that the latest addTrack() call stored, as that call overwrites
  // the id.
  TQVDatabaseTrack stored() {
    TQVDatabaseTrack record;
    EXPECT_TRUE(QVDatabase::getInstance()->getTrackIdData(id, &record));
    return record;
  }

  WxAppScope app_;
  Messages messages;
  TempDir dir;
  ListPtr list;
  int id = -1;
};

// Every edit that reaches the file leaves its audio byte for byte as it was; the key stays in
// the database; nothing changed writes nothing.
TEST_F(QVTrackInfoEditorTest, EditsReachTheFileAndTheDatabase) {
  struct Case {
    char const* name;
    std::function<void(wxWindow*)> edit;
    std::map<int, std::string> database;  // field -> text expected in the record
    std::map<int, std::string> file;      // field -> text expected in the file
    bool fileWritten;
  };
  // The record and the file may differ after one edit. Choosing entry 13 stores "08m/Am" in the
  // record while field 6 of the file reads back empty, yet the case still counts as a written
  // file.
  std::vector<Case> const cases = {
      {"nothing changed", [](wxWindow*) {}, {{2, "title"}}, {{2, "title"}}, false},
      {"the title's case", [](wxWindow* d) { type(d, kTitle, "Title"); }, {{2, "Title"}}, {{2, "Title"}}, true},
      {"the key only", [](wxWindow* d) { chooseKey(d, 13); }, {{6, "08m/Am"}, {2, "title"}},
       {{2, "title"}, {1, "Artist"}, {6, ""}}, true},
      {"a negative track and a year with letters",
       [](wxWindow* d) {
         // A signed number is accepted as text, so the record takes "-7", but the track field of
         // the file reads back empty.
         type(d, kTrack, "-7");
         // Not a number, so the old year 1999 stays in both places while the track edit beside it
         // still goes through.
         type(d, kYear, "7a");
       },
       {{9, "-7"}, {10, "1999"}}, {{9, ""}, {10, "1999"}}, true},
      {"a year with a decimal point and an emptied track",
       [](wxWindow* d) {
         // Empty text is valid and clears the field, unlike the rejected year below, which leaves
         // the old value standing.
         type(d, kTrack, "");
         type(d, kYear, "7.0");
       },
       {{9, ""}, {10, "1999"}}, {{9, ""}, {10, "1999"}}, true},
      {"a genre", [](wxWindow* d) { type(d, kGenre, "Rock"); }, {{5, "Rock"}}, {{5, "Rock"}}, true},
  };
  for (Format const& f : formats()) {
    for (Case const& c : cases) {
      SCOPED_TRACE(std::string(f.ext) + ": " + c.name);
      std::string const path = addTrack(f, "t");
      // Taken after addTrack() has saved its tags, so a difference later on comes from the editor
      // alone.
      ByteVector const before = fixtures::readFile(path);
      struct stat was {};
      ASSERT_EQ(stat(path.c_str(), &was), 0);
      messages.seen.clear();

      runEditor(c.edit);

      TQVDatabaseTrack const record = stored();
      for (auto const& [field, text] : c.database) EXPECT_EQ(record.tags[field].toStdString(), text) << field;
      for (auto const& [field, text] : c.file) EXPECT_EQ(tagText(path, field), text) << field;
      ByteVector const after = fixtures::readFile(path);
      // The search allows the audio to have moved, since a longer tag may push it along; find()
      // gives -1 when the bytes are no longer there in one piece.
      EXPECT_GE(after.find(f.bytes.mid(f.audioOffset)), 0) << "the audio is intact";
      EXPECT_TRUE(messages.seen.empty());
      if (c.fileWritten) {
        EXPECT_FALSE(list->needsScrollToCursor());
        EXPECT_TRUE(list->needsRefresh());
      } else {
        struct stat now {};
        ASSERT_EQ(stat(path.c_str(), &now), 0);
        EXPECT_TRUE(after == before);
        // Equal bytes alone would not show a rewrite with the same content. The nanoseconds are
        // compared too, because a rewrite within the same second would leave tv_sec unchanged.
        EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
        EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
        EXPECT_TRUE(list->needsScrollToCursor()) << "untouched";
      }
      // The genre text also sets a number in the record: 17 is Rock in the ID3v1 genre list.
      if (std::string(c.name) == "a genre") { EXPECT_EQ(record.gnr1, 17); }
      std::filesystem::remove(path);
    }
  }
}

// The file refuses the new tags: it keeps every byte, the user is told, and the database
// keeps the edit. A file gone during the edit changes nothing at all.
TEST_F(QVTrackInfoEditorTest, FailuresLeaveTheFileAsItWas) {
  std::string const longTitle(20000, 'L');
  for (Format const& f : formats()) {
    SCOPED_TRACE(f.ext);
    {
      SCOPED_TRACE("a full disk");
      std::string const path = addTrack(f, "full");
      ByteVector const before = fixtures::readFile(path);
      messages.seen.clear();
      {
        // Leaves room for 1000 more bytes, far too few for a title of 20000 characters. The limit
        // is confined to this block, so the fixtures written afterwards are not held to it.
        FileSizeLimit limit(before.size() + 1000);
        ASSERT_TRUE(limit.ok());
        runEditor([&](wxWindow* d) { type(d, kTitle, longTitle); });
      }
      EXPECT_TRUE(fixtures::readFile(path) == before);
      EXPECT_EQ(stored().tags[2].toStdString().substr(0, 100), longTitle.substr(0, 100));  // the database keeps its own length
      EXPECT_EQ(messages.seen.size(), 1u);
    }
    {
      SCOPED_TRACE("a failure between the copy and the rename");
      std::string const path = addTrack(f, "stopped");
      ByteVector const before = fixtures::readFile(path);
      messages.seen.clear();
      // A hook that returns false stops the save after the copy is written and before it takes the
      // file's place. It is cleared right after the edit, because the next addTrack() has to save
      // its tags normally.
      TagFileStream::setBeforeReplaceHookForTests([] { return false; });
      runEditor([&](wxWindow* d) { type(d, kTitle, "New"); });
      TagFileStream::setBeforeReplaceHookForTests({});
      EXPECT_TRUE(fixtures::readFile(path) == before);
      EXPECT_EQ(tagText(path, 2), "title");
      EXPECT_EQ(stored().tags[2].toStdString(), "New");
      EXPECT_EQ(messages.seen.size(), 1u);
    }
    {
      SCOPED_TRACE("the file removed during the edit");
      std::string const path = addTrack(f, "gone");
      messages.seen.clear();
      // The file vanishes while the dialog is open, before the update is pressed. Here the record
      // keeps its old title too, unlike the two failures above, and the file must not be created
      // again.
      runEditor([&](wxWindow* d) {
        type(d, kTitle, "New");
        std::filesystem::remove(path);
      });
      EXPECT_FALSE(std::filesystem::exists(path));
      EXPECT_EQ(stored().tags[2].toStdString(), "title");
      EXPECT_EQ(messages.seen.size(), 1u);
    }
  }
  // Checked once after all formats and failures: no temporary copy may be left in the directory.
  // The names are joined into one string so that a failure prints them all.
  std::string const entries = [&] {
    std::string names;
    for (auto const& e : std::filesystem::directory_iterator(dir.path())) names += e.path().filename().string() + " ";
    return names;
  }();
  EXPECT_EQ(entries.find(".vmtmp"), std::string::npos) << entries;
}

TEST_F(QVTrackInfoEditorTest, CancelAndEmptyListsChangeNothing) {
  Format const f = formats()[0];
  std::string const path = addTrack(f, "c");
  ByteVector const before = fixtures::readFile(path);
  // The title is really typed before the cancel, so the checks show that a pending edit is
  // dropped, not merely that an untouched dialog writes nothing.
  runEditor([](wxWindow* d) { type(d, kTitle, "Other"); }, kCancel);
  EXPECT_TRUE(fixtures::readFile(path) == before);
  EXPECT_EQ(stored().tags[2].toStdString(), "title");
  list->setMainCursor(-1, false, true);
  editTrackInfo(list.get());  // no cursor: no dialog
  editTrackInfo(nullptr);
  EXPECT_TRUE(messages.seen.empty());
}

// Empty text passes because it clears a field. A sign needs at least one digit after it, and
// digits outside ASCII, such as the Arabic-Indic three, are refused.
TEST(QVTrackInfoNumberTest, SignAndDigitsOnly) {
  for (char const* yes : {"", "7", "-7", "+7", "0012"}) EXPECT_TRUE(isTagNumberText(yes)) << yes;
  for (char const* no : {"7a", "7.0", " 7", "-", "+", "1e3", "٣"}) EXPECT_FALSE(isTagNumberText(QVString::fromUtf8(no))) << no;
}

}  // namespace
