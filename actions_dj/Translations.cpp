#include "actions_dj/Translations.h"

#include <libxml/tree.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "actions_dj/ActionVocabulary.h"
#include "common/QVCriticalSection.h"
#include "common/Utf8.h"
#include "common/XMLHelpers.h"

namespace {

// Names and values are held to what a 4096-byte buffer kept, cut on a character boundary.
constexpr size_t kMaxValueBytes = 4095;

struct Tables {
  QVCriticalSection lock;
  std::array<QVString, kTextIdCount> texts;
  std::array<QVString, kActionCount> labels;
  std::array<QVString, kActionCount> hints;
};

// Built on first use, so that a getter called during another file's static start-up finds
// the tables ready; never destroyed, so that a late reader at exit never finds them gone.
Tables& tables() {
  static Tables* t = new Tables;
  return *t;
}

enum class Kind { Text, Label, Hint };

struct Change {
  Kind kind;
  int index;
  QVString value;
};

template <size_t N>
QVString entry(std::array<QVString, N> const& table, int index) {
  if (index < 0 || index >= static_cast<int>(N)) return QVString();
  QVSharedLock guard(tables().lock);
  return table[index];
}

// "\n" written in a file (a backslash and an 'n') is a line break; a blank takes the
// backslash's place so that the text keeps its length.
QVString fileValue(char const* raw) {
  std::string_view text(raw);
  std::string value(text.substr(0, utf8::boundaryAtOrBefore(text, kMaxValueBytes)));
  for (size_t i = 0; i + 1 < value.size(); ++i) {
    if (value[i] == '\\' && value[i + 1] == 'n') {
      value[i] = ' ';
      value[i + 1] = '\n';
      ++i;
    }
  }
  return QVString::fromUtf8(value);
}

// The element's table and index, or false when the file's element is not one we use.
bool changeTarget(char const* element, char const* name, Kind& kind, int& index) {
  if (std::strcmp(element, "string") == 0) {
    kind = Kind::Text;
    index = GetTextIndex(name);
  } else if (std::strcmp(element, "label") == 0 || std::strcmp(element, "hint") == 0) {
    kind = element[0] == 'l' ? Kind::Label : Kind::Hint;
    index = GetActionIndex(name);
  } else {
    return false;
  }
  return index > 0;  // 0 is "_txt_none" or "action_none", -1 an unknown text id
}

std::vector<Change> readChanges(xmlNode* first) {
  std::vector<Change> changes;
  for (xmlNode* node = first; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    xmlChar* name = decodeStrNode1(node, "action");
    xmlChar* value = decodeStrNode1(node, "value");
    Kind kind;
    int index;
    if (name && value &&
        changeTarget(reinterpret_cast<char const*>(node->name), reinterpret_cast<char const*>(name), kind, index)) {
      QVString text = fileValue(reinterpret_cast<char const*>(value));
      // One settings caption serves both settings buttons.
      if (kind != Kind::Text && std::strcmp(reinterpret_cast<char const*>(name), "cfg") == 0) {
        changes.push_back({kind, GetActionIndex("cfg2"), text});
      }
      changes.push_back({kind, index, std::move(text)});
    }
    if (name) xmlFree(name);
    if (value) xmlFree(value);
  }
  return changes;
}

}  // namespace

QVString getTextName(int id) { return entry(tables().texts, id); }

QVString getLabelName(int action) { return entry(tables().labels, action); }

QVString getHintName(int action) { return entry(tables().hints, action); }

bool LoadLanguage(QVString const& path) {
  xmlDoc* doc = nullptr;
  xmlNode* first = nullptr;
  if (!openXMLFile(path.toStdString().c_str(), "languagestrings", &doc, &first, 1, 0)) return false;
  std::vector<Change> changes = readChanges(first);
  closeXMLFile(doc);

  Tables& t = tables();
  QVExclusiveLock guard(t.lock);
  for (Change& c : changes) {
    switch (c.kind) {
      case Kind::Text: t.texts[c.index] = std::move(c.value); break;
      case Kind::Label: t.labels[c.index] = std::move(c.value); break;
      case Kind::Hint: t.hints[c.index] = std::move(c.value); break;
    }
  }
  return true;
}
