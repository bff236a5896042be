// The column order dialog under Xvfb over a real track list view, driven by clicks on its
// real buttons.
#include "gui_nodes/CColumnOrderDialog.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/listbox.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui_nodes/QVListColumns.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "tests/gui/DialogEvents.h"
#include "tests/support/TempDir.h"
#include "tests/support/gl/GuiTestRunner.h"

namespace {

using dialogevents::press;

using D = CColumnOrderDialog;

// The toolkit is the test program's own, started in its main.
class CColumnOrderDialogTest : public testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT_TOOLKIT(); }
};

}  // namespace

TEST_F(CColumnOrderDialogTest, MovesTheViewsColumns) {
  QVNodeManager manager;
  auto* view = new QVNodePlaylist(&manager, nullptr, 1, 0, 0, -1);
  std::vector<QVString> const original = view->columnTitles();
  ASSERT_GE(original.size(), 4u);
  int const last = static_cast<int>(original.size()) - 1;
  std::vector<std::string> listed;
  std::vector<int> selections;
  auto const selection = [](wxListBox* list) { return list->GetSelection(); };

  wxTheApp->CallAfter([&] {
    D* dialog = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
      if (auto* d = dynamic_cast<D*>(window); d != nullptr && d->GetTitle() == "Reorder columns") dialog = d;
    }
    ASSERT_NE(dialog, nullptr);
    auto* list = dynamic_cast<wxListBox*>(dialog->FindWindow(D::kColumnsListId));
    for (unsigned i = 0; i < list->GetCount(); ++i) listed.push_back(list->GetString(i).utf8_string());
    press(dialog, D::kMoveUpId);  // nothing selected
    list->SetSelection(0);
    press(dialog, D::kMoveUpId);  // the first cannot go up
    selections.push_back(selection(list));
    press(dialog, D::kMoveDownId);
    selections.push_back(selection(list));
    press(dialog, D::kMoveDownId);  // the same column again
    selections.push_back(selection(list));
    list->SetSelection(last);
    press(dialog, D::kMoveDownId);  // the last cannot go down
    selections.push_back(selection(list));
    dialog->Close(false);
  });
  ShowReorderColumnsDialog(nullptr, view);

  std::vector<std::string> titles;
  for (QVString const& t : original) titles.push_back(t.toStdString());
  EXPECT_EQ(listed, titles) << "the view's titles in display order, no placeholders";
  EXPECT_EQ(selections, (std::vector<int>{0, 1, 2, last}));
  std::vector<QVString> expected = original;
  std::rotate(expected.begin(), expected.begin() + 1, expected.begin() + 3);
  EXPECT_EQ(view->columnTitles(), expected);

  // The saved columns file holds the new order.
  TempDir dir;
  std::string const path = dir.file("columns.xml");
  ASSERT_TRUE(view->columns().saveColumns(QVString::fromUtf8(path)));
  QVListColumns reread;
  ASSERT_TRUE(reread.loadColumns(QVString::fromUtf8(path)));
  std::vector<QVString> saved;
  for (auto const& column : reread.snapshot()) saved.push_back(column.name);
  EXPECT_EQ(saved, expected);

  ShowReorderColumnsDialog(nullptr, nullptr);  // opens nothing: returns at once
}
