/*
 * Loads XML into libxml trees or readers, turns attribute and element text into typed values, and
 * writes files back out. readXmlFileBytes reads a file and counts attributes per tag before libxml
 * sees it; readXmlDocument and openXMLFile build a tree from those bytes, while openXmlReader
 * streams over bytes its caller holds. Tree and reader attributes are both found by findAttribute
 * and decoded by the same codecs, so the two routes agree on a value. Output starts in
 * QVXmlFileWriter, and values are made fit for markup by appendEscapedForXML.
 */
#include "common/XMLHelpers.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <locale>

#include "common/AtomicFile.h"
#include "common/NumberText.h"
#include "common/QVLogging.h"
#include "common/Utf8.h"

namespace {

// ASCII-only case folding: the process locale (a Turkish one, say) must not change how skin
// keywords match.
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Both strings must end together: "YES" against "Y" stops with "ES" left over and does not match.
bool equalsNoCase(char const* text, char const* keyword) {
  for (; *text && *keyword; ++text, ++keyword) {
    if (asciiUpper(*text) != asciiUpper(*keyword)) return false;
  }
  return *text == 0 && *keyword == 0;
}

QVString cutText(char const* value) {
  std::string_view text(value);
  return QVString::fromUtf8(text.substr(0, utf8::boundaryAtOrBefore(text, kXmlMaxAttributeBytes)));
}

// The match is case-sensitive. libxml keeps a declared namespace prefix apart from a->name, so the
// prefix plays no part, and the first match wins.
xmlAttr* findAttribute(xmlNode* node, char const* name) {
  if (node == nullptr || name == nullptr || node->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlAttr* a = node->properties; a != nullptr; a = a->next) {
    if (a->name != nullptr && std::strcmp(reinterpret_cast<char const*>(a->name), name) == 0) return a;
  }
  return nullptr;
}

// The text and CDATA of `node` and below, entity references left out. Iterative: a document
// nested thousands deep must not run the stack out.
bool nodeText(xmlNode* node, std::string& text) {
  bool any = false;
  xmlNode* at = node->children;
  while (at != nullptr) {
    if ((at->type == XML_TEXT_NODE || at->type == XML_CDATA_SECTION_NODE) && at->content != nullptr) {
      text += reinterpret_cast<char const*>(at->content);
      any = true;
    }
    // Only elements are entered. The children of an entity reference point at the entity's
    // declaration, whose parents do not lead back to `node`, so the climb below would miss its
    // end.
    if (at->type == XML_ELEMENT_NODE && at->children != nullptr) {
      at = at->children;
      continue;
    }
    // With no sibling left, climb until an ancestor has one. Reaching `node` ends the walk before
    // its own siblings are touched.
    while (at != nullptr && at->next == nullptr) {
      at = at->parent;
      if (at == node) return any;
    }
    if (at != nullptr) at = at->next;
  }
  return any;
}

// Calls `use` with the attribute's value, null when it is missing.
template <typename Fn>
auto withTreeAttribute(xmlNode* node, char const* name, bool* found, Fn use) {
  xmlAttr* attr = findAttribute(node, name);
  if (found) *found = attr != nullptr;
  if (attr == nullptr) return use(static_cast<char const*>(nullptr));
  // A value without entity references is normally a single text node, which is used in place
  // without a copy. No child at all means the attribute is present but empty, so `use` gets "" and
  // not null.
  xmlNode* only = attr->children;
  if (only == nullptr) return use("");
  if (only->next == nullptr && only->type == XML_TEXT_NODE && only->content != nullptr) {
    return use(reinterpret_cast<char const*>(only->content));
  }
  // `use` receives a pointer into this local string, so what it returns must not refer to it.
  std::string joined = xmlAttributeText(attr);
  return use(joined.c_str());
}

// The reader's own value call expands every entity reference again on each call; the node's
// attribute is read directly instead, and the reader stays on its element.
std::string readerAttribute(xmlTextReaderPtr reader, char const* name, bool* found) {
  // The node belongs to the reader, which may free it when it moves on, so the value is returned
  // as a copy.
  xmlNode* node = reader != nullptr ? xmlTextReaderCurrentNode(reader) : nullptr;
  xmlAttr* attr = name != nullptr ? findAttribute(node, name) : nullptr;
  if (found) *found = attr != nullptr;
  return attr != nullptr ? xmlAttributeText(attr) : std::string();
}

// A character that is no hex digit counts as 0, so the pair "G1" reads as 1.
int hexDigit(char c) {
  c = asciiUpper(c);
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

unsigned char hexPair(char const* p) { return static_cast<unsigned char>(hexDigit(p[0]) * 16 + hexDigit(p[1])); }

unsigned toByte(float component) {
  // 0.5 gives 127.5, which becomes the even 128 in the default rounding mode. The range tests must
  // precede the cast, because converting a NaN or out-of-range float to unsigned is undefined.
  float scaled = std::nearbyint(component * 255.0f);
  if (!(scaled >= 0.0f)) return 0;  // also NaN
  if (scaled > 255.0f) return 255;
  return static_cast<unsigned>(scaled);
}

constexpr char kNoticeComment[] = "<!-- Velmorant data file. Copyright (c) the Velmorant developers. -->";

}  // namespace

// Files --------------------------------------------------------------------------------------

bool openXMLFile(char const* path, char const* rootName, xmlDoc** doc, xmlNode** node, int takeChildren,
                 int showDebugInfo) {
  if (showDebugInfo) QVLOG("openXMLFile starting (showDebugInfo=true)");
  if (path == nullptr || rootName == nullptr || doc == nullptr || node == nullptr) {
    if (showDebugInfo) QVLOG("error: params not ok (NULL)");
    return false;
  }
  *doc = nullptr;
  // The probe keeps a file that cannot be opened out of the log unless showDebugInfo is set;
  // readXmlDocument would log it every time. On this return *doc is already null but *node is
  // still what the caller had.
  FILE* probe = std::fopen(path, "rb");
  if (probe == nullptr) {
    if (showDebugInfo) QVLOG("error: file does not exist");
    return false;
  }
  std::fclose(probe);

  *node = nullptr;
  xmlDoc* parsed = readXmlDocument(path);
  if (showDebugInfo) QVLOG("xmlParseFile finished");
  if (parsed == nullptr) {
    QVLOG("error: XML not parsed successfully '%s'", path);
    return false;
  }
  xmlNode* root = xmlDocGetRootElement(parsed);
  if (showDebugInfo) QVLOG("xmlDocGetRootElement finished");
  if (root == nullptr) {
    QVLOG("error: XML is empty '%s'", path);
    xmlFreeDoc(parsed);
    return false;
  }
  if (std::strcmp(reinterpret_cast<char const*>(root->name), rootName) != 0) {
    QVLOG("error: XML root node is NOT '%s' in '%s'", rootName, path);
    xmlFreeDoc(parsed);
    return false;
  }
  *doc = parsed;
  *node = root;
  // The first child may be whitespace text, since kXmlParseOptions does not ask libxml to drop
  // blanks. For an empty root it is null, and the call still succeeds.
  if (takeChildren) {
    *node = root->children;
    if (showDebugInfo) QVLOG("getting xmlChildrenNode finished");
  }
  if (showDebugInfo) QVLOG("XML parsed OK");
  return true;
}

// One forward pass shares the cursor i between its branches. Each moves i to the end of its
// construct, so that markup quoted in a comment or CDATA section is not counted as a tag. The scan
// stops once a tag exceeds `limit`, so a result of limit + 1 means "too many", not an exact count.
size_t xmlMostAttributesOnOneTag(std::string_view xml, size_t limit) {
  size_t most = 0;
  size_t i = 0;
  size_t const n = xml.size();
  // An unterminated construct moves i to the end of the text, which ends the outer loop.
  auto skipPast = [&](std::string_view end) {
    size_t at = xml.find(end, i);
    i = at == std::string_view::npos ? n : at + end.size();
  };
  while (i < n && most <= limit) {
    size_t lt = xml.find('<', i);
    if (lt == std::string_view::npos) break;
    i = lt + 1;
    std::string_view rest = xml.substr(lt);
    // The longer openings are tested first, because "<!--" and "<![CDATA[" also begin with "<!".
    if (rest.substr(0, 4) == "<!--") {
      skipPast("-->");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      skipPast("]]>");
    } else if (rest.substr(0, 2) == "<?") {
      skipPast("?>");
    } else if (rest.substr(0, 2) == "<!") {
      // A declaration, with its internal subset in brackets: up to the '>' outside them.
      int depth = 0;
      // In <!DOCTYPE a [<!ENTITY b "x>y">]> the first '>' is quoted and the second lies at depth
      // 1, so the declaration ends at the third.
      char quote = 0;
      for (; i < n; ++i) {
        char c = xml[i];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '[') {
          ++depth;
        } else if (c == ']') {
          --depth;
        } else if (c == '>' && depth <= 0) {
          break;
        }
      }
    } else {
      // A start or end tag: every '=' outside a quoted value begins one attribute.
      size_t count = 0;
      // In <a b="1=2" c='3'> the '=' between the double quotes is passed over, so the count is 2.
      // A quote of the other kind inside a value does not close it.
      char quote = 0;
      for (; i < n && count <= limit; ++i) {
        char c = xml[i];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '=') {
          ++count;
        } else if (c == '>' || c == '<') {
          // A '<' is left at i, so the next search starts on the tag it opens.
          break;
        }
      }
      most = std::max(most, count);
    }
  }
  return most;
}

