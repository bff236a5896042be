/*
 * Drives the overlay editor's window with hand-made control events and checks the result in the
 * shared overlay list, in the window's controls and in what a render thread draws. During each
 * window test that thread runs pass after pass over the layers and copies what was drawn under a
 * lock; output() waits for a later pass before it reads the copy. Answers to questions, chosen
 * files and work for the main thread come from fixture members installed through process-wide
 * setters, so set-up installs them before it makes the window, and tear-down stops the thread
 * first.
 */
#include "gui_nodes/video/QVOverlayEditor.h"
#include "gui_nodes/video/QVOverlayEditorWindow.h"

#include <gtest/gtest.h>
#include <wx/checklst.h>
#include <wx/clrpicker.h>
#include <wx/fontpicker.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "gui/QVDialogs.h"
#include "gui_nodes/video/QVOverlayGraphicsLayer.h"
#include "gui_nodes/video/QVOverlayGraphicsLayers.h"
#include "gui_nodes/video/QVOverlayItem.h"
#include "opengl_directx/QVTexture.h"
#include "tests/gui/WxAppScope.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/gl/RecordingTexture.h"

namespace {

using namespace QVOverlayEditorIds;
namespace mapping = QVOverlayEditorMapping;

// What the video output would draw: one line per item of the editor's layer.
struct Drawn {
  std::string text;
  int align;
  double width, opacity, rotation;
  float red;
};
// Filled on the render thread only.
std::vector<Drawn>& drawn() {
  // The drawing callback is a plain function registered with a null context, so it reaches the
  // list through this function and not through the fixture.
  static std::vector<Drawn> items;
  return items;
}
// Called for each item drawn. It copies the values out, so nothing in the recorded list points
// back at the layer's item; anything that is not text is noted as "picture".
void recordItem(TOverlayItem* item, TOverlayPage const*, int, float, float, double, int, int, void*) {
  drawn().push_back({item->type == TOverlayItem::kTypeText ? item->text : "picture", item->align, item->width,
                     item->opacity, item->rotation, item->red});
}

// Answers the editor's questions without showing a window: confirm gives the value the test put in
// yes, askText gives the default back, and the counters tell whether the user would have been
// asked or told.
class Answers : public QVDialogResponder {
 public:
  bool confirm(QVString const&, QVString const&) override {
    ++confirms;
    return yes;
  }
  void inform(QVString const&, QVString const&) override { ++informs; }
  QVString askText(QVString const&, QVString const&, QVString const& d) override { return d; }
  bool yes = true;
  int confirms = 0;
  int informs = 0;
};

class QVOverlayEditorTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    RecordingTexture::install();
    // The overlay list and the layer are shared by the whole process, so what an earlier test left
    // is dropped before the window is made.
    userOverlays().clear();
    forgetOverlayGraphicsLayerSimple();
    giveLayers(&layers_);
    setDialogResponder(&answers_);
    setOverlayFileChooser([this](QVOverlayFileChoice const& choice) {
      choices_.push_back(choice);
      return nextChoice_;
    });
    dialog_ = new QVOverlayEditorWindow(nullptr);
    // The video output's passes: a commit waits for the pass that takes the previous one.
    renderThread_ = std::thread([this] {
      while (!stopRendering_.load()) {
        drawn().clear();
        layers_.updateFromRenderThread(0.02, 1, 160, 90, 0, 0);
        {
          // Only the copy is made under the lock. The drawing itself runs outside it, so output()
          // is not held up for a whole pass.
          std::lock_guard<std::mutex> lock(passLock_);
          lastPass_ = drawn();
          ++passes_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  void TearDown() override {
    // The framework runs TearDown even after a skip in SetUp. The thread was not started then and
    // dialog_ is still null, so joining and destroying must be left out.
    if (!app_.started()) return;
    stopRendering_.store(true);
    // Joined before anything is taken down, so no pass can run while the layer is forgotten or the
    // texture engine is unregistered.
    renderThread_.join();
    dialog_->Destroy();
    setDialogResponder(nullptr);
    setOverlayFileChooser(nullptr);
    setOverlayEditorSources({});
    forgetOverlayGraphicsLayerSimple();
    userOverlays().clear();
    QVTexture::registerEngine(RecordingTexture::kEngine, nullptr);
    QVTexture::setRenderEngine(0, nullptr, nullptr);
  }

  // The application's sources over `layers`; work for the main thread waits in posted_.
  void giveLayers(QVOverlayGraphicsLayers* layers) {
    // The pointer is captured by value, so giveLayers(nullptr) makes the source answer "no layers
    // yet". Work for the main thread is only stored, and a test runs it by calling it.
    setOverlayEditorSources({
        .layers = [layers] { return layers; },
        .parent = {},
        .runOnMainThread = [this](std::function<void()> work) { posted_.push_back(std::move(work)); },
        .shuttingDown = [this] { return shuttingDown_.load(); },
    });
  }

  template <typename Control>
  Control* get(int id) {
    // Searches below the editor's window only, and gives null when the id is missing or belongs to
    // another class of control.
    return dynamic_cast<Control*>(wxWindow::FindWindowById(id, dialog_));
  }
  void send(wxEventType type, int id, int value = 0) {
    wxWindow* source = wxWindow::FindWindowById(id, dialog_);
    wxCommandEvent event(type, id);
    event.SetEventObject(source);
    event.SetInt(value);
    // Handled by the control itself, from where a command event travels up to the dialog, the way
    // a real click arrives.
    source->GetEventHandler()->ProcessEvent(event);
  }
  void click(int id) { send(wxEVT_BUTTON, id); }
  void selectRow(int row) {
    // Setting the selection from code sends no event in wxWidgets, so the event a user's click
    // would cause is sent by hand.
    get<wxCheckListBox>(kList)->SetSelection(row);
    send(wxEVT_LISTBOX, kList, row);
  }
  // As the toolkit's slider does: the value first, then its scroll event.
  void slide(int id, int value) {
    auto* slider = get<wxSlider>(id);
    slider->SetValue(value);
    wxScrollEvent moved(wxEVT_SCROLL_CHANGED, id, value);
    moved.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(moved);
  }
  void pickRadio(int id) {
    get<wxRadioButton>(id)->SetValue(true);
    send(wxEVT_RADIOBUTTON, id, 1);
  }
  void check(int row, bool on) {
    // The box is set first because the event carries only the row; the new state can be read from
    // the list when the event arrives.
    get<wxCheckListBox>(kList)->Check(static_cast<unsigned>(row), on);
    send(wxEVT_CHECKLISTBOX, kList, row);
  }
  // What the video output drew a few passes after the last change.
  // What the render thread drew in a pass that began after this call (two passes on, so the
  // one under way when the change was made does not count); a slow machine only waits longer.
  std::vector<Drawn> output() {
    long target = 0;
    {
      std::lock_guard<std::mutex> lock(passLock_);
      // With 7 passes finished, pass 8 may have begun before the change. Pass 9 is the first that
      // surely starts after this call, so the wait is for a count of 9.
      target = passes_ + 2;
    }
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard<std::mutex> lock(passLock_);
        if (passes_ >= target) return lastPass_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Reached after five seconds without enough passes. The last pass is returned as it is, so a
    // stalled thread ends in a failed expectation and not in a hang.
    std::lock_guard<std::mutex> lock(passLock_);
    return lastPass_;
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    auto* list = get<wxCheckListBox>(kList);
    for (unsigned i = 0; i < list->GetCount(); ++i) {
      out.push_back(list->GetString(i).ToStdString() + (list->IsChecked(i) ? " [x]" : " [ ]"));
    }
    return out;
  }
  int selection() { return get<wxCheckListBox>(kList)->GetSelection(); }
  // Relies on "+" selecting the new item: the name typed next goes to that one. ChangeValue sends
  // no event, so the name is taken over by the click on kSetText.
  void addNamed(std::vector<char const*> names) {
    for (char const* name : names) {
      click(kAdd);
      get<wxTextCtrl>(kNameField)->ChangeValue(name);
      click(kSetText);
    }
  }

  // Declared first, so it is constructed before the other members and destroyed after them.
  WxAppScope app_;
  QVOverlayGraphicsLayers layers_{&recordItem, nullptr};
  Answers answers_;
  std::vector<QVOverlayFileChoice> choices_;
  std::string nextChoice_;
  QVOverlayEditorDialog* dialog_ = nullptr;
  std::atomic<bool> shuttingDown_{false};
  // Jobs stay here after a test has run them, so the size counts everything that was posted.
  std::vector<std::function<void()>> posted_;
  TempDir dir_;
  std::thread renderThread_;
  std::atomic<bool> stopRendering_{false};
  // Guards lastPass_ and passes_, which the render thread writes and the test reads.
  std::mutex passLock_;
  std::vector<Drawn> lastPass_;
  long passes_ = 0;
};

}  // namespace

TEST_F(QVOverlayEditorTest, PlusAddsANewItemSwitchedOffAndSelected) {
  click(kAdd);
  EXPECT_EQ(rows(), std::vector<std::string>{"New Item (text) [ ]"});
  EXPECT_EQ(selection(), 0);
  EXPECT_TRUE(output().empty()) << "not drawn until checked";
  check(0, true);
  std::vector<Drawn> const shown = output();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "New Item");
  EXPECT_TRUE(userOverlays().getItem(0)->enabled);
}

// "Up" on the first row and "Down" on the last change nothing. When a row does move, the selection
// goes with it: "b" moves from row 1 to row 0 and stays selected, so the two removals that follow
// empty the list from the top.
TEST_F(QVOverlayEditorTest, MinusUpAndDownKeepTheSelectionOnARealRow) {
  addNamed({"a", "b", "c"});
  selectRow(2);
  click(kRemove);
  EXPECT_EQ(selection(), 1) << "the new last row";
  selectRow(0);
  click(kUp);
  EXPECT_EQ(rows(), (std::vector<std::string>{"a (text) [ ]", "b (text) [ ]"}));
  selectRow(1);
  click(kDown);
  EXPECT_EQ(rows(), (std::vector<std::string>{"a (text) [ ]", "b (text) [ ]"}));
  click(kUp);
  EXPECT_EQ(rows(), (std::vector<std::string>{"b (text) [ ]", "a (text) [ ]"}));
  EXPECT_EQ(selection(), 0);
  click(kRemove);
  click(kRemove);
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(selection(), wxNOT_FOUND) << "nothing to select";
}

// An empty list is cleared without a question, since there is nothing to lose. With an item in it,
// a "no" leaves the list untouched.
TEST_F(QVOverlayEditorTest, ClearAsksOnlyForAListWithItemsAndNoKeepsIt) {
  click(kClear);
  EXPECT_EQ(answers_.confirms, 0);
  addNamed({"a"});
  answers_.yes = false;
  click(kClear);
  EXPECT_EQ(answers_.confirms, 1);
  EXPECT_EQ(userOverlays().getTotalItems(), 1);
  answers_.yes = true;
  click(kClear);
  EXPECT_EQ(userOverlays().getTotalItems(), 0);
  EXPECT_TRUE(rows().empty());
}

TEST_F(QVOverlayEditorTest, SavingAddsXmlAndAsksBeforeReplacingTheFileItNamesThen) {
  struct Case {
    char const* chosen;
    char const* written;
  };
  // The ending is added unless the name already ends in it. Upper case counts as the same ending,
  // and an ".xml" in the middle is not enough, but a name with another ending such as "a.xml.bak"
  // is left as chosen.
  for (Case const c : {Case{"set", "set.xml"}, Case{"My.XML", "My.XML"}, Case{"a.xml.bak", "a.xml.bak"}}) {
    EXPECT_EQ(mapping::saveName(c.chosen), c.written);
  }
  addNamed({"saved"});
  std::string const existing = dir_.file("set.xml");
  std::ofstream(existing) << "keep me";
  // The chosen name "set" does not exist, but "set.xml", which would be written, does. The
  // question has to be asked about the final name, or the file would be replaced unasked.
  nextChoice_ = dir_.file("set");
  answers_.yes = false;
  click(kSave);
  EXPECT_EQ(answers_.confirms, 1);
  ASSERT_EQ(choices_.size(), 1u);
  EXPECT_TRUE(choices_[0].save);
  EXPECT_EQ(choices_[0].parent, dialog_) << "the editor is the chooser's parent";
  EXPECT_EQ(choices_[0].wildcard, "Overlays List (*.xml)|*.xml");
  EXPECT_EQ(readFileText(existing), "keep me");
  answers_.yes = true;
  click(kSave);
  EXPECT_NE(readFileText(existing).find("nametext=\"saved\""), std::string::npos);
}

TEST_F(QVOverlayEditorTest, LoadingReplacesTheListOrKeepsItAndSaysWhy) {
  QVSimpleOverlays file;
  // Added switched on, which is why the loaded row shows as checked while rows made with "+" do
  // not.
  file.getItem(file.add(true, -1))->nametext = "from file";
  std::string const path = dir_.file("list.xml");
  ASSERT_TRUE(file.save(QVString::fromUtf8(path)));
  addNamed({"mine"});
  nextChoice_ = path;
  click(kLoad);
  EXPECT_EQ(rows(), std::vector<std::string>{"from file (text) [x]"});
  EXPECT_EQ(selection(), 0);
  EXPECT_EQ(get<wxTextCtrl>(kNameField)->GetValue(), "from file");

  std::string const broken = dir_.file("broken.xml");
  std::ofstream(broken) << "<nothing/>";
  nextChoice_ = broken;
  click(kLoad);
  // The failed load tells the user once and leaves the list of the earlier load in place, not an
  // empty one.
  EXPECT_EQ(answers_.informs, 1);
  EXPECT_EQ(rows(), std::vector<std::string>{"from file (text) [x]"});
}

// Choosing a file changes more than the path: the item's type, the type radio button and the row's
// label all follow, without a click on the type.
TEST_F(QVOverlayEditorTest, ChoosingAFileMakesTheItemAPicture) {
  addNamed({"logo"});
  nextChoice_ = "/pictures/logo.png";
  click(kChooseFile);
  EXPECT_EQ(userOverlays().getItem(0)->type, QVSimpleOverlays::kTypeImageOrVideo);
  EXPECT_EQ(userOverlays().getItem(0)->file.toStdString(), "/pictures/logo.png");
  EXPECT_EQ(get<wxTextCtrl>(kFileField)->GetValue(), "/pictures/logo.png");
  EXPECT_TRUE(get<wxRadioButton>(kTypeImageOrVideo)->GetValue());
  EXPECT_EQ(rows(), std::vector<std::string>{"logo (image/video) [ ]"});
}

TEST_F(QVOverlayEditorTest, SlidersGridFontAndColourReachTheItemAndTheOutput) {
  addNamed({"on air"});
  check(0, true);
  slide(kSizeSlider, 20);
  slide(kRotationSlider, 12);
  slide(kOpacitySlider, 3);
  pickRadio(kGridFirst + 2);  // top right
  // Each picker holds its choice when it sends its event, as the toolkit's do.
  wxFont const chosenFont(wxFontInfo(30).Bold().Italic().FaceName("DejaVu Sans"));
  get<wxFontPickerCtrl>(kFontPicker)->SetSelectedFont(chosenFont);
  wxFontPickerEvent fontEvent(get<wxFontPickerCtrl>(kFontPicker), kFontPicker, chosenFont);
  get<wxFontPickerCtrl>(kFontPicker)->GetEventHandler()->ProcessEvent(fontEvent);
  get<wxColourPickerCtrl>(kColourPicker)->SetColour(wxColour(51, 102, 255));
  wxColourPickerEvent colourEvent(get<wxColourPickerCtrl>(kColourPicker), kColourPicker, wxColour(51, 102, 255));
  get<wxColourPickerCtrl>(kColourPicker)->GetEventHandler()->ProcessEvent(colourEvent);

  // Expected values: size 20 of 80 steps, where 40 is full size, gives 0.5; rotation 12 of 12
  // gives -180 degrees; opacity 3 of 10 gives 0.3; and the colour parts are divided by 255, so 51
  // becomes 0.2 and 102 becomes 0.4.
  QVSimpleOverlays::Overlay const& item = *userOverlays().getItem(0);
  EXPECT_FLOAT_EQ(item.width, 0.5f);
  EXPECT_FLOAT_EQ(item.height, 0.5f);
  EXPECT_FLOAT_EQ(item.rotation, -180.0f);
  EXPECT_FLOAT_EQ(item.opacity, 0.3f);
  EXPECT_EQ(item.align, alignTopRight);
  EXPECT_EQ(item.fontstyle, styleItalicBold);
  EXPECT_EQ(item.fontsize, 30);
  EXPECT_FLOAT_EQ(item.cr, 0.2f);
  EXPECT_FLOAT_EQ(item.cg, 0.4f);
  EXPECT_FLOAT_EQ(item.cb, 1.0f);
  std::vector<Drawn> const shown = output();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].align, alignTopRight);
  EXPECT_DOUBLE_EQ(shown[0].width, 0.5);
  // Compared with a tolerance because 0.3 went through a float and is no longer the double 0.3;
  // 0.5 and -180 are exact in both.
  EXPECT_NEAR(shown[0].opacity, 0.3, 1e-6);
  EXPECT_DOUBLE_EQ(shown[0].rotation, -180.0);
  EXPECT_FLOAT_EQ(shown[0].red, 0.2f);

