/*
 * Checks how a menu forwards item changes to the toolkit, draws command ids from a shared pool and
 * reports choices. The fixture ties one menu to a recording toolkit, a pool and a node manager. A
 * choice starts as a command id given to pool.dispatch and ends in the menu's callback, which
 * appends the item's index and parameter to a vector.
 */
#include "gui_nodes/QVMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_nodes/QVMenuIdPool.h"
#include "gui_nodes/QVNodeManager.h"
#include "tests/gui_nodes/RecordingToolkit.h"
#include "tests/support/LogCapture.h"

namespace {

struct MenuChoice {
  int index;
  void* param;
  bool operator==(MenuChoice const&) const = default;
};

// The data pointer is the one given to setCallback, here the fixture's vector.
void record(void* data, int index, void* param) { static_cast<std::vector<MenuChoice>*>(data)->push_back({index, param}); }

class QVMenuTest : public testing::Test {
 protected:
  QVMenuTest() { menu.setCallback(&record, &chosen); }

  // Members are destroyed in reverse order, so the menu, which gives its ids back in its
  // destructor, goes before the pool, toolkit and manager it was built with.
  RecordingToolkit toolkit;
  QVMenuIdPool pool;
  QVNodeManager manager;
  QVMenu menu{pool, toolkit, &manager};
  std::vector<MenuChoice> chosen;
  int params[3] = {};
};

}  // namespace

TEST_F(QVMenuTest, SeparatorTakesAnIndexAndChoosingAnItemReportsIndexAndParam) {
  menu.addItem("A", &params[0], false);
  menu.addItem("", &params[1], false);
  menu.addItem("B", &params[2], true);
  // The separator counts as index 1 but draws no id, so B at index 2 gets 6001, not 6002.
  EXPECT_EQ(toolkit.menuCalls, (std::vector<std::string>{"item A 6000", "separator", "check B 6001"}));
  EXPECT_EQ(menu.getItemId(1), -1);
  ASSERT_TRUE(pool.dispatch(menu.getItemId(2)));
  EXPECT_EQ(chosen, (std::vector<MenuChoice>{{2, &params[2]}}));
  menu.internalCallback(7);
  EXPECT_EQ(chosen.back(), (MenuChoice{7, nullptr})) << "out of range: a null parameter";
  EXPECT_EQ(menu.getItemIndexFromParam(&params[1]), 1);
  EXPECT_EQ(menu.getItemIndexFromParam(nullptr), -1);
}

TEST_F(QVMenuTest, The257thItemIsIgnored) {
  // The limit is the menu's own, far below the pool's 4096 ids; the refused item neither reaches
  // the toolkit nor takes an id.
  for (int i = 0; i < 257; ++i) menu.addItem("item", nullptr, false);
  EXPECT_EQ(menu.getItemCount(), 256);
  EXPECT_EQ(toolkit.menuCalls.size(), 256u);
  EXPECT_EQ(pool.idsInUse(), 256);
}

TEST_F(QVMenuTest, FlagsReachTheToolkitOnlyWhenTheyChange) {
  menu.addItem("A", nullptr, true);
  toolkit.menuCalls.clear();
  menu.setItemChecked(0, true);
  menu.setItemChecked(0, true);
  menu.setItemEnabled(0, true);  // already enabled
  menu.setItemEnabled(0, false);
  menu.setItemEnabled(0, false);
  menu.setItemChecked(5, true);
  menu.setItem(-1, "X");
  // The third argument of addItem makes an item checkable, not checked, so the first
  // setItemChecked still counts as a change. Indices 5 and -1 name no item and leave no record.
  EXPECT_EQ(toolkit.menuCalls, (std::vector<std::string>{"check 6000 1", "enable 6000 0"}));
  toolkit.lastMenu->checkedAnswer = false;
  EXPECT_FALSE(menu.getItemChecked(0)) << "the toolkit's answer wins: the user may have toggled it";
  EXPECT_FALSE(menu.getItemChecked(3));
  menu.setItem(0, "Renamed");
  EXPECT_EQ(menu.getItem(0), QVString("Renamed"));
  EXPECT_EQ(toolkit.menuCalls.back(), "label 6000 Renamed");
  EXPECT_EQ(menu.getItem(1), QVString());
}

TEST_F(QVMenuTest, ShowMenuTurnsSkinPixelsIntoWindowPixels) {
  menu.showMenu(400, 300);
  EXPECT_TRUE(toolkit.popups.empty()) << "no items, no menu";
  menu.addItem("A", nullptr, false);
  manager.setWindowRatios(2.0f, 2.0f);
  menu.showMenu(400, 300);
  ASSERT_EQ(toolkit.popups.size(), 1u);
  // Skin pixels are divided by the window ratios: 400 / 2 = 200 and 300 / 2 = 150.
  EXPECT_EQ(toolkit.popups[0].x, 200);
  EXPECT_EQ(toolkit.popups[0].y, 150);

  // With no manager there are no ratios to apply: the point passes through unscaled and one error
  // is logged.
  QVMenu orphan(pool, toolkit, nullptr);
  orphan.addItem("A", nullptr, false);
  LogCapture log;
  orphan.showMenu(400, 300);
  EXPECT_EQ(log.lines("ERROR: can not get manager for QVMenu"), 1);
  EXPECT_EQ(toolkit.popups.back().x, 400);
  EXPECT_EQ(toolkit.popups.back().y, 300);
}

TEST_F(QVMenuTest, ClearingGivesIdsBackAndAStaleSelectionIsIgnored) {
  menu.addItem("A", &params[0], false);
  menu.addItem("", nullptr, false);
  menu.addItem("B", &params[1], false);
  // Read before clearing, because afterwards the menu has no item 2 to ask.
  int const staleId = menu.getItemId(2);
  menu.clearItems();
  EXPECT_EQ(toolkit.menuCalls.back(), "remove all") << "separators go too";
  EXPECT_EQ(menu.getItemCount(), 0);
  EXPECT_EQ(pool.idsInUse(), 0);
  LogCapture log;
  EXPECT_FALSE(pool.dispatch(staleId));
  EXPECT_EQ(log.lines("NOT_FOUND"), 1);
  EXPECT_TRUE(chosen.empty());
  menu.addItem("C", nullptr, false);
  EXPECT_EQ(menu.getItemId(0), 6000) << "ids are reused";
  {
    // C still holds 6000, so a second menu on the same pool starts at 6001.
    QVMenu other(pool, toolkit, nullptr);
    other.addItem("D", nullptr, false);
    EXPECT_EQ(other.getItemId(0), 6001);
  }
  EXPECT_EQ(pool.idsInUse(), 1) << "the destructor gives its ids back";
}