bool readXmlFileBytes(char const* path, std::string& bytes) {
  bytes.clear();
  FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (file == nullptr) {
    QVLOG("error: cannot read XML file '%s'", path ? path : "");
    return false;
  }
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and has
  // to be asked before the file is closed.
  bool ok = !std::ferror(file);
  std::fclose(file);
  if (!ok) {
    QVLOG("error: cannot read XML file '%s'", path);
    return false;
  }
  if (xmlMostAttributesOnOneTag(bytes) > kXmlMaxAttributesPerElement) {
    QVLOG("error: '%s' has an element with more than %d attributes: not read", path,
          static_cast<int>(kXmlMaxAttributesPerElement));
    bytes.clear();
    return false;
  }
  return true;
}

xmlDoc* readXmlDocument(char const* path) {
  std::string bytes;
  // xmlReadMemory takes the length as an int, so a larger file gives null instead of a wrapped
  // length. The path passed on serves as the document's URL; nothing is read from it again.
  if (!readXmlFileBytes(path, bytes) || bytes.size() > size_t(INT_MAX)) return nullptr;
  return xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), path, nullptr, kXmlParseOptions);
}

xmlTextReaderPtr openXmlReader(std::string const& bytes, char const* path) {
  if (bytes.size() > size_t(INT_MAX)) return nullptr;
  // The caller owns the reader and releases it with xmlFreeTextReader while `bytes` still exists.
  return xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()), path, nullptr, kXmlParseOptions);
}

