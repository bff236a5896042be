// Loading a skin's layout: the node table, the placement of table and custom nodes from the
// layout file, the skin script collected on the way, and the picture.
#include <libxml/xmlerror.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "actions_dj/ActionVocabulary.h"
#include "common/FileUtils.h"
#include "common/NumberText.h"
#include "common/QVLogging.h"
#include "common/QVParameterList.h"
#include "common/XMLHelpers.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeHint.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVSkinScriptText.h"

namespace {

// Must equal the numbers of the factory's switch, since the same tag goes to createNodeType.
constexpr int kLayoutTagButton = 1;
constexpr int kLayoutTagImage = 4;
constexpr int kLayoutTagGrid = 24;
constexpr int kLayoutTagGroup = 25;
// Inclusive upper end of the table actions, which start at 1. The table loop and placeElement
// share it, so both agree on which actions own a slot.
constexpr int kLastTableAction = kActionCount - 2;
// An element limited to an aspect ratio is placed when the display is this close to it.
constexpr float kAspectRatioTolerance = 0.05f;
constexpr float kDefaultHintFontSize = 10.0f;

// Checks the type first because the text between elements also appears as nodes. The comparison is
// case sensitive.
bool isElementNamed(xmlNode const* node, char const* name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<char const*>(node->name), name) == 0;
}

// The whole attribute text, uncut: scripts are taken byte for byte.
std::string rawAttribute(xmlNode* node, char const* name) {
  // A missing attribute and an empty one both give an empty string, which the callers treat as no
  // script.
  for (xmlAttr const* attr = node->properties; attr != nullptr; attr = attr->next) {
    if (std::strcmp(reinterpret_cast<char const*>(attr->name), name) == 0) return xmlAttributeText(attr);
  }
  return std::string();
}

// The parser's own account of why the last document did not parse, with its line.
std::string parserDiagnosis() {
  xmlError const* error = xmlGetLastError();
  if (error == nullptr || error->message == nullptr) return std::string();
  // Copied so the trailing newline that libxml2 puts on its messages can be cut off.
  std::string message = error->message;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return " (line " + std::to_string(error->line) + ": " + message + ")";
}

// The dot counts as an extension just when it follows the last slash. "skins/a.b/main.png" and
// "skins/a.b/main" both become "skins/a.b/main-x2.png"; the result ends in .png whatever the
// original extension was.
std::string highResolutionPath(std::string const& imagePath) {
  size_t const slash = imagePath.rfind('/');
  size_t const dot = imagePath.rfind('.');
  bool const hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? imagePath.substr(0, dot) : imagePath) + "-x2.png";
}

// The function name built here must match the one appendControlScript writes, which is the
// control's name plus the head in kControlScripts. A control "_pad" calls "_pad_onmousedown".
void onScriptMouseDown(int, int, int, QVDrawNode* node) {
  if (node != nullptr && node->manager != nullptr)
    node->manager->callSkinScript(node->name.toStdString() + "_onmousedown", -1, -1, -1);
}

void onScriptMouseUp(int, int, int, QVDrawNode* node) {
  if (node != nullptr && node->manager != nullptr)
    node->manager->callSkinScript(node->name.toStdString() + "_onmouseup", -1, -1, -1);
}

// Unlike the two mouse handlers, this one passes real values: the deck first, then the cell value.
void onScriptCellClick(int value, int, int deck, QVDrawNode* node) {
  if (node != nullptr && node->manager != nullptr)
    node->manager->callSkinScript(node->name.toStdString() + "_oncellclick", deck, value, -1);
}

// Pairs the XML attribute that holds a script body with the function head to write before it. Root
// heads are complete; control heads are suffixes that follow the control's name.
struct ScriptEvent {
  char const* attribute;
  char const* head;
};

constexpr ScriptEvent kRootScripts[] = {
    {"onnotificationreceived", "notificationReceived(uniqueId,name,deck,param1,param2,param3)"},
    {"oninit", "skinInit(uniqueId)"},
    {"ondeinit", "skinDeinit(uniqueId)"},
    {"ontimertick", "timerTick(uniqueId)"},
};

