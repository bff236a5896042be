// Every action handler is within a DJ's reach in the default skin, or on the short list of
// handlers without effect on this platform (docs/unreachable-handlers.md) with its reason.
//
// Reach is read as a new user meets the window: the built layouts (the main one and those its
// buttons switch to), which controls are on screen at start or after one page switch, which
// slot each kind of control calls on a click, a drag, a drop, a key or a menu, the binding
// rows that put handlers into those slots, the handlers that run others by moving a control
// (a generic effect knob moves the chosen effect's own), and the window's menus, list menus,
// dialogs and fixed keys.
#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "actions_dj/ActionVocabulary.h"
#include "common/XMLHelpers.h"
#include "main_dj/actions/QVActionBindingTable.h"
#include "main_dj/actions/QVActionHandlerRegistry.h"
#include "tests/resources/SkinUnderTest.h"
#include "tests/support/TestPaths.h"

namespace {

using namespace QVBinding;

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool isYes(std::string const& value) { return lowered(value) == "yes" || lowered(value) == "true"; }

// One element of a layout, with what stands between it and the user at start: the hidden
// groups around it.
struct PlacedElement {
  SkinElement element;
  std::vector<std::string> hiddenGroups;  // names of the hidden groups it sits in, outermost first
  bool hiddenItself = false;
};

struct Layout {
  std::string file;  // the layout's file name without folder and extension
  std::vector<PlacedElement> elements;
};

void collectPlaced(xmlNode* first, std::vector<std::string> const& hidden, std::vector<PlacedElement>& out) {
  for (xmlNode* node = first; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    PlacedElement placed;
    placed.element.tag = reinterpret_cast<char const*>(node->name);
    for (xmlAttr const* attr = node->properties; attr != nullptr; attr = attr->next)
      placed.element.attributes[reinterpret_cast<char const*>(attr->name)] = xmlAttributeText(attr);
    placed.hiddenGroups = hidden;
    placed.hiddenItself = isYes(placed.element.text("hidden"));
    out.push_back(placed);
    std::vector<std::string> inner = hidden;
    if (placed.hiddenItself) inner.push_back(placed.element.text("action"));
    collectPlaced(node->children, inner, out);
  }
}

Layout readLayout(std::string const& path) {
  Layout layout;
  std::string const name = path.substr(path.rfind('/') + 1);
  layout.file = name.substr(0, name.rfind('.'));
  xmlDoc* doc = readXmlDocument(path.c_str());
  if (doc == nullptr) return layout;
  for (xmlNode* window = xmlDocGetRootElement(doc)->children; window != nullptr; window = window->next) {
    if (window->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<char const*>(window->name), "window") == 0)
      collectPlaced(window->children, {}, layout.elements);
  }
  closeXMLFile(doc);
  return layout;
}

std::string scriptsOf(SkinElement const& e) { return e.text("onmousedown") + "\n" + e.text("onmouseup"); }

// The handler slots a user's input reaches on each kind of control (the binding's slot table):
// a click, a right click, a double-click, a drag, a change of value, a key, a menu.
std::set<int> reachableSlots(std::string const& tag, bool emulatesButton) {
  static std::map<std::string, std::set<int>> const kSlots = {
      {"button", {1, 2, 3, 4, 5}},     {"playlive", {1, 2, 3, 4, 5}}, {"textarea", {1, 2, 3, 4}},
      {"rounded_progress", {1, 2}},    {"slider", {1, 2}},            {"dropdownlist", {1, 2}},
      {"sounddisplay", {2, 5, 6}},     {"wheel", {1, 2, 3}},          {"xypad", {1, 2, 3}},
      {"editarea", {1, 2}},            {"list", {6, 7, 11, 12, 13}},  {"browser", {11, 12, 13}},
      {"cfcurve", {1}},                {"grid", {1, 2}},              {"backsolid", {1, 2, 3, 4, 5}},
      {"image", {1, 2, 3, 4, 5, 6}},
  };
  auto const it = kSlots.find(tag);
  std::set<int> slots = it == kSlots.end() ? std::set<int>{} : it->second;
  if (tag == "slider" && emulatesButton) slots.insert({4, 5, 6, 7, 8});
  return slots;
}

// A handler that runs another through a control it moves or a call it makes: reaching the
// first reaches the second.
struct Following {
  char const* from;  // a handler, or "" for what the window offers at any time
  char const* to;
  char const* how;
};