  // Back into the controls: an item of width 0.25 shows the size slider at 10.
  userOverlays().getItem(0)->width = 0.25f;
  userOverlays().getItem(0)->fontstyle = styleUnderline;
  userOverlays().getItem(0)->align = alignNone;
  // Changing the item directly does not touch the controls; this call fills them from the item at
  // index 0.
  updateOverlayGraphicsDialog(dialog_, 0);
  EXPECT_EQ(get<wxSlider>(kSizeSlider)->GetValue(), 10);
  EXPECT_EQ(get<wxSlider>(kRotationSlider)->GetValue(), 12);
  EXPECT_EQ(get<wxSlider>(kOpacitySlider)->GetValue(), 3);
  EXPECT_TRUE(get<wxRadioButton>(kGridFirst + 4)->GetValue()) << "no alignment shows as the centre";
  EXPECT_TRUE(get<wxFontPickerCtrl>(kFontPicker)->GetSelectedFont().GetUnderlined());
  EXPECT_EQ(get<wxColourPickerCtrl>(kColourPicker)->GetColour(), wxColour(51, 102, 255));
}

TEST(QVOverlayEditorMappingTest, ControlsAndValuesMapBothWays) {
  // The slider's sign is the opposite of the rotation's, and one step of 12 is 180 / 12 = 15
  // degrees.
  for (auto [v, rotation] : {std::pair{12, -180.0}, std::pair{-12, 180.0}, std::pair{1, -15.0}, std::pair{0, 0.0}}) {
    EXPECT_DOUBLE_EQ(mapping::rotationFromSlider(v, 12), rotation);
    EXPECT_EQ(mapping::sliderFromRotation(rotation, 12), v);
  }
  for (auto [v, opacity] : {std::pair{1, 0.1f}, std::pair{10, 1.0f}, std::pair{5, 0.5f}}) {
    EXPECT_FLOAT_EQ(mapping::opacityFromSlider(v, 10), opacity);
    EXPECT_EQ(mapping::sliderFromOpacity(opacity, 10), v);
  }
  EXPECT_FLOAT_EQ(mapping::sizeFromSlider(20, 80), 0.5f);
  EXPECT_FLOAT_EQ(mapping::sizeFromSlider(1, 80), 0.025f);
  EXPECT_EQ(mapping::sliderFromSize(0.25, 80), 10);
  // The grid is numbered row by row, the alignments clockwise from 1 at the top centre to 8 at the
  // top left, with 0 in the middle. Index 2, the top right, is therefore 2, and index 8, the
  // bottom right, is 4.
  int const aligns[9] = {8, 1, 2, 7, 0, 3, 6, 5, 4};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(mapping::alignFromGridId(kGridFirst + i), aligns[i]);
    EXPECT_EQ(mapping::gridIdFromAlign(aligns[i]), kGridFirst + i);
  }
  // An item without alignment shows as the centre, but the centre button maps back to 0, so this
  // case does not survive a round trip. An alignment outside the table has no button and gives 0;
  // an id outside the grid gives -1.
  EXPECT_EQ(mapping::gridIdFromAlign(-1), kGridFirst + 4);
  EXPECT_EQ(mapping::gridIdFromAlign(9), 0);
  EXPECT_EQ(mapping::alignFromGridId(kGridLast + 1), -1);
  EXPECT_EQ(mapping::fontStyleFrom(true, true), 2);
  EXPECT_EQ(mapping::fontStyleFrom(true, false), 0);
  EXPECT_EQ(mapping::fontStyleFrom(false, true), 1);
  EXPECT_EQ(mapping::fontStyleFrom(false, false), -1);
}