constexpr ScriptEvent kControlScripts[] = {
    {"onmousedown", "_onmousedown(xx,yy,button,value)"},
    {"onmouseup", "_onmouseup(xx,yy,button,value)"},
    {"oncellclick", "_oncellclick(xx,yy,button,value)"},
};

}  // namespace

// State of one load. The destructor closes the document on every way out of loadSkin, refusals
// included. root points into doc, so neither it nor an element may be kept after the pass.
struct QVNodeManager::LayoutPass {
  std::string layoutPath;
  xmlDoc* doc = nullptr;
  xmlNode* root = nullptr;
  QVSkinScriptText script;
  ~LayoutPass() { closeXMLFile(doc); }
};

// --- The node table ---

void QVNodeManager::initializeAllNodes() {
  // The table is built once and its nodes outlive skins, so a second call does nothing.
  if (!table_.empty()) return;
  table_.assign(kNodeSlotCount, nullptr);
  // The root is an image node. When a replacement factory makes none, a plain node stands in,
  // because the loader uses rootNode_ without a null check.
  rootNode_ = createNodeType(kLayoutTagImage, -1, -1, false);
  if (rootNode_ == nullptr) rootNode_ = new QVDrawNode(this, nullptr, scale_, -1, -1, -1);
  rootNode_->setDoubleClickAllowed(true);
  rootNode_->setHandler(QVImageSlots::kDoubleClick, &QVNodeManager::onDoubleClickRootNode);
  // Outside the tree: drawn last, over every control.
  if (hintNode_ == nullptr) hintNode_ = new QVNodeHint(this, scale_);
  int made = 0;
  for (int action = 1; action <= kLastTableAction; ++action) {
    int const tag = GetActionType(action);
    // A global action has one node, in the slot of its own number. Other actions have two, one for
    // each deck.
    if (GetActionGlobal(action)) {
      table_[action] = createNodeType(tag, action, -1, false);
      if (table_[action] != nullptr) ++made;
      else QVLOG("global control NOT created - id %d '%s'", action, GetActionName(action));
      continue;
    }
    for (int deck = 0; deck <= 1; ++deck) {
      // With deck -1 the formula gives the action itself, which is the global slot. Action 5 on
      // deck 0 is at 5 + stride and on deck 1 at 5 + 2 * stride. placeElement uses the same
      // formula.
      int const slot = action + kNodeSlotStride * (deck + 1);
      table_[slot] = createNodeType(tag, action, deck, false);
      if (table_[slot] != nullptr) ++made;
      else QVLOG("deck control NOT created - id %d '%s' (idx %d)", action, GetActionName(action), slot);
    }
  }
  QVLOG("%d/%d nodes were created", made, kNodeSlotCount);
}

// Null for a slot out of range, for one whose tag made no node, and before the table is built.
QVDrawNode* QVNodeManager::tableNode(int slot) const {
  return slot >= 0 && slot < static_cast<int>(table_.size()) ? table_[slot] : nullptr;
}

// A negative id searches by name, any other by id alone. The first match wins when names repeat.
// The caller must hold extraNodesLock_.
QVDrawNode* QVNodeManager::findExtraNode(QVString const& name, int id) const {
  for (QVDrawNode* node : extraNodes_) {
    if (id < 0 ? node->name.cmp(name) == 0 : node->id == id) return node;
  }
  return nullptr;
}

// The lock ends with the call and the returned node is not counted as in use. Code that must keep
// the node from being deleted while it works goes through withExtraNode.
QVDrawNode* QVNodeManager::getExtraNode(QVString const& name, int id) const {
  std::lock_guard<std::mutex> hold(extraNodesLock_);
  return findExtraNode(name, id);
}

bool QVNodeManager::withExtraNode(QVString const& name, int id, std::function<void(QVDrawNode&)> const& use) {
  QVDrawNode* node = nullptr;
  {
    std::lock_guard<std::mutex> hold(extraNodesLock_);
    node = findExtraNode(name, id);
    if (node == nullptr) return false;
    // Counted under the same lock as the lookup, so destroyAllExtraNodes cannot slip in between
    // and delete the node.
    ++extraNodeUsers_;
  }
  // Not under the lock: `use` may run a handler that looks nodes up or loads a skin.
  struct Release {
    // The destructor lowers the count even when `use` throws; otherwise retired nodes would never
    // be deleted.
    QVNodeManager& manager;
    ~Release() {
      std::lock_guard<std::mutex> hold(manager.extraNodesLock_);
      // Reaching zero deletes nothing here. Retired nodes wait for the next destroyAllExtraNodes
      // that finds no user.
      --manager.extraNodeUsers_;
    }
  } release{*this};
  use(*node);
  return true;
}

