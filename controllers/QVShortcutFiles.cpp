/*
 * Reads and writes the keyboard and MIDI shortcuts as XML. loadFile and saveFile hold what both
 * kinds share, the walk over elements or over actions and decks, and take the row reader or writer
 * as an argument. Loading puts each accepted row in two places that must agree, the control and
 * shortcutTables(); saving reads the controls alone. A file that could not be opened as XML is
 * remembered by the loader, and saveFile asks that record before it writes.
 */
#include "controllers/QVShortcutFiles.h"

#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>

#include "actions_dj/ActionVocabulary.h"
#include "common/AppFolders.h"
#include "common/QVLogging.h"
#include "common/UnreadableFile.h"
#include "common/XMLHelpers.h"
#include "controllers/QVShortcutTables.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeManager.h"

namespace {

// Action 0 is refused too, so loading and saving cover the same range, 1 to kActionCount - 2.
constexpr int kLastAction = kActionCount - 2;

// Loading and saving keys share this record; MIDI has its own, so a bad file of one kind does not
// affect saving the other.
QVUnreadableFile& unreadableKeyFile() {
  static QVUnreadableFile file("keyboard shortcuts");
  return file;
}

QVUnreadableFile& unreadableMidiFile() {
  static QVUnreadableFile file("MIDI shortcuts");
  return file;
}

bool isElement(xmlNode const* node, char const* name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<char const*>(node->name), name) == 0;
}

// One element per control, whatever the file; calls `readRows(control, action, deck,
// element)` for each element naming a known action and a deck of -1..1.
template <typename ReadRows>
int loadFile(char const* path, char const* elementName, char const* errorLine, QVUnreadableFile& unreadable,
             ReadRows readRows) {
  // A missing file is no error: nothing is logged or marked as unreadable.
  if (path == nullptr || ::access(path, F_OK) != 0) return 0;
  xmlDoc* doc = nullptr;
  xmlNode* first = nullptr;
  if (!openXMLFile(path, "settings", &doc, &first, 1, 0)) {
    QVLOG("%s ('%s')", errorLine, path);
    unreadable.markUnreadable(path);
    return 0;
  }
  QVNodeManager* manager = shortcutNodeManager();
  for (xmlNode* element = first; element != nullptr; element = element->next) {
    if (!isElement(element, elementName)) continue;
    bool hasDeck = false;
    int const deck = decodeIntNode(element, "deck", &hasDeck);
    // Only an absent deck stands for -1: a written deck of 1 is taken as 1, while a written 2 or
    // -1 skips the element.
    if (hasDeck && (deck < 0 || deck > 1)) continue;
    QVString const name = decodeStrNode2(element, "action");
    int const action = GetActionIndex(name.toStdString().c_str());
    if (action <= 0 || action > kLastAction) continue;
    int const controlDeck = hasDeck ? deck : -1;
    // The control may be null here; the row readers check it. The element belongs to the document,
    // so this must come before closeXMLFile.
    readRows(shortcutControl(manager, action, controlDeck), action, controlDeck, element);
  }
  closeXMLFile(doc);
  return 0;
}

void readKeyRows(QVDrawNode* control, int action, int deck, xmlNode* element) {
  int slot = 0;
  for (xmlNode* row = element->children; row != nullptr; row = row->next) {
    if (!isElement(row, "key")) continue;
    int const code = decodeIntNode(row, "code");
    int const mask = decodeIntNode(row, "shift");
    // A row out of range takes no slot: if the second of three rows is refused, the third goes
    // into slot 1.
    if (!isShortcutKeyInRange(code, mask)) continue;
    if (control != nullptr) {
      control->setKBShortcut(slot, code, mask);
      shortcutTables().keys[code][mask] = TQVKeyMapping{action, deck};
    }
    ++slot;
  }
}

void readMidiRows(QVDrawNode* control, int action, int deck, xmlNode* element) {
  for (xmlNode* row = element->children; row != nullptr; row = row->next) {
    if (!isElement(row, "midi")) continue;
    int const channel = decodeIntNode(row, "channel");
    int const number = decodeIntNode(row, "keyorcc");
    bool const isKey = decodeBooleanNode(row, "iskey");
    bool const toggle = decodeBooleanNode(row, "togglemode");
    // Number and channel index the tables below, so they are checked first.
    if (control == nullptr || !isShortcutMidiInRange(number, channel)) continue;
    control->setMIDIShortcut(channel, isKey, number, toggle);
    QVShortcutTables& tables = shortcutTables();
    TQVMidiMapping& entry = isKey ? tables.midiNotes[number][channel] : tables.midiControllers[number][channel];
    entry = TQVMidiMapping{action, deck, static_cast<unsigned char>(toggle ? 1 : 0), 0};
  }
}