constexpr Following kFollowing[] = {
    // The window's own paths.
    {"", "FAboutApp", "the Help menu's About item"},
    {"", "FCfgApp", "the Help menu's Preferences item"},
    {"", "FSearchStop", "the Esc key"},
    // The list views' and the browser's menus.
    {"OnMenuCommand_Playlist_or_Sidelist", "FPreview", "list menu: pre-listen"},
    {"OnMenuCommand_Playlist_or_Sidelist", "FHistoryFilterDate", "list menu: filter history by date"},
    {"OnMenuCommand_Playlist_or_Sidelist", "FDeck_LoadFromCursor", "list menu: load on deck A or B"},
    {"OnMenuCommand_Playlist_or_Sidelist", "FAnalyzeSongFromCursor", "list menu: analyse"},
    {"OnMenuCommand_Playlist_or_Sidelist", "FAnalyzeAllSongsFromList", "list menu: analyse all"},
    {"OnMenuCommand_Playlist_or_Sidelist", "FEditFileInfo", "list menu: edit the track's information"},
    {"OnMenuCommand_Playlist_or_Sidelist", "FAddDialog", "list menu: add to the list"},
    {"OnMenuCommand_Playlist_or_Sidelist", "FExportList", "list menu: export the list"},
    {"OnMenuCommand_Playlist_or_Sidelist", "FClearList", "list menu: clear the list"},
    {"OnMenuCommand_Browser", "FExportList", "browser menu: export the list"},
    // The add dialog's buttons.
    {"FAddDialog", "FAddFiles", "add dialog: add files"},
    {"FAddDialog", "FAddDir", "add dialog: add a folder"},
    {"FAddDialog", "FImportList", "add dialog: import a list"},
    // Generic effect slots drive the chosen effect's own controls.
    {"OnSliderTrack_DeckFX_DryWet", "FDeck_FX_DryWet", "an effect slot's mix knob moves the effect's own"},
    {"OnSliderTrack_DeckFX_Param1", "FDeck_FX_Param1", "an effect slot's first knob moves the effect's own"},
    {"OnSliderTrack_DeckFX_Param2", "FDeck_FX_Param2", "an effect slot's second knob moves the effect's own"},
    {"OnButtonPress_DeckFX_Toggle", "OnSliderTrack_DeckFX_DryWet", "an effect slot's switch sets its mix knob"},
};

struct HandlerUse {
  std::string where;  // the control and slot, for the report
};

class DefaultSkinReachabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string const folder = kBuiltResources + "/skins";
    main = readLayout(kDefaultLayout);
    ASSERT_FALSE(main.elements.empty()) << "no layout at " << kDefaultLayout;
    // The layouts the main one switches to with a click (a skin change its scripts ask for).
    for (PlacedElement const& placed : main.elements) {
      std::smatch m;
      std::string const scripts = scriptsOf(placed.element);
      if (!std::regex_search(scripts, m, std::regex(R"re(skinChange['"]\s*,\s*-1\s*,\s*['"]([\w.-]+)['"])re"))) continue;
      Layout other = readLayout(folder + "/" + m[1].str() + ".xml");
      if (!other.elements.empty() && onScreenAtStart(placed, main)) switchedTo.push_back(other);
    }
  }

  // A hidden group opened by a button that is itself on screen at start: its script names the
  // group.
  static bool groupOpened(std::string const& group, Layout const& layout) {
    for (PlacedElement const& placed : layout.elements) {
      if (placed.element.tag != "button" || placed.hiddenItself || !placed.hiddenGroups.empty()) continue;
      if (scriptsOf(placed.element).find("'" + group + "'") != std::string::npos) return true;
    }
    return false;
  }
  static bool onScreenAtStart(PlacedElement const& placed, Layout const&) {
    return !placed.hiddenItself && placed.hiddenGroups.empty();
  }
  // On screen at start, or after one page switch.
  static bool withinOneSwitch(PlacedElement const& placed, Layout const& layout) {
    if (placed.hiddenItself) return false;
    if (placed.hiddenGroups.empty()) return true;
    return placed.hiddenGroups.size() == 1 && groupOpened(placed.hiddenGroups[0], layout);
  }

  // The table controls a user reaches, by slot of the node table, with their element.
  std::map<int, SkinElement> reachableControls() const {
    std::map<int, SkinElement> out;
    auto const add = [&](Layout const& layout, bool wholeLayout) {
      for (PlacedElement const& placed : layout.elements) {
        int const action = GetActionIndex(placed.element.text("action").c_str());
        if (action < 1) continue;
        if (!(wholeLayout ? onScreenAtStart(placed, layout) || withinOneSwitch(placed, layout)
                          : withinOneSwitch(placed, layout)))
          continue;
        out.emplace(GetActionNodeSlot(action, placed.element.deck()), placed.element);
      }
    };
    add(main, false);
    for (Layout const& other : switchedTo) add(other, true);
    return out;
  }

  // The skin offers the list views' column view (where their column header and its menu are).
  bool offersColumnView() const {
    for (Layout const* layout : allLayouts()) {
      for (PlacedElement const& placed : layout->elements) {
        if (withinOneSwitch(placed, *layout) &&
            scriptsOf(placed.element).find("UserInterfaceDisplayModeCurrentList") != std::string::npos)
          return true;
      }
    }
    return false;
  }

  std::vector<Layout const*> allLayouts() const {
    std::vector<Layout const*> out{&main};
    for (Layout const& other : switchedTo) out.push_back(&other);
    return out;
  }

  // Handler name -> where a user reaches it.
  std::map<std::string, std::vector<std::string>> reached() const {
    std::map<std::string, std::vector<std::string>> out;
    std::map<int, SkinElement> const controls = reachableControls();
    bool const columns = offersColumnView();
    auto const visit = [&](Row const& row, int offset, int deck) {
      int const action = GetActionIndex(row.action) + offset;
      auto const control = controls.find(GetActionNodeSlot(action, deck));
      if (control == controls.end()) return;
      std::string const where = std::string(GetActionName(action)) + (deck >= 0 ? "@" + std::to_string(deck) : "");
      std::set<int> const slots = reachableSlots(control->second.tag, row.emulateButton);
      for (HandlerStore const& store : row.handlers) {
        if (store.slot == 0 || store.handler == nullptr || slots.count(store.slot) == 0) continue;
        if (store.slot == 11 && control->second.tag == "list" && !columns) continue;
        out[store.handler].push_back(where + " slot " + std::to_string(store.slot));
      }
      if (row.dropHandler != nullptr) out[row.dropHandler].push_back(where + " drop");
      if (row.menuHandler != nullptr) out[row.menuHandler].push_back(where + " menu");
    };
    using Phase = std::pair<Table const*, int>;
    for (Phase const& phase : {Phase{kPhase1Tables, kPhase1TableCount}, Phase{kPhase2Tables, kPhase2TableCount},
                               Phase{kPhase3Tables, kPhase3TableCount}}) {
      auto const& [tables, count] = phase;
      for (int t = 0; t < count; ++t) {
        Table const& table = tables[t];
        for (int r = 0; r < table.count; ++r) {
          Row const& row = table.rows[r];
          switch (table.scope) {
            case Scope::Global: visit(row, 0, -1); break;
            case Scope::PerDeck: visit(row, 0, 0), visit(row, 0, 1); break;
            case Scope::Sampler:
              for (int i = 0; i < 8; ++i) visit(row, i, -1);
              break;
          }
        }
      }
    }
    for (bool grew = true; grew;) {
      grew = false;
      for (Following const& f : kFollowing) {
        if (out.count(f.to) != 0) continue;
        if (*f.from != '\0' && out.count(f.from) == 0) continue;
        out[f.to].push_back(f.how);
        grew = true;
      }
    }
    return out;
  }

  // The short list: handler -> reason.
  static std::map<std::string, std::string> unreachableList() {
    std::map<std::string, std::string> out;
    std::ifstream in(testpaths::dataDir() + "/../../docs/unreachable-handlers.md");
    std::string line;
    std::regex const entry(R"re(^\|\s*`(\w+)`\s*\|\s*(.*\S)\s*\|\s*$)re");
    while (std::getline(in, line)) {
      std::smatch m;
      if (std::regex_match(line, m, entry)) out[m[1]] = m[2];
    }
    return out;
  }

  Layout main;
  std::vector<Layout> switchedTo;
};