TEST_F(QVOverlayEditorTest, TheLayerIsMadeOnceAndNotBeforeTheOutputHasLayers) {
  LogCapture log;
  // Starts with no layer and with sources that have none to offer, the state before there is a
  // video output.
  forgetOverlayGraphicsLayerSimple();
  giveLayers(nullptr);
  click(kAdd);
  EXPECT_EQ(log.lines("error: overlay graphics layers object does not exist"), 1);
  EXPECT_EQ(userOverlays().getTotalItems(), 1) << "the list changes all the same";
  EXPECT_EQ(overlayGraphicsLayerSimple(), nullptr);

  giveLayers(&layers_);
  // The click above changed the list without showing it. With layers available, this refresh makes
  // up for it.
  refreshSimpleOverlays(dialog_, 0, true);  // the next refresh shows the list
  EXPECT_EQ(rows(), std::vector<std::string>{"New Item (text) [ ]"});
  check(0, true);
  QVOverlayGraphicsLayer* const layer = overlayGraphicsLayerSimple();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(output().size(), 1u);
  click(kAdd);
  // The pointer stays the same, so later refreshes reuse the layer and do not add another to the
  // output.
  EXPECT_EQ(overlayGraphicsLayerSimple(), layer);

  shuttingDown_.store(true);
  check(1, true);
  // The second item is now switched on in the list, but the output still has one: the change is
  // kept while passing it on to the layer is not.
  EXPECT_EQ(output().size(), 1u) << "no refresh once shutdown began";
  EXPECT_TRUE(userOverlays().getItem(1)->enabled);
  shuttingDown_.store(false);
}

TEST_F(QVOverlayEditorTest, APostedRefreshRunsWhereTheApplicationSaysAndNothingOpensWithoutAParent) {
  userOverlays().add(true, -1);
  postOverlaysRefresh();
  EXPECT_EQ(overlayGraphicsLayerSimple(), nullptr) << "nothing runs before the main thread takes it";
  ASSERT_EQ(posted_.size(), 1u);
  // The test plays the main thread here. Only now is the layer made and the switched-on item
  // drawn.
  posted_.front()();
  EXPECT_EQ(output().size(), 1u);
  EXPECT_TRUE(rows().empty()) << "the posted refresh has no dialog to fill";

  setOverlayEditorSources({});
  postOverlaysRefresh();  // nowhere to run: dropped
  // Still the one job from before, as jobs are not removed when run; a second entry would mean the
  // refresh was queued without a source to take it.
  EXPECT_EQ(posted_.size(), 1u);
  showVideoOverlaysDialog(0, 0, -1, nullptr);  // no window to open over: returns at once
}