void QVNodeManager::destroyAllExtraNodes() {
  std::vector<QVDrawNode*> doomed;
  {
    std::lock_guard<std::mutex> hold(extraNodesLock_);
    // Out of the tree at once, kept or not: a table node that held one as its child is placed
    // again by the next skin and must not draw it.
    for (QVDrawNode* node : extraNodes_) node->reparent(nullptr);
    // Nodes kept by earlier calls are still in this list, so one call can delete those of several
    // skins.
    retiredExtraNodes_.insert(retiredExtraNodes_.end(), extraNodes_.begin(), extraNodes_.end());
    extraNodes_.clear();
    // A call running may hold any retired node; one starting now finds only the new skin's.
    if (extraNodeUsers_ == 0) doomed = std::exchange(retiredExtraNodes_, {});
  }
  // Deleted after the lock is released, so a destructor does not run under extraNodesLock_.
  for (QVDrawNode* node : doomed) delete node;
  // Numbering restarts, so the first custom node of the next skin gets id 0.
  lastCustomId_ = -1;
}

void QVNodeManager::setNewWindowSize(int w, int h) {
  // A minimised or not yet sized window reports 0: the last ratios stay.
  if (w <= 0 || h <= 0) return;
  // Skin pixels per window pixel: a skin 800 wide in a window 1600 wide gives 0.5. The casts
  // prevent integer division, which would give 0.
  ratioX_ = static_cast<float>(screenWidth_) / static_cast<float>(w);
  ratioY_ = static_cast<float>(screenHeight_) / static_cast<float>(h);
  QVLOG("new w=%d, h=%d, currentRatioWidth=%f, currentRatioWidth=%f", w, h, ratioX_, ratioY_);
}

// Custom nodes are not visited. They take scale_ at construction, and loadSkin retires the old
// ones before it calls this.
void QVNodeManager::setScale(float newScale) {
  scale_ = newScale;
  if (rootNode_ != nullptr) rootNode_->setScale(newScale, false);
  for (QVDrawNode* node : table_) {
    if (node != nullptr) node->setScale(newScale, false);
  }
  if (hintNode_ != nullptr) hintNode_->setScale(newScale, false);
}

// Without a hook the call does nothing, so control handlers may fire before a script host is
// attached.
void QVNodeManager::callSkinScript(std::string const& function, int a, int b, int c) {
  if (scriptHooks_.callSkinCallbackFunction) scriptHooks_.callSkinCallbackFunction(function, a, b, c);
}

// Returns a copy made under the shared lock, because loadSkin rewrites the text under the
// exclusive one.
std::string QVNodeManager::lastSkinError() const {
  QVSharedLock hold(lock_);
  return lastSkinError_;
}

// --- Loading ---

void QVNodeManager::failLoad(std::string message) {
  // Logged first, since the move below takes the text away. The loader already holds lock_ here.
  QVLOG("%s", message.c_str());
  lastSkinError_ = std::move(message);
}

