// Every name the application binds to a skin control, calls from a menu or offers to scripts
// reaches a function through the application's own handler tables. No test resolver stands in
// here: a name bound to nothing fails, with the list of such names.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "actions_dj/ActionVocabulary.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "main_dj/actions/QVActionBinding.h"
#include "main_dj/actions/QVActionBindingTable.h"
#include "main_dj/actions/QVActionHandlerRegistry.h"
#include "main_dj/actions/QVListViewActions.h"
#include "main_dj/script/QVScriptCallTable.h"
#include "tests/main_dj/DefaultSkin.h"
#include "tests/support/SkinFiles.h"
#include "tests/support/TempDir.h"

namespace {

using namespace QVBinding;

std::string joined(std::set<std::string> const& names) {
  std::string out;
  for (std::string const& name : names) out += "\n  " + name;
  return out;
}

// Each name a binding row stores, with what kind of function it needs.
enum class Need { Slot, Drop, Menu };
void forEachBoundName(std::function<void(char const*, Need)> const& visit) {
  std::pair<Table const*, int> const phases[] = {
      {kPhase1Tables, kPhase1TableCount}, {kPhase2Tables, kPhase2TableCount}, {kPhase3Tables, kPhase3TableCount}};
  for (auto const& [tables, count] : phases) {
    for (int t = 0; t < count; ++t) {
      for (int r = 0; r < tables[t].count; ++r) {
        Row const& row = tables[t].rows[r];
        for (HandlerStore const& store : row.handlers) {
          if (store.slot != 0) visit(store.handler, Need::Slot);
        }
        if (row.dropHandler != nullptr) visit(row.dropHandler, Need::Drop);
        if (row.menuHandler != nullptr) visit(row.menuHandler, Need::Menu);
      }
    }
  }
}

bool hasFunction(char const* name, Need need) {
  TQVResolvedHandler const handler = resolveActionHandler(name);
  switch (need) {
    case Need::Slot: return !handler.slot.isEmpty();
    case Need::Drop: return handler.drop != nullptr;
    case Need::Menu: return handler.menu != nullptr;
  }
  return false;
}

// A node table bound by the three phases through the real tables, as start-up binds it.
class RealBinding {
 public:
  RealBinding() {
    setActionHandlerResolver(nullptr);
    manager.initializeAllNodes();
  }
  void bindAll() {
    bindActionsPhase1(manager);
    bindActionsPhase2(manager);
    bindActionsPhase3(manager);
  }
  QVDrawNode* node(int action, int deck) const { return manager.tableNode(GetActionNodeSlot(action, deck)); }

  QVNodeManager manager;
};

// The shown controls a user can press, drag or type into that hold no function.
std::vector<std::string> unboundPressableControls(QVNodeManager const& manager) {
  std::set<int> const pressable = {1, 2, 7, 9, 10, 12, 13, 14, 15, 16};  // element kinds a user acts on
  std::vector<std::string> unbound;
  for (int slot = 0; slot < kNodeSlotCount; ++slot) {
    QVDrawNode* const node = manager.tableNode(slot);
    if (node == nullptr || !node->getIsShownAndTestParentsToo() || pressable.count(node->type) == 0) continue;
    auto* list = dynamic_cast<QVNodePlaylist*>(node);
    bool bound = node->getDropCallbackUser() != nullptr || (list != nullptr && list->getMenuCommandHandler() != nullptr);
    for (int s = 1; s <= kNodeHandlerSlots && !bound; ++s) bound = !node->handler(s).isEmpty();
    if (!bound) unbound.push_back(std::string(GetActionName(node->id)) + " deck " + std::to_string(node->deck));
  }
  return unbound;
}

// Controls the script call table operates that no binding row gives a function: what a
// script does with them is what the skin's own control does, which is nothing. Each with the
// reason the binding leaves it empty.
std::map<std::string, char const*> const kScriptControlsWithoutHandlers = {
    {"insert", "the list's insert buttons are the views' own keys (Insert); no action is bound to them"},
    {"insert_all", "as insert"},
    {"list_edit", "lists are renamed from the browser's menu; the button has no action"},
    {"autodj_more", "the automatic mixing time is a setting; these buttons have no action"},
    {"autodj_less", "as autodj_more"},
    {"sync_lock", "there is no sync lock: sync is per deck"},
    {"deck_boost", "the deck has no boost"},
    {"deck_mute", "the deck has no mute besides its fader"},
    {"deck_in_master", "every deck plays in the master"},
    {"deck_loop_song", "a whole-track loop is not offered"},
    {"deck_slow_bpm", "the tempo has no slow mode"},
    {"deck_fx_phaser", "the phaser is not one of the ten built-in deck effects"},
    {"deck_fx_phaser_drywet", "as deck_fx_phaser"},
    {"deck_fx_phaser_param1", "as deck_fx_phaser"},
    {"deck_fx_phaser_param2", "as deck_fx_phaser"},
};

}  // namespace

TEST(ResolveActionHandlerTest, EveryHandlerTheBindingTablesNameHasAFunction) {
  setActionHandlerResolver(nullptr);
  std::set<std::string> missing;
  forEachBoundName([&](char const* name, Need need) {
    if (!hasFunction(name, need)) missing.insert(name);
  });
  EXPECT_TRUE(missing.empty()) << missing.size() << " bound names reach no function:" << joined(missing);
}

