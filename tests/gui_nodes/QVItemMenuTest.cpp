/*
 * Checks the menu's item list, the error it logs when asked to show items with no pop-up bound,
 * and the callback that receives the chosen index.
 */
#include "gui_nodes/QVItemMenu.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/LogCapture.h"

namespace {

struct Chosen {
  int count = 0;
  int index = -1;
};

TEST(QVItemMenuTest, PlainItemListKeepsItsItemsAndSaysItCannotPopUp) {
  LogCapture log;
  QVItemMenu menu;
  menu.showMenu(1, 2);
  EXPECT_EQ(log.lines("no pop-up menu"), 0) << "nothing to show";
  // 256 items fit, so 0 to 255 are kept and the last four are dropped. An index out of range reads
  // as an empty string.
  for (int i = 0; i < 260; ++i) menu.addItem(QVString(std::to_string(i).c_str()));
  EXPECT_EQ(menu.getItemCount(), QVItemMenu::kMaxItems);
  EXPECT_EQ(menu.getItem(255), QVString("255"));
  EXPECT_EQ(menu.getItem(256), QVString());
  EXPECT_EQ(menu.getItem(-1), QVString());
  menu.showMenu(1, 2);
  EXPECT_EQ(log.lines("ERROR: no pop-up menu bound to show 256 items"), 1);

  Chosen chosen;
  menu.internalCallback(3);  // no callback yet
  menu.setCallback(
      [](void* data, int index) {
        auto* c = static_cast<Chosen*>(data);
        ++c->count;
        c->index = index;
      },
      &chosen);
  menu.internalCallback(3);
  EXPECT_EQ(chosen.count, 1);
  EXPECT_EQ(chosen.index, 3);

  menu.clearItems();
  EXPECT_EQ(menu.getItemCount(), 0);
}

}  // namespace