// Both checks that can fail come first. After them the order matters: the root attributes give the
// size that the mask and the windows use, and the old nodes go before the scale changes and new
// ones are made.
bool QVNodeManager::loadSkin(QVString const& layoutPath, QVString const& imagePath, int skinWidth, int skinHeight) {
  LayoutPass pass;
  pass.layoutPath = layoutPath.toStdString();
  {
    QVExclusiveLock hold(lock_);
    lastSkinError_.clear();
    // The layout is checked before the picture replaces the running one: a refused skin
    // changes nothing.
    bool highResolution = false;
    // The layout is tested first, and a refusal there leaves the picture untouched. Either refusal
    // returns false with the reason in lastSkinError_.
    if (!openLayout(pass.layoutPath, pass) || !loadPicture(imagePath.toStdString(), highResolution)) return false;
    readRootAttributes(pass, skinWidth, skinHeight);
    clearPlacement();
    // Set before placing, because custom nodes read scale_ as they are made.
    setScale(highResolution ? 2.0f : 1.0f);
    setSkinSize(static_cast<float>(screenWidth_), static_cast<float>(screenHeight_));
    useSkinImageAsMask();
    if (hintNode_ != nullptr) hintNode_->setHintFontSize(hintFontSize_);
    ratioX_ = ratioY_ = 1.0f;
    placeWindows(pass);
    skinLoaded_ = true;
    // Raised after the new tree is placed, with release order: a reader that loads the new count
    // with acquire order also sees the writes made before it.
    skinLoads_.fetch_add(1, std::memory_order_release);
    // Hover, capture, focus and drags of the old placement are forgotten; input goes to the
    // new tree.
    skinReloaded();
    setInputRoot(rootNode_);
  }
  // The hooks run the script host, which may call back into the manager: never under the lock.
  if (scriptHooks_.afterLayoutPlaced) scriptHooks_.afterLayoutPlaced();
  // The script text is handed over before the init call, so the host has the skin's functions by
  // then.
  if (scriptHooks_.initSkinScript) scriptHooks_.initSkinScript(pass.script.text());
  if (scriptHooks_.callSkinInitFunction) scriptHooks_.callSkinInitFunction();
  return true;
}

bool QVNodeManager::openLayout(std::string const& path, LayoutPass& pass) {
  QVLOG("loading skin '%s'", path.c_str());
  // Clears the parser's last error, so parserDiagnosis cannot report one left by an earlier
  // document.
  xmlResetLastError();
  pass.doc = readXmlDocument(path.c_str());
  if (pass.doc == nullptr) {
    failLoad("XML not parsed successfully '" + path + "'" + parserDiagnosis());
    return false;
  }
  pass.root = xmlDocGetRootElement(pass.doc);
  if (pass.root == nullptr) {
    failLoad("XML is empty '" + path + "'");
    return false;
  }
  if (!isElementNamed(pass.root, "skin")) {
    failLoad("XML root node is NOT 'skin' in '" + path + "'");
    return false;
  }
  return true;
}

// highResolution also decides the scale set in loadSkin. If the doubled picture exists but does
// not load, the load fails; the ordinary picture is not tried.
bool QVNodeManager::loadPicture(std::string const& imagePath, bool& highResolution) {
  std::string const doubled = highResolutionPath(imagePath);
  highResolution = retinaAvailable_ && FileExists(doubled.c_str());
  if (highResolution) QVLOG("using RETINA version of the skin");
  std::string const chosen = highResolution ? doubled : imagePath;
  if (skinImage_.load(chosen)) return true;
  failLoad("error: can not load png file '" + chosen + "'");
  return false;
}

void QVNodeManager::readRootAttributes(LayoutPass& pass, int skinWidth, int skinHeight) {
  xmlNode* root = pass.root;
  dontUsePercentOnPitch_ = decodeBooleanNode(root, "dontusepercentonpitch");
  highlightAllControls_ = decodeBooleanNode(root, "highlightallcontrols");
  screenWidth_ = decodeIntNode(root, "screenwidth");
  // A missing or tiny size falls back to 800 by 600, so the divisions below never have a zero
  // divisor.
  if (screenWidth_ < 10) screenWidth_ = 800;
  screenHeight_ = decodeIntNode(root, "screenheight");
  if (screenHeight_ <= 9) screenHeight_ = 600;
  bool hintFound = false;
  float const hint = decodeFloatNode(root, "hintfontsize", &hintFound);
  // A skin size of 0 (unknown) keeps the layout's own size: no rescale, no division by zero.
  bool const sized = skinWidth > 0 && skinHeight > 0;
  // The width alone decides whether to resize; a skin that differs just in height keeps the
  // layout's own numbers.
  resizing_ = sized && skinWidth != screenWidth_;
  // Computed before screenWidth_ is overwritten. A layout 800 wide shown at 1200 gives 1.5, and
  // this one ratio serves both axes.
  resizeRatio_ = resizing_ ? static_cast<double>(skinWidth) / screenWidth_ : 1.0;
  if (resizing_) {
    screenWidth_ = skinWidth;
    screenHeight_ = skinHeight;
  }
  displayAspectRatio_ = sized ? static_cast<float>(skinWidth) / static_cast<float>(skinHeight)
                              : static_cast<float>(screenWidth_) / static_cast<float>(screenHeight_);
  // A missing size or one below 1 becomes 10. A hint of 12 at a ratio of 1.5 becomes 18.
  hintFontSize_ = static_cast<float>((hintFound && hint >= 1.0f ? hint : kDefaultHintFontSize) * resizeRatio_);

  std::string const code = rawAttribute(root, "jscode");
  // The skin's free code goes in ahead of the event functions; those of the controls follow during
  // placement.
  if (!code.empty()) pass.script.appendCode(code);
  for (ScriptEvent const& event : kRootScripts) {
    std::string const body = rawAttribute(root, event.attribute);
    if (!body.empty()) pass.script.appendFunction(event.head, body);
  }
}