// The registry is the areas' tables gathered: each name is written once, in one table, beside
// its function, and a name no table holds resolves to nothing (so the binding tables' check,
// QVActionBindingTest, reports a row that names it).
TEST(ResolveActionHandlerTest, EachHandlerIsInOneAreaTableWithItsFunction) {
  setActionHandlerResolver(nullptr);
  std::map<std::string, int> tablesHolding;
  std::set<std::string> withoutFunction;
  int tableCount = 0;
  TQVHandlerTable const* tables = getActionHandlerTables(tableCount);
  int entries = 0;
  for (int t = 0; t < tableCount; ++t) {
    for (int i = 0; i < tables[t].count; ++i, ++entries) {
      TQVActionHandlerEntry const& entry = tables[t].entries[i];
      ++tablesHolding[entry.name];
      Need const need = entry.form == QVHandlerForm::Menu ? Need::Menu
                        : entry.form == QVHandlerForm::Drop ? Need::Drop
                                                             : Need::Slot;
      if (!hasFunction(entry.name, need)) withoutFunction.insert(entry.name);
    }
  }
  std::set<std::string> twice;
  for (auto const& [name, count] : tablesHolding) {
    if (count > 1) twice.insert(name);
  }
  EXPECT_TRUE(twice.empty()) << "names in more than one table:" << joined(twice);
  EXPECT_TRUE(withoutFunction.empty()) << "entries without their form's function:" << joined(withoutFunction);
  int registered = 0;
  getActionHandlerEntries(registered);
  EXPECT_EQ(registered, entries);
  EXPECT_EQ(findActionHandlerEntry("FNoAreaBuildsThis"), nullptr);
  EXPECT_TRUE(resolveActionHandler("FNoAreaBuildsThis").slot.isEmpty());
}

// The list views' and the browser's menus run actions of other areas by name.
TEST(ResolveActionHandlerTest, EveryActionTheListAndBrowserMenusRunHasAFunction) {
  setActionHandlerResolver(nullptr);
  std::set<std::string> missing;
  using Actions = std::pair<TQVMenuAction const*, int>;
  for (auto const& [actions, count] :
       {Actions{kListMenuActions, kListMenuActionCount}, Actions{kBrowserMenuActions, kBrowserMenuActionCount}}) {
    for (int i = 0; i < count; ++i) {
      if (!hasFunction(actions[i].handler, Need::Slot))
        missing.insert(std::string(actions[i].handler) + " (command " + std::to_string(actions[i].command) + ")");
    }
  }
  EXPECT_TRUE(missing.empty()) << "menu commands without a function:" << joined(missing);
}

// A script's call either runs a function of its own or operates a control as a MIDI press or
// a slider move does, which reaches the control's first two slots.
TEST(ResolveActionHandlerTest, EveryScriptCallRunsAFunctionOrOperatesABoundControl) {
  RealBinding binding;
  binding.bindAll();
  std::set<std::string> missing;
  TCallDjEntry const* const calls = getCallDjFunctions();
  for (int i = 0; i < getCallDjFunctionsTotal(); ++i) {
    TCallDjEntry const& call = calls[i];
    if (call.control == nullptr) {
      if (call.function == nullptr) missing.insert(std::string(call.name) + " (no function)");
      continue;
    }
    if (kScriptControlsWithoutHandlers.count(call.control) != 0) continue;
    int const action = GetActionIndex(call.control);
    for (int deck : call.global ? std::vector<int>{-1} : std::vector<int>{0, 1}) {
      QVDrawNode* const node = binding.node(action, deck);
      bool const reached = node != nullptr && (!node->handler(1).isEmpty() || !node->handler(2).isEmpty());
      if (!reached) missing.insert(std::string(call.name) + " -> " + call.control + " deck " + std::to_string(deck));
    }
  }
  EXPECT_TRUE(missing.empty()) << "script calls that reach no function:" << joined(missing);
}

// With our default skin loaded, every control it shows that a user can press, drag or type
// into holds a function after the three phases.
TEST(ResolveActionHandlerTest, EveryPressableControlOfTheDefaultSkinHoldsAFunction) {
  TSkinChoice choice;
  if (!findDefaultSkin(choice)) GTEST_SKIP() << "the default skin \"Velmorant 1\" is not in the build's resources";
  RealBinding binding;
  ASSERT_TRUE(binding.manager.loadSkin(choice.xmlPath.c_str(), choice.imagePath.c_str(), choice.imageWidth,
                                       choice.imageHeight))
      << binding.manager.lastSkinError();
  binding.bindAll();

  std::vector<std::string> const unbound = unboundPressableControls(binding.manager);
  std::string list;
  for (std::string const& name : unbound) list += "\n  " + name;
  EXPECT_TRUE(unbound.empty()) << unbound.size() << " controls of the default skin take no action:" << list;
}

// The check above on a skin of our own: a shown button no row binds is reported, a bound one
// and a control the skin does not show are not.
TEST(ResolveActionHandlerTest, ThePressableControlsCheckReportsAShownButtonWithoutAFunction) {
  TempDir dir;
  std::string const layout = dir.file("skin.xml");
  std::string const picture = dir.file("skin.png");
  writeFileText(layout, skinLayoutText(R"(width="200" height="100")",
                                       R"(<button action="deck_play_pause" deck="0" posx="10" posy="10"/>
<button action="deck_fx_phaser" deck="1" posx="50" posy="10"/>
<slider action="crossfader" posx="100" posy="10"/>)"));
  ASSERT_TRUE(writeSkinPng(picture, 200, 100));
  RealBinding binding;
  ASSERT_TRUE(binding.manager.loadSkin(layout.c_str(), picture.c_str(), 200, 100)) << binding.manager.lastSkinError();
  binding.bindAll();
  EXPECT_EQ(unboundPressableControls(binding.manager), (std::vector<std::string>{"deck_fx_phaser deck 1"}));
}
