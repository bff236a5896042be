// What every reader and writer of the system's XML files shares: opening a file and checking
// its root element, typed attribute readers with fixed fallbacks, the colour, alignment and
// style codecs of skins and overlays, attribute escaping, the property-list element kinds,
// and the common header with the atomic writer every XML file is saved through.
//
// Every XML file read here is outside input (skins, language files, list files, foreign
// libraries): the parser never touches the network, loads no DTD and substitutes no
// entities. Numbers are read and written in the "C" manner whatever the process locale is.
// Nothing here keeps state; any thread may use it on its own documents.
#pragma once

#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <sys/types.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "common/AtomicFile.h"
#include "common/NumberText.h"
#include "common/QVColorFloat.h"
#include "common/QVString.h"
#include "common/TextAttributes.h"

// Property-list element kinds, by element name.
enum : int {
  plistUnknown = 0,
  plistKey = 1,
  plistInteger = 2,
  plistString = 3,
  plistDict = 4,
  plistArray = 5,
  plistDate = 6,
  plistData = 7,
  plistBool = 8,
  plistReal = 9,
  plistRoot = 100,
};

// Text attribute values are cut to this many bytes (on a character boundary).
constexpr size_t kXmlMaxAttributeBytes = 8191;

// Files ------------------------------------------------------------------------------------

// A start tag with more attributes than this is refused before the parser sees it: the
// parser's handling of one element's attributes takes time quadratic in their number.
constexpr size_t kXmlMaxAttributesPerElement = 1024;

// The options of every parse: no network, no DTD loading, no entity substitution, no
// huge-document mode, and the library's own error printing off.
constexpr int kXmlParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The most attributes any one start tag of `xml` carries, counting no further than `limit` + 1.
size_t xmlMostAttributesOnOneTag(std::string_view xml, size_t limit = kXmlMaxAttributesPerElement);

// The whole file at `path`, ready for the parser. False, with a log line naming the file,
// when it cannot be read or a start tag carries too many attributes.
bool readXmlFileBytes(char const* path, std::string& bytes);

// A whole file parsed into a tree through readXmlFileBytes; null when unreadable, refused or
// not well-formed (free it with closeXMLFile).
xmlDoc* readXmlDocument(char const* path);

// A streaming reader over `bytes` (read with readXmlFileBytes), which must outlive it.
xmlTextReaderPtr openXmlReader(std::string const& bytes, char const* path);

// The text of an attribute without expanding the entities the document declares itself:
// expanding one per reference is how a small hostile file takes minutes to read.
std::string xmlAttributeText(xmlAttr const* attr);

// Parses `path` and checks that its root element is `rootName`. On success *doc holds the
// document (free it with closeXMLFile) and *node the root, or the root's first child when
// takeChildren is non-zero. On failure no document is left open.
bool openXMLFile(char const* path, char const* rootName, xmlDoc** doc, xmlNode** node, int takeChildren,
                 int showDebugInfo);
void closeXMLFile(xmlDoc* doc);

// Attributes of a tree element. `found`, when given, tells whether the attribute was there.
xmlChar* decodeStrNode1(xmlNode* node, char const* name);  // free with xmlFree; null when missing
QVString decodeStrNode2(xmlNode* node, char const* name, bool* found = nullptr);
int decodeIntNode(xmlNode* node, char const* name, bool* found = nullptr);
bool decodeBooleanNode(xmlNode* node, char const* name, bool* found = nullptr);
float decodeFloatNode(xmlNode* node, char const* name, bool* found = nullptr);
int decodeTextAlignNode(xmlNode* node, char const* name);
int decodeTextStyleNode(xmlNode* node, char const* name);

// Attributes at the current element of a streaming reader (the reader moves to the attribute).
QVString decodeNewStrNode2(xmlTextReaderPtr reader, char const* name, bool* found = nullptr);
int decodeNewIntNode(xmlTextReaderPtr reader, char const* name, bool* found = nullptr);
bool decodeNewBooleanNode(xmlTextReaderPtr reader, char const* name, bool* found = nullptr);
float decodeNewFloatNode(xmlTextReaderPtr reader, char const* name, bool* found = nullptr);
QVColorFloat decodeNewColorNode2(xmlTextReaderPtr reader, char const* name, bool* found = nullptr);

// Element content.
// The text and CDATA below the node; references to the document's own entities are left out.
void XMLGetNodeContentString(xmlNode* node, QVString& out);  // out unchanged when there is none
int XMLGetNodeContentInt(xmlNode* node);
bool XMLGetNodeContentBool(xmlNode* node);  // a property-list <true/>
int XMLGetNodeType(xmlNode* node);

// Value codecs ------------------------------------------------------------------------------

// true for "OK", "YES", "Y", "TRUE" and "1" in any case.
bool decodeBooleanStr(char const* text);
int decodeIntStr(char const* text);      // leading decimal integer, 0 when none
float decodeFloatStr(char const* text);  // leading decimal number, 0 when none
// The same for a text of known length, inline: a library's file holds millions of numbers.
inline int decodeIntStr(std::string_view text) {
  return static_cast<int>(std::clamp<int64_t>(numtext::leadingInt(text), INT_MIN, INT_MAX));
}
inline float decodeFloatStr(std::string_view text) {
  // Beyond the float range a number reads as the largest float, not as infinity, which no
  // file could hold: a value read and written again must read back the same.
  return static_cast<float>(std::clamp(numtext::leadingDouble(text), -double(FLT_MAX), double(FLT_MAX)));
}

// "#RRGGBB" or "#RRGGBBAA"; anything shorter or without '#' is opaque black.
void getHtmlHexColor(char const* text, unsigned char& r, unsigned char& g, unsigned char& b, unsigned char& a);
QVColorFloat decodeColorStr2(char const* text);
// "#RRGGBB" or "#RRGGBBAA", upper-case; components outside 0..1 are clamped.
std::string encodeColorStr2(QVColorFloat const& color, bool withAlpha);

int decodeTextAlignStr(char const* text);  // -1 for null or unknown
int decodeTextStyleStr(char const* text);  // -1 for null or unknown

// Escapes UTF-8 text for a double-quoted attribute value. Invalid UTF-8 becomes U+FFFD, so
// the written file always parses again.
std::string EscapeStrForXML(std::string_view text);
// The same, appended to `out` (no string of its own for each value of a large file).
void appendEscapedForXML(std::string& out, std::string_view text);

// Writing -----------------------------------------------------------------------------------

// Writes the common header (byte-order mark, declaration, notice comment) and sets the stream
// to the "C" locale with fixed four-decimal floats.
void writeXmlHeaderUTF8(std::ostream& stream);

// Streams one XML file, starting with the common header, through a QVAtomicFileWriter:
// either the whole new file is there after commit(), or the old one is.
class QVXmlFileWriter {
 public:
  explicit QVXmlFileWriter(std::string const& path, mode_t mode = 0644);
  std::ostream& out() { return file_.out(); }
  // False (logged) when the temporary could not be made or written, or the file replaced.
  bool commit();

 private:
  QVAtomicFileWriter file_;
};