std::string xmlAttributeText(xmlAttr const* attr) {
  std::string text;
  if (attr == nullptr) return text;
  // With an entity x declared by the document, a&x;b yields "ab": the reference is a child of
  // another type and is passed over. Predefined ones such as &amp; are already plain text here.
  for (xmlNode const* child = attr->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE && child->content != nullptr) text += reinterpret_cast<char const*>(child->content);
  }
  return text;
}

void closeXMLFile(xmlDoc* doc) {
  if (doc != nullptr) xmlFreeDoc(doc);
}

// Tree attributes ----------------------------------------------------------------------------

xmlChar* decodeStrNode1(xmlNode* node, char const* name) {
  xmlAttr* attr = findAttribute(node, name);
  if (attr == nullptr) return nullptr;
  // An attribute that is present but empty gives an allocated "", which must be freed too; null
  // means missing only.
  return xmlStrdup(reinterpret_cast<xmlChar const*>(xmlAttributeText(attr).c_str()));
}

QVString decodeStrNode2(xmlNode* node, char const* name, bool* found) {
  return withTreeAttribute(node, name, found, [](char const* v) { return v ? cutText(v) : QVString(); });
}

int decodeIntNode(xmlNode* node, char const* name, bool* found) {
  // A missing attribute gives -1, one without a leading number gives 0.
  return withTreeAttribute(node, name, found, [](char const* v) { return v ? decodeIntStr(v) : -1; });
}