void openElement(std::ostream& out, char const* element, int action, QVDrawNode const* control, int count) {
  out << '<' << element << " action=\"" << EscapeStrForXML(GetActionName(action)) << '"';
  if (control->deck >= 0) out << " deck=\"" << control->deck << '"';
  // The count is the control's slot total, not the number of rows that follow; loadFile and the
  // row readers do not read it.
  out << " keys=\"" << count << "\">\n";
}

// Rows of one control; false when it has none to write.
bool writeKeyControl(std::ostream& out, int action, QVDrawNode* control) {
  bool opened = false;
  for (int slot = 0; slot < control->getTotalShortcutsKB(); ++slot) {
    int code = -1, mask = 0;
    control->getKBShortcut(slot, code, mask);
    // Empty slots leave no trace in the file: keys in slots 0 and 2 come back in slots 0 and 1.
    if (code < 0) continue;
    if (!opened) openElement(out, "shortcut_kb", action, control, control->getTotalShortcutsKB());
    opened = true;
    out << "\t<key code=\"" << code << "\" shift=\"" << mask << "\" ch=\"0\" />\n";
  }
  if (opened) out << "</shortcut_kb>\n";
  return opened;
}

bool writeMidiControl(std::ostream& out, int action, QVDrawNode* control) {
  int channel = 0, number = -1;
  bool isKey = false, toggle = false;
  control->getMIDIShortcut(channel, isKey, number, toggle);
  if (number < 0) return false;
  int const count = control->getTotalShortcutsMIDI();
  openElement(out, "shortcut_midi", action, control, count);
  // getMIDIShortcut gives one mapping for the control, so with a count of 2 the same row is
  // written twice; reading them back sets the same entry twice.
  for (int i = 0; i < count; ++i) {
    out << "\t<midi channel=\"" << channel << "\" iskey=\"" << (isKey ? 1 : 0) << "\" keyorcc=\"" << number
        << "\" togglemode=\"" << (toggle ? 1 : 0) << "\" />\n";
  }
  out << "</shortcut_midi>\n";
  return true;
}

using WriteControl = bool (*)(std::ostream&, int, QVDrawNode*);
using SlotCount = int (QVDrawNode::*)() const;

void saveFile(char const* path, QVUnreadableFile& unreadable, SlotCount slotCount, WriteControl writeControl) {
  if (path == nullptr) return;
  // Asked before the writer is made, so a refusal ends the save with no output started.
  if (!unreadable.keepBeforeSaving(path)) return;
  QVNodeManager* manager = shortcutNodeManager();
  QVXmlFileWriter writer(path);
  std::ostream& out = writer.out();
  out << "<settings version=\"2\">\n";
  for (int action = 1; manager != nullptr && action <= kLastAction; ++action) {
    bool const global = GetActionGlobal(action) != 0;
    // A global action gets one pass with deck -1, the others two passes, decks 0 and 1.
    for (int deck = global ? -1 : 0; deck <= (global ? -1 : 1); ++deck) {
      QVDrawNode* control = shortcutControl(manager, action, deck);
      if (control == nullptr || !control->getCanUseLearn() || (control->*slotCount)() < 1) continue;
      writeControl(out, action, control);
    }
  }
  out << "</settings>\n";
  if (!writer.commit()) QVLOG("error: the shortcuts could not be saved to '%s'; the old file is kept", path);
}

}  // namespace

int FLoadShortcuts_KB(char const* path) {
  return loadFile(path, "shortcut_kb", "error: FLoadShortcuts_KB: XML not ok", unreadableKeyFile(), readKeyRows);
}

int FLoadShortcuts_MIDI(char const* path) {
  return loadFile(path, "shortcut_midi", "error: FLoadShortcuts_MIDI: XML not ok", unreadableMidiFile(),
                  readMidiRows);
}

std::string defaultShortcutsPath_KB() { return (getResourcesDir("shortcuts") + "shortcuts_kb.xml").toStdString(); }

int FLoadShortcuts_KB_OrDefaults(char const* userPath) {
  // Existence alone decides: a user file that cannot be opened as XML is logged and marked by
  // loadFile, and the defaults are not loaded in its place.
  if (userPath != nullptr && ::access(userPath, F_OK) == 0) return FLoadShortcuts_KB(userPath);
  return FLoadShortcuts_KB(defaultShortcutsPath_KB().c_str());
}

void FSaveShortcuts_KB(char const* path) {
  saveFile(path, unreadableKeyFile(), &QVDrawNode::getTotalShortcutsKB, writeKeyControl);
}

void FSaveShortcuts_MIDI(char const* path) {
  saveFile(path, unreadableMidiFile(), &QVDrawNode::getTotalShortcutsMIDI, writeMidiControl);
}
