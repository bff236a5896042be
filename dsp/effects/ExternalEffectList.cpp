/*
 * Keeps one process-wide table of effect entries and moves it to and from an XML file. Loading
 * passes each matching element to AddPlugin, which enforces the limit; saving builds the whole
 * text in memory before a single write. Both work on the same table, so what is loaded is written
 * back along with anything added since.
 */
#include "dsp/effects/ExternalEffectList.h"

#include <cstring>
#include <string>

#include "common/AtomicFile.h"
#include "common/NumberText.h"
#include "common/QVLogging.h"
#include "common/XMLHelpers.h"

QVExternalEffectList& externalEffectList() {
  static QVExternalEffectList list;
  return list;
}

bool AddPlugin(int type, int subType, int componentId, QVString const& filename, QVString const& name) {
  QVExternalEffectList& list = externalEffectList();
  // Only the limit is checked: an entry equal to an earlier one is added again, so loading the
  // same file twice doubles its entries.
  if (list.count >= kMaxExternalEffects) return false;
  TExternalEffect& entry = list.entries[list.count];
  entry.type = type;
  entry.subType = subType;
  entry.componentId = componentId;
  entry.filename = filename;
  entry.name = name;
  ++list.count;
  return true;
}

bool LoadPluginsList(QVString const& path) {
  std::string const file = path.toStdString();
  xmlDoc* doc = nullptr;
  xmlNode* node = nullptr;
  if (!openXMLFile(file.c_str(), "exteffects", &doc, &node, 1, 0)) return false;
  bool ok = true;
  for (; node != nullptr; node = node->next) {
    // Siblings also include text nodes, such as the line breaks between entries, and comments;
    // these are skipped without failing the load.
    if (node->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<char const*>(node->name), "exteffect") != 0)
      continue;
    if (!AddPlugin(decodeIntNode(node, "type"), decodeIntNode(node, "subType"), decodeIntNode(node, "componentId"),
                   decodeStrNode2(node, "filename"), decodeStrNode2(node, "name"))) {
      QVLOG("error: the external effect list '%s' holds more than %d entries", file.c_str(), kMaxExternalEffects);
      ok = false;
      // Leaves the loop rather than the function, so the document is still closed below.
      break;
    }
  }
  closeXMLFile(doc);
  return ok;
}

bool SavePluginsList(QVString const& path) {
  std::string out;
  // The byte-order mark's last hex escape ends at '<'; a hex digit right after it would be read as
  // part of the escape.
  out += "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";
  out += "<!-- Velmorant external effects: rewritten whenever Velmorant exits. -->\n";
  out += "<exteffects version=\"100\">\n";
  for (int i = 0; i < externalEffectList().count; ++i) {
    TExternalEffect const& e = externalEffectList().entries[i];
    // Both strings are escaped because a quote or ampersand in a name or path would otherwise
    // break the attribute.
    out += "<exteffect type=\"" + numtext::fromInt(e.type) + "\" subType=\"" + numtext::fromInt(e.subType) +
           "\" componentId=\"" + numtext::fromInt(e.componentId) + "\" name=\"" +
           EscapeStrForXML(e.name.toStdString()) + "\" filename=\"" + EscapeStrForXML(e.filename.toStdString()) +
           "\" />\n";
  }
  out += "</exteffects>\n";
  return writeFileAtomically(path.toStdString(), out);
}