bool decodeBooleanNode(xmlNode* node, char const* name, bool* found) {
  return withTreeAttribute(node, name, found, [](char const* v) { return v ? decodeBooleanStr(v) : false; });
}

float decodeFloatNode(xmlNode* node, char const* name, bool* found) {
  return withTreeAttribute(node, name, found, [](char const* v) { return v ? decodeFloatStr(v) : 0.0f; });
}

int decodeTextAlignNode(xmlNode* node, char const* name) {
  // Null goes straight to the codec, so a missing attribute and an unknown keyword both give
  // alignNone.
  return withTreeAttribute(node, name, nullptr, [](char const* v) { return decodeTextAlignStr(v); });
}

int decodeTextStyleNode(xmlNode* node, char const* name) {
  return withTreeAttribute(node, name, nullptr, [](char const* v) { return decodeTextStyleStr(v); });
}

// Reader attributes --------------------------------------------------------------------------

QVString decodeNewStrNode2(xmlTextReaderPtr reader, char const* name, bool* found) {
  bool here = false;
  std::string v = readerAttribute(reader, name, &here);
  if (found) *found = here;
  return here ? cutText(v.c_str()) : QVString();
}

int decodeNewIntNode(xmlTextReaderPtr reader, char const* name, bool* found) {
  // readerAttribute returns "" for a missing attribute and for an empty one; `here` separates
  // them, giving -1 and 0. It is a local because `found` may be null.
  bool here = false;
  std::string v = readerAttribute(reader, name, &here);
  if (found) *found = here;
  return here ? decodeIntStr(v.c_str()) : -1;
}

bool decodeNewBooleanNode(xmlTextReaderPtr reader, char const* name, bool* found) {
  bool here = false;
  std::string v = readerAttribute(reader, name, &here);
  if (found) *found = here;
  return here && decodeBooleanStr(v.c_str());
}

float decodeNewFloatNode(xmlTextReaderPtr reader, char const* name, bool* found) {
  bool here = false;
  std::string v = readerAttribute(reader, name, &here);
  if (found) *found = here;
  return here ? decodeFloatStr(v.c_str()) : 0.0f;
}

QVColorFloat decodeNewColorNode2(xmlTextReaderPtr reader, char const* name, bool* found) {
  bool here = false;
  std::string v = readerAttribute(reader, name, &here);
  if (found) *found = here;
  // Text without a leading '#' reads as opaque black; the default QVColorFloat is for a missing
  // attribute.
  return here ? decodeColorStr2(v.c_str()) : QVColorFloat{};
}

// Element content ----------------------------------------------------------------------------

void XMLGetNodeContentString(xmlNode* node, QVString& out) {
  if (node == nullptr) return;
  // nodeText looks only below a node, so a text node's own content has to be taken here.
  if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
    if (node->content != nullptr) out = QVString(reinterpret_cast<char const*>(node->content));
    return;
  }
  std::string text;
  // An element without text, such as <string/>, sets `out` to an empty string; a node of another
  // kind with no text below leaves it as it was.
  if (nodeText(node, text) || node->type == XML_ELEMENT_NODE) out = QVString::fromUtf8(text);
}

int XMLGetNodeContentInt(xmlNode* node) {
  QVString text;
  XMLGetNodeContentString(node, text);
  return decodeIntStr(text.toStdString().c_str());
}