// Custom nodes are given up, while table nodes are just detached and hidden. An action the new
// layout does not mention therefore stays out of the tree.
void QVNodeManager::clearPlacement() {
  rootNode_->removeAllChildren(true);
  destroyAllExtraNodes();
  setLearnTarget(nullptr);
  for (QVDrawNode* node : table_) {
    if (node == nullptr) continue;
    node->reparent(nullptr);
    node->show(0, false);
  }
}

// The root covers the whole skin. Every window element places its content straight into it, so
// windows add no level to the tree.
void QVNodeManager::placeWindows(LayoutPass& pass) {
  rootNode_->posX = rootNode_->posY = 0;
  rootNode_->width = static_cast<float>(screenWidth_);
  rootNode_->height = static_cast<float>(screenHeight_);
  rootNode_->show(1, false);
  for (xmlNode* window = pass.root->children; window != nullptr; window = window->next) {
    if (!isElementNamed(window, "window")) continue;
    placeElements(window->children, rootNode_, pass);
  }
}

void QVNodeManager::placeElements(xmlNode* first, QVDrawNode* container, LayoutPass& pass) {
  for (xmlNode* element = first; element != nullptr; element = element->next) {
    if (element->type == XML_ELEMENT_NODE) placeElement(element, container, pass);
  }
  // Sorted once the container is full, because the hit test relies on the order of the children.
  container->sortByZOrder();
}

void QVNodeManager::readElementAttributes(xmlNode* element, CQVParameterList& attributes) const {
  for (xmlAttr const* attr = element->properties; attr != nullptr; attr = attr->next) {
    char const* name = reinterpret_cast<char const*>(attr->name);
    std::string value = xmlAttributeText(attr);
    // Scaled while still text, so refreshCoordinates needs no knowledge of resizing: a value of
    // 100 at a ratio of 1.5 is read as 150. Attributes not meant for resizing pass through
    // unchanged.
    if (resizing_ && isActionOkForResize(name))
      value = numtext::fromDouble(numtext::leadingDouble(value.c_str()) * resizeRatio_, 2);
    attributes.Add(name, value.c_str());
  }
}

// os is a set of bits: 3 contains bit 2 and passes, 1 and 4 do not. Missing, zero or negative
// means no limit. An aspect ratio of 1.78 passes on a 1280 by 720 display (1.778) but not on one
// of 1.6.
bool QVNodeManager::passesFilters(CQVParameterList& attributes) const {
  int const os = attributes.GetInt("os", -1);
  constexpr int kThisPlatform = 2;
  if (os >= 1 && (os & kThisPlatform) == 0) return false;
  float const aspect = attributes.GetFloat("aspectratio", 0.0f);
  return !(aspect > 0.0f && std::fabs(displayAspectRatio_ - aspect) >= kAspectRatioTolerance);
}

