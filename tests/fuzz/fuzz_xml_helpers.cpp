// The shared XML reading helpers on any document: the tree and streaming attribute readers,
// the value codecs on every attribute value, and the escaping every writer relies on.
#include <libxml/parser.h>

#include <cmath>
#include <cstring>
#include <string>

#include "common/XMLHelpers.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Escaped text must read back as an attribute value that escapes to the same text again:
// otherwise a file the system writes would not read back as written.
void checkEscaping(std::string const& raw) {
  std::string escaped = EscapeStrForXML(raw);
  std::string doc = "<a v=\"" + escaped + "\"/>";
  xmlDoc* parsed = xmlReadMemory(doc.data(), int(doc.size()), "escaped.xml", "UTF-8", kParseOptions);
  FUZZ_CHECK(parsed != nullptr, doc);
  xmlChar* value = xmlGetProp(xmlDocGetRootElement(parsed), reinterpret_cast<xmlChar const*>("v"));
  FUZZ_CHECK(value != nullptr, doc);
  std::string back(reinterpret_cast<char const*>(value));
  xmlFree(value);
  xmlFreeDoc(parsed);
  FUZZ_CHECK(EscapeStrForXML(back) == escaped, escaped);
}

void checkValueCodecs(char const* text) {
  (void)decodeBooleanStr(text);
  (void)decodeIntStr(text);
  (void)decodeFloatStr(text);
  (void)decodeTextAlignStr(text);
  (void)decodeTextStyleStr(text);
  unsigned char r, g, b, a;
  getHtmlHexColor(text, r, g, b, a);
  // A colour survives being written and read again.
  QVColorFloat color = decodeColorStr2(text);
  std::string written = encodeColorStr2(color, true);
  FUZZ_CHECK(encodeColorStr2(decodeColorStr2(written.c_str()), true) == written, written);
}

void walkTree(xmlNode* node) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    (void)XMLGetNodeType(node);
    QVString content;
    XMLGetNodeContentString(node, content);
    (void)XMLGetNodeContentInt(node);
    (void)XMLGetNodeContentBool(node);
    for (xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
      char const* name = reinterpret_cast<char const*>(attr->name);
      bool found = false;
      std::string text = decodeStrNode2(node, name, &found).toStdString();
      FUZZ_CHECK(found);
      FUZZ_CHECK(text.size() <= kXmlMaxAttributeBytes, name);
      (void)decodeIntNode(node, name);
      (void)decodeBooleanNode(node, name);
      (void)decodeFloatNode(node, name);
      (void)decodeTextAlignNode(node, name);
      (void)decodeTextStyleNode(node, name);
      if (xmlChar* raw = decodeStrNode1(node, name)) {
        checkValueCodecs(reinterpret_cast<char const*>(raw));
        xmlFree(raw);
      }
      checkEscaping(text);
    }
    walkTree(node->children);
  }
}

void walkStream(std::string const& path) {
  // Through the system's own reading, which refuses what would take the parser minutes.
  std::string bytes;
  if (!readXmlFileBytes(path.c_str(), bytes)) return;
  xmlTextReaderPtr reader = openXmlReader(bytes, path.c_str());
  if (reader == nullptr) return;
  // A reader keeps going after an error on some documents; a bound keeps a run short.
  for (int steps = 0; steps < 100000 && xmlTextReaderRead(reader) == 1; ++steps) {
    if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) continue;
    std::string element(reinterpret_cast<char const*>(xmlTextReaderConstName(reader)));
    // Attribute names are looked up by name as the skin readers do; the element's own name
    // is a name the element rarely has, which tests the not-found path.
    for (char const* name : {"name", "value", "color", "x", element.c_str()}) {
      (void)decodeNewStrNode2(reader, name);
      (void)decodeNewIntNode(reader, name);
      (void)decodeNewBooleanNode(reader, name);
      (void)decodeNewFloatNode(reader, name);
      (void)decodeNewColorNode2(reader, name);
    }
  }
  xmlFreeTextReader(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const raw(reinterpret_cast<char const*>(data), size);
  checkEscaping(raw);
  checkValueCodecs(raw.c_str());

  std::string const path = fuzz::writeInput("doc.xml", data, size);
  // The root name is taken from the document, so that the root check passes and the walk runs.
  std::string root = "none";
  bool const parseable = xmlMostAttributesOnOneTag(raw) <= kXmlMaxAttributesPerElement;
  if (xmlDoc* probe = parseable ? xmlReadMemory(raw.data(), int(size), "doc.xml", nullptr, kParseOptions) : nullptr) {
    if (xmlNode* r = xmlDocGetRootElement(probe)) root = reinterpret_cast<char const*>(r->name);
    xmlFreeDoc(probe);
  }
  xmlDoc* doc = nullptr;
  xmlNode* node = nullptr;
  if (openXMLFile(path.c_str(), root.c_str(), &doc, &node, 0, 0)) {
    FUZZ_CHECK(doc != nullptr && node != nullptr);
    walkTree(node);
    closeXMLFile(doc);
  } else {
    FUZZ_CHECK(doc == nullptr, "a failed open left a document open");
  }
  walkStream(path);
  return 0;
}