bool XMLGetNodeContentBool(xmlNode* node) {
  // The element's name is the value, so its content is not looked at; <false/> and null both give
  // false.
  return node != nullptr && node->name != nullptr && std::strcmp(reinterpret_cast<char const*>(node->name), "true") == 0;
}

int XMLGetNodeType(xmlNode* node) {
  if (node == nullptr || node->name == nullptr) return plistUnknown;
  // "true" and "false" share plistBool, so XMLGetNodeContentBool is needed to tell which it was.
  // libxml names text nodes "text", so whitespace between elements comes out as plistUnknown.
  static constexpr struct {
    char const* name;
    int kind;
  } kKinds[] = {
      {"plist", plistRoot}, {"key", plistKey},   {"integer", plistInteger}, {"string", plistString},
      {"dict", plistDict},  {"array", plistArray}, {"date", plistDate},     {"data", plistData},
      {"true", plistBool},  {"false", plistBool}, {"real", plistReal},
  };
  char const* name = reinterpret_cast<char const*>(node->name);
  for (auto const& k : kKinds) {
    if (std::strcmp(name, k.name) == 0) return k.kind;
  }
  return plistUnknown;
}

// Value codecs -------------------------------------------------------------------------------

bool decodeBooleanStr(char const* text) {
  if (text == nullptr) return false;
  // What the program writes itself, first: a library's file holds millions of flags.
  if (std::strcmp(text, "false") == 0) return false;
  if (std::strcmp(text, "true") == 0) return true;
  // Anything outside this list is false, "on" and "2" included.
  for (char const* yes : {"OK", "YES", "Y", "TRUE", "1"}) {
    if (equalsNoCase(text, yes)) return true;
  }
  return false;
}

// Null is caught here because building a string_view from a null pointer is undefined.
int decodeIntStr(char const* text) { return text == nullptr ? 0 : decodeIntStr(std::string_view(text)); }

float decodeFloatStr(char const* text) { return text == nullptr ? 0.0f : decodeFloatStr(std::string_view(text)); }

void getHtmlHexColor(char const* text, unsigned char& r, unsigned char& g, unsigned char& b, unsigned char& a) {
  r = g = b = 0;
  a = 255;
  if (text == nullptr || text[0] != '#') return;
  // The length counts the '#': 7 is a full colour and 9 adds alpha. At 8 the lone alpha digit is
  // ignored and a stays 255. "#FF8000" gives 255, 128, 0, 255.
  size_t length = std::strlen(text);
  if (length <= 6) return;
  r = hexPair(text + 1);
  g = hexPair(text + 3);
  b = hexPair(text + 5);
  if (length > 8) a = hexPair(text + 7);
}