// A known action moves its existing table node into place; a name starting with an underscore
// makes a new custom node. Anything else is passed over without a log line, and so are its
// children.
void QVNodeManager::placeElement(xmlNode* element, QVDrawNode* container, LayoutPass& pass) {
  CQVParameterList attributes;
  readElementAttributes(element, attributes);
  if (!passesFilters(attributes)) return;
  std::string const actionName = attributes.GetStr("action", QVString()).toStdString();
  int const action = GetActionIndex(actionName.c_str());
  int const tag = GetActionTypeTagIndex(reinterpret_cast<char const*>(element->name));
  if (action >= 1 && action <= kLastTableAction) {
    int const deck = attributes.GetInt("deck", -1);
    // Checked before the slot is computed, because another deck would index beyond the action's
    // own three slots.
    if (deck < -1 || deck > 1) {
      QVLOG("skin element '%s' of '%s' skipped: deck %d is not -1, 0 or 1", actionName.c_str(),
            pass.layoutPath.c_str(), deck);
      return;
    }
    QVDrawNode* node = table_[action + kNodeSlotStride * (deck + 1)];
    // Also the case of a per-deck action without a deck: its slot at deck -1 was never filled.
    if (node == nullptr) return;
    node->reparent(container);
    node->refreshCoordinates(&attributes);
    // Nested elements are read just for groups, and their container is this node instead of the
    // parent.
    if (tag == kLayoutTagGroup) {
      QVLOG("* RECURSIVE for STANDARD group '%s'", actionName.c_str());
      placeElements(element->children, node, pass);
    }
    return;
  }
  if (!actionName.empty() && actionName[0] == '_' && tag != 0)
    placeCustomNode(element, tag, actionName, container, attributes, pass);
}

void QVNodeManager::placeCustomNode(xmlNode* element, int tag, std::string const& name, QVDrawNode* container,
                                    CQVParameterList& attributes, LayoutPass& pass) {
  // The id is tried first and counted just when a node results, so tags without a class leave no
  // gaps. Custom nodes belong to no deck.
  QVDrawNode* node = createNodeType(tag, lastCustomId_ + 1, -1, true);
  if (node == nullptr) return;
  ++lastCustomId_;
  node->reparent(container);
  node->refreshCoordinates(&attributes);
  // Named before it joins the list, so a lookup from another thread cannot find it without its
  // name.
  node->name = QVString::fromUtf8(name);
  {
    std::lock_guard<std::mutex> hold(extraNodesLock_);
    extraNodes_.push_back(node);
  }
  // Comes before the recursion, so a group's functions stand in the script ahead of those of its
  // children.
  appendControlScript(node, tag, name, element, pass.script);
  if (tag == kLayoutTagGroup) {
    QVLOG("* RECURSIVE for CUSTOM group '%s'", name.c_str());
    placeElements(element->children, node, pass);
  } else {
    QVLOG("* created new CUSTOM control '%s'", name.c_str());
  }
}

void QVNodeManager::appendControlScript(QVDrawNode* node, int tag, std::string const& name, xmlNode* element,
                                        QVSkinScriptText& script) {
  for (ScriptEvent const& event : kControlScripts) {
    // The raw text is taken from the element because script bodies must not go through the scaling
    // of the attribute list.
    std::string const body = rawAttribute(element, event.attribute);
    if (body.empty()) continue;
    // The name becomes part of a function name: one that is not an identifier would break
    // the whole skin script, so only this control loses its script.
    if (!QVSkinScriptText::isIdentifier(name)) {
      QVLOG("custom control '%s': not a script identifier, its '%s' script is skipped", name.c_str(),
            event.attribute);
      continue;
    }
    // For "_pad" and onmousedown this writes the function "_pad_onmousedown(xx,yy,button,value)".
    script.appendFunction(name + event.head, body);
    // Set just for a control that has a script, so callbackId also tells which controls do.
    node->callbackId = node->id;
    // The function text is added for any tag, but handlers are attached just to grids and buttons.
    // Setting the same handlers again on a second attribute changes nothing.
    if (tag == kLayoutTagGrid) node->setHandler(1, onScriptCellClick);
    if (tag == kLayoutTagButton) {
      node->setHandler(QVButtonSlots::kLeftDown, onScriptMouseDown);
      node->setHandler(QVButtonSlots::kLeftUp, onScriptMouseUp);
    }
  }
}