// Every handler the registry binds, and every one an area of actions builds (some only for
// its dialogs and menus).
std::set<std::string> everyHandler() {
  std::set<std::string> names;
  int count = 0;
  TQVActionHandlerEntry const* entries = getActionHandlerEntries(count);
  for (int i = 0; i < count; ++i) names.insert(entries[i].name);
  int tableCount = 0;
  TQVHandlerTable const* tables = getActionHandlerTables(tableCount);
  for (int t = 0; t < tableCount; ++t) {
    for (int i = 0; i < tables[t].count; ++i) names.insert(tables[t].entries[i].name);
  }
  return names;
}

bool isHandler(std::string const& name) { return everyHandler().count(name) != 0; }

TEST_F(DefaultSkinReachabilityTest, EveryHandlerIsReachedOrListedWithItsReason) {
  std::set<std::string> const handlers = everyHandler();
  int const count = static_cast<int>(handlers.size());
  std::map<std::string, std::vector<std::string>> const routes = reached();
  std::map<std::string, std::string> const listed = unreachableList();
  ASSERT_FALSE(listed.empty()) << "docs/unreachable-handlers.md is missing or lists nothing";
  int reachedCount = 0;
  std::vector<std::string> missing;
  for (std::string const& name : handlers) {
    bool const isReached = routes.count(name) != 0;
    reachedCount += isReached;
    if (isReached) {
      EXPECT_EQ(listed.count(name), 0u) << name << " is listed as unreachable but is reached at "
                                        << routes.at(name).front();
    } else if (listed.count(name) == 0) {
      missing.push_back(name);
    }
  }
  std::printf("%d of %d handlers are within reach; %zu listed as without effect here\n", reachedCount, count,
              listed.size());
  std::string report;
  for (std::string const& name : missing) report += " " + name;
  EXPECT_TRUE(missing.empty()) << missing.size() << " handlers nothing reaches:" << report;
  for (auto const& [name, reason] : listed) {
    EXPECT_TRUE(isHandler(name)) << name << " in the short list is no handler";
    EXPECT_GT(reason.size(), 10u) << name << " needs its reason";
  }
}

TEST_F(DefaultSkinReachabilityTest, TheFollowingRoutesNameRealHandlers) {
  for (Following const& f : kFollowing) {
    if (*f.from != '\0') {
      EXPECT_TRUE(isHandler(f.from)) << f.from;
    }
    EXPECT_TRUE(isHandler(f.to)) << f.to;
  }
}

}  // namespace
