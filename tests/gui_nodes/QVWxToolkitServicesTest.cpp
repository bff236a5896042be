#include "gui/QVWxToolkitServices.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "gui/QVWxMenu.h"
#include "gui_nodes/QVMenu.h"
#include "gui_nodes/QVMenuIdPool.h"
#include "gui_nodes/QVNodeManager.h"
#include "tests/support/gl/GuiTestRunner.h"

namespace {

constexpr int kLastMenuId = QVMenuIdPool::kFirstId + QVMenuIdPool::kIdCount - 1;

// Keeps the toolkit menu the services made, so a test can look inside it.
class KeepingServices : public QVWxToolkitServices {
 public:
  using QVWxToolkitServices::QVWxToolkitServices;
  std::unique_ptr<QVToolkitMenu> createMenu() override {
    auto menu = QVWxToolkitServices::createMenu();
    last = static_cast<QVWxMenu*>(menu.get());
    return menu;
  }
  QVWxMenu* last = nullptr;
};

struct ToolkitChoice {
  int index;
  void* param;
  bool operator==(ToolkitChoice const&) const = default;
};

void recordChoice(void* data, int index, void* param) { static_cast<std::vector<ToolkitChoice>*>(data)->push_back({index, param}); }

void runEventsFor(int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    wxYield();
    wxMilliSleep(10);
  }
}

}  // namespace

TEST(QVWxMenuTest, TenThousandRefillsOfAFifteenItemMenuKeepWorkingIds) {
  SKIP_WITHOUT_TOOLKIT();
  QVMenuIdPool pool;
  KeepingServices services(nullptr, QVMenuIdPool::kFirstId, kLastMenuId, nullptr);
  QVMenu menu(pool, services, nullptr);
  std::vector<ToolkitChoice> chosen;
  menu.setCallback(&recordChoice, &chosen);
  int params[15] = {};
  for (int cycle = 0; cycle < 10000; ++cycle) {
    menu.clearItems();
    for (int i = 0; i < 15; ++i) menu.addItem(i == 7 ? "" : "Item", &params[i], i % 3 == 0);
  }
  wxMenu& wx = services.last->wx();
  EXPECT_EQ(wx.GetMenuItemCount(), 15u);
  std::set<int> ids;
  for (int i = 0; i < 15; ++i) {
    if (i == 7) continue;
    int const id = menu.getItemId(i);
    EXPECT_NE(wx.FindItem(id), nullptr) << i;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 14u);
  EXPECT_EQ(*ids.begin(), QVMenuIdPool::kFirstId);
  EXPECT_EQ(*ids.rbegin(), QVMenuIdPool::kFirstId + 13);
  EXPECT_TRUE(pool.dispatch(menu.getItemId(14)));
  EXPECT_EQ(chosen, (std::vector<ToolkitChoice>{{14, &params[14]}}));
  menu.setItemChecked(12, true);
  EXPECT_TRUE(menu.getItemChecked(12));
  EXPECT_TRUE(wx.IsChecked(menu.getItemId(12)));
}

// The toolkit menu is made from the items when it is wanted: what was set before, and a check
// the user set in the open menu, are in the menu made after items were added.
TEST(QVWxMenuTest, MenuMadeAfterAChangeKeepsLabelsEnablingAndTheUsersChecks) {
  SKIP_WITHOUT_TOOLKIT();
  QVWxMenu menu;
  menu.append(101, "Loop", true);
  menu.appendSeparator();
  menu.append(102, "Sync", true);
  menu.append(103, "Eject", false);
  menu.setLabel(103, "Eject deck");
  menu.enable(103, false);
  menu.check(101, true);
  wxMenu& shown = menu.wx();
  ASSERT_EQ(shown.GetMenuItemCount(), 4u);
  EXPECT_TRUE(shown.IsChecked(101));
  EXPECT_FALSE(shown.IsEnabled(103));
  EXPECT_EQ(shown.GetLabel(103), "Eject deck");
  shown.Check(102, true);  // as a click in the open menu does
  EXPECT_TRUE(menu.isChecked(102));

  menu.append(104, "Record", false);
  EXPECT_TRUE(menu.isChecked(102));
  wxMenu& remade = menu.wx();
  ASSERT_EQ(remade.GetMenuItemCount(), 5u);
  EXPECT_TRUE(remade.IsChecked(101));
  EXPECT_TRUE(remade.IsChecked(102));
  EXPECT_FALSE(remade.IsEnabled(103));
  EXPECT_EQ(remade.GetLabel(104), "Record");
  menu.removeAll();
  EXPECT_FALSE(menu.isChecked(101));
  EXPECT_EQ(menu.wx().GetMenuItemCount(), 0u);
}

TEST(QVWxToolkitServicesTest, ItemChosenWithKeysInARealPopupReachesTheCallback) {
  SKIP_WITHOUT_TOOLKIT();
  if (std::getenv("VELMORANT_RUN_ALONE") == nullptr) {
    GTEST_SKIP() << "types real keys: runs alone as QVWxToolkitServicesTest.RealPopupRunAlone";
  }
  auto* frame = new wxFrame(nullptr, wxID_ANY, "menu", wxPoint(0, 0), wxSize(320, 240));
  frame->Show();
  frame->Raise();
  runEventsFor(200);
  std::vector<ToolkitChoice> chosen;
  int params[3] = {};
  {
    QVMenuIdPool pool;
    QVWxToolkitServices services(frame, QVMenuIdPool::kFirstId, kLastMenuId, [&](int id) { pool.dispatch(id); });
    QVNodeManager manager;
    manager.setWindowRatios(2.0f, 2.0f);
    QVMenu menu(pool, services, &manager);
    menu.setCallback(&recordChoice, &chosen);
    menu.addItem("First", &params[0], false);
    menu.addItem("", &params[1], false);
    menu.addItem("Third", &params[2], false);

    // The popup is modal: the keys are typed from timers that fire inside its loop. Down
    // selects the first item, Down again skips the separator, Return chooses. Escape later
    // closes a menu the keys missed, so a failure cannot hang the test.
    wxTimer choose;
    choose.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
      wxUIActionSimulator keys;
      keys.Char(WXK_DOWN);
      keys.Char(WXK_DOWN);
      keys.Char(WXK_RETURN);
    });
    wxTimer giveUp;
    giveUp.Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxUIActionSimulator().Char(WXK_ESCAPE); });
    choose.StartOnce(400);
    giveUp.StartOnce(5000);
    menu.showMenu(200, 160);
    for (int waited = 0; waited < 2000 && chosen.empty(); waited += 10) runEventsFor(10);
    choose.Stop();
    giveUp.Stop();
  }  // the services unbind from the window before it goes
  EXPECT_EQ(chosen, (std::vector<ToolkitChoice>{{2, &params[2]}}));
  frame->Destroy();
  runEventsFor(50);
}