QVColorFloat decodeColorStr2(char const* text) {
  unsigned char r, g, b, a;
  getHtmlHexColor(text, r, g, b, a);
  // toByte undoes this division by scaling and rounding, so a colour read and written again keeps
  // its bytes.
  return QVColorFloat{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

std::string encodeColorStr2(QVColorFloat const& color, bool withAlpha) {
  char buf[16];
  if (withAlpha) {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", toByte(color.r), toByte(color.g), toByte(color.b),
                  toByte(color.a));
  } else {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", toByte(color.r), toByte(color.g), toByte(color.b));
  }
  return buf;
}

namespace {

struct Keyword {
  char const* name;
  int value;
};

// Scans in table order and compares whole keywords without regard to ASCII case, so "TopRight"
// finds "topright".
template <size_t N>
int lookupKeyword(char const* text, Keyword const (&table)[N], int fallback) {
  if (text == nullptr) return fallback;
  for (auto const& k : table) {
    if (equalsNoCase(text, k.name)) return k.value;
  }
  return fallback;
}

constexpr Keyword kAligns[] = {
    {"center", alignCenter},         {"top", alignTop},   {"topright", alignTopRight},
    {"right", alignRight},           {"bottomright", alignBottomRight}, {"bottom", alignBottom},
    {"bottomleft", alignBottomLeft}, {"left", alignLeft}, {"topleft", alignTopLeft},
};

// Combinations are not parsed, so both orders of bold and italic are listed; "bold italic" with a
// space gives styleNone.
constexpr Keyword kStyles[] = {
    {"bold", styleBold},             {"italic", styleItalic},       {"italicbold", styleItalicBold},
    {"bolditalic", styleItalicBold}, {"underline", styleUnderline}, {"underlined", styleUnderline},
};

}  // namespace

int decodeTextAlignStr(char const* text) { return lookupKeyword(text, kAligns, alignNone); }

int decodeTextStyleStr(char const* text) { return lookupKeyword(text, kStyles, styleNone); }

std::string EscapeStrForXML(std::string_view text) {
  std::string out;
  // The extra room is an estimate for escapes: 80 bytes of text reserve 98. Text that needs more
  // just makes the string grow.
  out.reserve(text.size() + text.size() / 8 + 8);
  appendEscapedForXML(out, text);
  return out;
}

// Each pass appends a run of plain characters and then handles one special character, removing
// both from the front of `text` until it is empty.
void appendEscapedForXML(std::string& out, std::string_view text) {
  while (!text.empty()) {
    // Runs of plain characters go in one piece.
    size_t plain = 0;
    while (plain < text.size()) {
      unsigned char const c = static_cast<unsigned char>(text[plain]);
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '&' || c == '\'' || c == '<' || c == '>') break;
      ++plain;
    }
    out.append(text.data(), plain);
    text.remove_prefix(plain);
    // The run may have reached the end, and front() on an empty view is undefined.
    if (text.empty()) break;
    unsigned char c = static_cast<unsigned char>(text.front());
    if (c >= 0x80) {
      size_t length = utf8::validSequenceLength(text);
      // Only one byte is replaced at a time, so the cut sequence E2 82 becomes two U+FFFD and
      // decoding resumes at the next byte.
      if (length == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD in place of the broken byte
        text.remove_prefix(1);
        continue;
      }
      std::string_view sequence = text.substr(0, length);
      // U+FFFE and U+FFFF are not allowed in XML at all.
      if (sequence != "\xEF\xBF\xBE" && sequence != "\xEF\xBF\xBF") out += sequence;
      text.remove_prefix(length);
      continue;
    }
    switch (c) {
      // Tab and line breaks go out as character references because a parser turns literal ones in
      // an attribute value into spaces.
      case 0x09: out += "&#x09;"; break;
      case 0x0A: out += "&#x0A;"; break;
      case 0x0D: out += "&#x0D;"; break;
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // XML 1.0 forbids the other control characters even as references, so each becomes a space.
      default: out += c < 0x20 ? ' ' : static_cast<char>(c); break;
    }
    text.remove_prefix(1);
  }
}

// Writing ------------------------------------------------------------------------------------

void writeXmlHeaderUTF8(std::ostream& stream) {
  stream.imbue(std::locale::classic());
  // Only the byte-order mark may stand before the XML declaration, so the notice comment follows
  // it.
  stream << "\xEF\xBB\xBF" << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
         << kNoticeComment << "\n";
  // Both settings stay on the stream, so a later 0.5 is written as 0.5000; integers are not
  // affected.
  stream << std::fixed << std::setprecision(4);
}

QVXmlFileWriter::QVXmlFileWriter(std::string const& path, mode_t mode) {
  // A failed open is not reported here: the file stays closed and commit returns false.
  if (file_.open(path, mode)) writeXmlHeaderUTF8(file_.out());
}

bool QVXmlFileWriter::commit() {
  if (!file_.isOpen()) return false;
  // Flushing first brings out a write error, such as a full disk, while the old file is still in
  // place; the new one is then abandoned.
  if (!file_.out().flush()) {
    file_.abandon();
    return false;
  }
  return file_.commit();
}
