/*
 * Takes the XML helpers from single values up to whole files: colour and keyword texts, typed
 * attributes, element content, the streaming reader, escaping and file opening. Most tests parse a
 * short document in memory with libxml2 and read values from its nodes, while the file tests write
 * into a temporary folder and look for errors in the log. The log and the locale belong to the
 * whole process, so the tests that change them put them back. Trees from openXMLFile are released
 * with closeXMLFile, and raw strings from decodeStrNode1 with xmlFree.
 */
#include "common/XMLHelpers.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cfloat>
#include <clocale>
#include <filesystem>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "common/QVLogging.h"
#include "tests/support/TempDir.h"

namespace {

// A parsed one-element document for attribute tests.
struct Doc {
  // Text that does not parse leaves doc null, which is why tests with doubtful input assert on it
  // first.
  explicit Doc(std::string const& xml)
      : doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "test.xml", nullptr, XML_PARSE_NONET)) {}
  // Nodes taken from root() belong to this tree and end with it.
  ~Doc() { xmlFreeDoc(doc); }
  xmlNode* root() const { return xmlDocGetRootElement(doc); }
  xmlDoc* doc;
};

// A snapshot of the log the fixture has opened, so it is taken after the calls whose messages are
// wanted.
std::string logged(TempDir const& dir) { return readFileText(dir.file("log.txt")); }

}  // namespace

TEST(QVColorCodecTest, DecodesColourTexts) {
  struct Case {
    char const* text;
    // Two digits make one byte over 255, so 80 gives 128 / 255. Alpha is read from a text of nine
    // characters. Text that is no colour gives opaque black, which a caller cannot tell from a
    // real #000000.
    float r, g, b, a;
  } const cases[] = {
      {"#FF8000", 1.0f, 128 / 255.0f, 0.0f, 1.0f},
      {"#ff8000", 1.0f, 128 / 255.0f, 0.0f, 1.0f},
      {"#FF800080", 1.0f, 128 / 255.0f, 0.0f, 128 / 255.0f},
      {"#FF80008", 1.0f, 128 / 255.0f, 0.0f, 1.0f},  // 8 characters: alpha stays opaque
      {"FF8000", 0, 0, 0, 1},                        // no '#'
      {"#FFF", 0, 0, 0, 1},                          // too short
      {"#GG0000", 0, 0, 0, 1},                       // non-digits count 0
      {"", 0, 0, 0, 1},
      {nullptr, 0, 0, 0, 1},
  };
  for (auto const& c : cases) {
    QVColorFloat color = decodeColorStr2(c.text);
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_FLOAT_EQ(color.r, c.r);
    EXPECT_FLOAT_EQ(color.g, c.g);
    EXPECT_FLOAT_EQ(color.b, c.b);
    EXPECT_FLOAT_EQ(color.a, c.a);
  }
}

TEST(QVColorCodecTest, EncodesUpperCaseAndClampsOutOfRangeComponents) {
  // Components are rounded, not cut: 0.5 * 255 = 127.5 becomes 128, or 80 in hex. The flag decides
  // whether alpha is written.
  EXPECT_EQ(encodeColorStr2({1.0f, 128 / 255.0f, 0.0f, 0.5f}, false), "#FF8000");
  EXPECT_EQ(encodeColorStr2({1.0f, 128 / 255.0f, 0.0f, 0.5f}, true), "#FF800080");
  // Out of range must never produce three-digit fields that no reader can take apart.
  EXPECT_EQ(encodeColorStr2({2.0f, -1.0f, 0.1f, 7.0f}, true), "#FF001AFF");
  for (char const* text : {"#0A1B2C", "#0A1B2C3D"}) {
    // A text longer than 7 characters carries alpha, so the same form is asked for on the way
    // back.
    EXPECT_EQ(encodeColorStr2(decodeColorStr2(text), std::string(text).size() > 7), text);
  }
}

TEST(QVXmlAttributeTest, TypedReadersUseTheirFallbacks) {
  Doc d(R"(<e b1="OK" b2="yes" b3="y" b4="TRUE" b5="1" n1="no" n2="false" n3="2" n4=""
             i1="12px" i2="abc" i3="-7" f1="0.25" f2="x" f3="-1.5e2" f4="1e39"
             f5="-444444444444444444444444444444444444444444444444444444444"/>)");
  xmlNode* e = d.root();
  // Starts as true, so the missing attribute below has to set it to false.
  bool found = true;
  for (char const* name : {"b1", "b2", "b3", "b4", "b5"}) EXPECT_TRUE(decodeBooleanNode(e, name)) << name;
  // "2" is false although it is not zero: truth goes by a list of accepted words, not by number.
  for (char const* name : {"n1", "n2", "n3", "n4"}) EXPECT_FALSE(decodeBooleanNode(e, name)) << name;
  EXPECT_FALSE(decodeBooleanNode(e, "missing", &found));
  EXPECT_FALSE(found);
  // An empty attribute is present, so found is true even though the value is false.
  decodeBooleanNode(e, "n4", &found);
  EXPECT_TRUE(found);

  EXPECT_EQ(decodeIntNode(e, "i1"), 12);
  // Text without leading digits gives 0 and a missing attribute -1. As -1 can also be a real
  // value, found is what tells them apart.
  EXPECT_EQ(decodeIntNode(e, "i2", &found), 0);
  EXPECT_TRUE(found);
  EXPECT_EQ(decodeIntNode(e, "i3"), -7);
  EXPECT_EQ(decodeIntNode(e, "missing", &found), -1);
  EXPECT_FALSE(found);

  EXPECT_FLOAT_EQ(decodeFloatNode(e, "f1"), 0.25f);
  EXPECT_FLOAT_EQ(decodeFloatNode(e, "f2"), 0.0f);
  EXPECT_FLOAT_EQ(decodeFloatNode(e, "f3"), -150.0f);
  // Beyond the float range: the largest float, never an infinity no file can hold.
  EXPECT_EQ(decodeFloatNode(e, "f4"), FLT_MAX);
  EXPECT_EQ(decodeFloatNode(e, "f5"), -FLT_MAX);
  // A missing float gives 0, not the -1 of the integer reader.
  EXPECT_FLOAT_EQ(decodeFloatNode(e, "missing", &found), 0.0f);
  EXPECT_FALSE(found);

  EXPECT_TRUE(decodeStrNode2(e, "missing", &found).isEmpty());
  EXPECT_FALSE(found);
  EXPECT_EQ(decodeStrNode2(e, "i1"), QVString("12px"));
  // A null node counts as one without the attribute.
  EXPECT_EQ(decodeIntNode(nullptr, "i1"), -1);
  EXPECT_EQ(decodeStrNode1(e, "missing"), nullptr);
  // The caller owns this string and must release it with xmlFree.
  xmlChar* raw = decodeStrNode1(e, "i1");
  EXPECT_STREQ(reinterpret_cast<char*>(raw), "12px");
  xmlFree(raw);
}

TEST(QVXmlAttributeTest, LongTextIsCutOnACharacterBoundary) {
  std::string plain(9000, 'a');
  // "é" straddles byte 8191: a byte-wise cut would leave half a character and an empty text.
  std::string straddling = std::string(8190, 'a') + "\xC3\xA9" + "tail";
  Doc d("<e plain=\"" + plain + "\" wide=\"" + straddling + "\"/>");
  EXPECT_EQ(decodeStrNode2(d.root(), "plain").toStdString(), plain.substr(0, 8191));
  // The 8190 letters and the first byte of "é" make 8191, so the cut steps back one byte to 8190.
  EXPECT_EQ(decodeStrNode2(d.root(), "wide").toStdString(), std::string(8190, 'a'));
}

// A document's own entities are never expanded, one reference at a time or at all: not in
// tree attributes, not in element text, not through the streaming reader.
TEST(QVXmlAttributeTest, DeclaredEntitiesAreNotExpanded) {
  // The reference to "big" vanishes, so "a&big;b" reads "ab". The built-in &amp; is still decoded,
  // and text from nested elements is joined in order, which gives "xy&z".
  std::string const xml = R"(<!DOCTYPE e [<!ENTITY big "EXPANDED">]><e v="a&big;b"><c>x&big;<i>y&amp;</i>z</c></e>)";
  Doc d(xml);
  ASSERT_NE(d.doc, nullptr);
  EXPECT_EQ(decodeStrNode2(d.root(), "v").toStdString(), "ab");
  xmlChar* raw = decodeStrNode1(d.root(), "v");
  EXPECT_STREQ(reinterpret_cast<char const*>(raw), "ab");
  xmlFree(raw);
  QVString text;
  XMLGetNodeContentString(d.root()->children, text);
  EXPECT_EQ(text.toStdString(), "xy&z");

  xmlTextReaderPtr reader = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), "m.xml", nullptr, kXmlParseOptions);
  ASSERT_NE(reader, nullptr);
  // Steps over the DOCTYPE and stops on the start tag, where the reader can give out attributes.
  while (xmlTextReaderRead(reader) == 1 && xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) {
  }
  bool found = false;
  EXPECT_EQ(decodeNewStrNode2(reader, "v", &found).toStdString(), "ab");
  EXPECT_TRUE(found);
  xmlFreeTextReader(reader);
}

TEST(QVXmlAttributeTest, AttributesAreCountedPerStartTagOnTheRawBytes) {
  struct Case {
    std::string xml;
    // The largest count on one tag, not the sum: the first case has 2 on a and 1 on b. Defaults
    // declared in a DOCTYPE do not count either, since they are not written on the tag.
    size_t most;
  } const cases[] = {
      {R"(<a x="1" y='2'><b z="3"/></a>)", 2},
      {R"(<a v="x=y=z" w='=' />)", 2},                           // '=' inside values is no attribute
      {R"(<!-- <a x="1" y="2" z="3"/> --><a x="1"/>)", 1},        // comments are passed over
      {R"(<a><![CDATA[<b a="1" b="2"/>]]></a>)", 0},              // so is character data
      {R"(<?pi a="1" b="2" c="3"?><a/>)", 0},                      // and processing instructions
      {R"(<!DOCTYPE a [<!ATTLIST a x CDATA "1" y CDATA "2">]><a x="1"/>)", 1},
      {"", 0},
      {"<a x=\"1", 1},                                             // cut short
  };
  for (Case const& c : cases) EXPECT_EQ(xmlMostAttributesOnOneTag(c.xml), c.most) << c.xml;
  std::string many = "<a";
  for (int i = 0; i < 5000; ++i) many += " a" + std::to_string(i) + "=\"\"";
  // The scan gives up at the first attribute over the limit, so 5000 attributes report 1025. Such
  // a result means "more than 1024" and is no exact count.
  EXPECT_EQ(xmlMostAttributesOnOneTag(many + "/>", 1024), 1025u) << "counting stops past the limit";
}

TEST(QVXmlCodecTest, AlignmentAndStyleAreCaseInsensitive) {
  struct Case {
    char const* text;
    // Both decoders run on each text, so an alignment word must also be no style, and the other
    // way round. Matching ignores case but nothing else: "top " with its trailing space gives -1,
    // the same as unknown, empty or null text.
    int align;
    int style;
  } const cases[] = {
      {"center", 0, -1},       {"TOP", 1, -1},         {"topRight", 2, -1},   {"right", 3, -1},
      {"bottomright", 4, -1},  {"Bottom", 5, -1},      {"bottomleft", 6, -1}, {"left", 7, -1},
      {"TopLeft", 8, -1},      {"bold", -1, 0},        {"Italic", -1, 1},     {"italicbold", -1, 2},
      {"BoldItalic", -1, 2},   {"underline", -1, 3},   {"underlined", -1, 3}, {"normal", -1, -1},
      {"", -1, -1},            {"top ", -1, -1},       {nullptr, -1, -1},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(decodeTextAlignStr(c.text), c.align) << (c.text ? c.text : "(null)");
    EXPECT_EQ(decodeTextStyleStr(c.text), c.style) << (c.text ? c.text : "(null)");
  }
  Doc d(R"(<e a="Left" s="BOLD"/>)");
  EXPECT_EQ(decodeTextAlignNode(d.root(), "a"), alignLeft);
  EXPECT_EQ(decodeTextStyleNode(d.root(), "s"), styleBold);
  // A missing attribute reads like an unknown word.
  EXPECT_EQ(decodeTextAlignNode(d.root(), "none"), alignNone);
}

TEST(QVXmlContentTest, PropertyListKindsAndContent) {
  // No white space stands between the elements, as it would become text nodes and shift the
  // indexes used below.
  Doc d(R"(<plist><key>Track ID</key><integer>42x</integer><string>é &amp; b</string><dict/><array/>)"
        R"(<date/><data/><true>no</true><false/><real/><Key/><integer></integer></plist>)");
  std::vector<int> kinds;
  std::vector<xmlNode*> elements;
  for (xmlNode* n = d.root()->children; n; n = n->next) {
    elements.push_back(n);
    kinds.push_back(XMLGetNodeType(n));
  }
  EXPECT_EQ(XMLGetNodeType(d.root()), 100);
  // Names are matched with their case, so Key is 0, unknown. true and false share kind 8, so the
  // value has to come from XMLGetNodeContentBool.
  EXPECT_EQ(kinds, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 0, 2}));
  // Leading digits are read and the rest ignored, so "42x" gives 42. Empty content gives 0.
  EXPECT_EQ(XMLGetNodeContentInt(elements[1]), 42);
  EXPECT_EQ(XMLGetNodeContentInt(elements[11]), 0);
  QVString text("unchanged");
  XMLGetNodeContentString(nullptr, text);
  // A null node leaves the output as it was, so a caller can set a default beforehand.
  EXPECT_EQ(text, QVString("unchanged"));
  XMLGetNodeContentString(elements[2], text);
  EXPECT_EQ(text, QVString("é & b"));
  EXPECT_TRUE(XMLGetNodeContentBool(elements[7]));  // by name, whatever the content
  EXPECT_FALSE(XMLGetNodeContentBool(elements[8]));
  EXPECT_FALSE(XMLGetNodeContentBool(nullptr));
}

TEST(QVXmlReaderTest, StreamingReaderAttributes) {
  std::string xml = R"(<list><t s="hi" i="5" b="Yes" f="1.5" c="#00FF0080"/></list>)";
  xmlTextReaderPtr reader = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), "m.xml", nullptr, XML_PARSE_NONET);
  ASSERT_NE(reader, nullptr);
  // Moves the reader on to the t element. The loop also ends when the input does, in which case
  // the checks below fail.
  while (xmlTextReaderRead(reader) == 1 && xmlStrcmp(xmlTextReaderConstName(reader), BAD_CAST "t") != 0) {
  }
  bool found = true;
  EXPECT_EQ(decodeNewStrNode2(reader, "s"), QVString("hi"));
  EXPECT_EQ(decodeNewIntNode(reader, "i"), 5);
  // Missing attributes fall back as in the tree readers: -1 here, and opaque black for the colour
  // below.
  EXPECT_EQ(decodeNewIntNode(reader, "x", &found), -1);
  EXPECT_FALSE(found);
  EXPECT_TRUE(decodeNewBooleanNode(reader, "b"));
  EXPECT_FLOAT_EQ(decodeNewFloatNode(reader, "f"), 1.5f);
  QVColorFloat c = decodeNewColorNode2(reader, "c");
  EXPECT_FLOAT_EQ(c.g, 1.0f);
  EXPECT_FLOAT_EQ(c.a, 128 / 255.0f);
  QVColorFloat missing = decodeNewColorNode2(reader, "none", &found);
  EXPECT_FALSE(found);
  EXPECT_FLOAT_EQ(missing.a, 1.0f);
  EXPECT_FLOAT_EQ(missing.r, 0.0f);
  xmlFreeTextReader(reader);
}

TEST(EscapeStrForXMLTest, EscapesAndRepairs) {
  struct Case {
    std::string in;
    // Tab and line breaks become character references, because a parser turns raw ones in an
    // attribute into spaces. Other control characters cannot appear in XML 1.0 even as references,
    // so a space takes their place. Invalid input gets one U+FFFD per byte, three for the encoded
    // surrogate.
    std::string out;
  } const cases[] = {
      {"a<b & c", "a&lt;b &amp; c"},
      {"say \"hi\" it's >", "say &quot;hi&quot; it&#39;s &gt;"},
      {"\t\n\r", "&#x09;&#x0A;&#x0D;"},
      {std::string("a\x01" "b\x1F"), "a b "},
      {"x\xEF\xBF\xBEy\xEF\xBF\xBFz", "xyz"},               // non-characters dropped
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
      {"bad\xFFz", "bad\xEF\xBF\xBDz"},                     // invalid byte
      {"cut\xC3", "cut\xEF\xBF\xBD"},                       // sequence cut at the end
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {"", ""},
  };
  for (auto const& c : cases) EXPECT_EQ(EscapeStrForXML(c.in), c.out) << c.in;
}

TEST(EscapeStrForXMLTest, EveryByteSequenceParsesBackAfterEscaping) {
  std::string all;
  // Starts at 1, leaving out NUL. In rising order no high byte is followed by one that completes
  // it, so the lone bytes all need repair.
  for (int i = 1; i < 256; ++i) all += static_cast<char>(i);
  all += "\xC3\xA9\xF0\x9F\x8E\xB5 quote\" amp& lt< tab\t";
  std::string xml = "<e v=\"" + EscapeStrForXML(all) + "\"/>";
  Doc d(xml);
  ASSERT_NE(d.doc, nullptr) << "escaped text does not parse";
  std::string back = decodeStrNode2(d.root(), "v").toStdString();
  // Just the well-formed tail can be compared, as control characters and stray bytes do not come
  // back as they were. The final tab survives because it was written as a reference.
  EXPECT_NE(back.find("\xC3\xA9\xF0\x9F\x8E\xB5 quote\" amp& lt< tab\t"), std::string::npos);
}

// Gives each test its own log file in its own folder. The logger is a single shared object, so it
// is closed in TearDown, which runs before the folder member is destroyed.
class OpenXMLFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QVLogging::getInstance()->openLogFile(dir.file("log.txt").c_str())); }
  void TearDown() override { QVLogging::getInstance()->closeLogFile(); }
  TempDir dir;
};

TEST_F(OpenXMLFileTest, WrongRootIsRefusedAndNamed) {
  std::string path = dir.file("list.xml");
  writeFileText(path, "<list><a/></list>");
  // A pointer that is neither null nor usable, so that the check below proves the refusal writes
  // null to it.
  xmlDoc* doc = reinterpret_cast<xmlDoc*>(1);
  xmlNode* node = nullptr;
  EXPECT_FALSE(openXMLFile(path.c_str(), "preferences", &doc, &node, 0, 0));
  EXPECT_EQ(doc, nullptr);
  EXPECT_NE(logged(dir).find("error: XML root node is NOT 'preferences' in '" + path + "'"), std::string::npos);
}

TEST_F(OpenXMLFileTest, OpensRootOrFirstChild) {
  std::string path = dir.file("p.xml");
  writeFileText(path, "<preferences><pref name=\"a\"/><pref/></preferences>");
  xmlDoc* doc = nullptr;
  xmlNode* node = nullptr;
  // The fifth argument chooses the node handed back: 0 gives the root, 1 its first child. The name
  // attribute tells the first pref from the second.
  ASSERT_TRUE(openXMLFile(path.c_str(), "preferences", &doc, &node, 0, 0));
  EXPECT_STREQ(reinterpret_cast<char const*>(node->name), "preferences");
  // The node lies inside the tree, so it must be read before this call.
  closeXMLFile(doc);
  ASSERT_TRUE(openXMLFile(path.c_str(), "preferences", &doc, &node, 1, 1));
  EXPECT_STREQ(reinterpret_cast<char const*>(node->name), "pref");
  EXPECT_EQ(decodeStrNode2(node, "name"), QVString("a"));
  closeXMLFile(doc);
  EXPECT_NE(logged(dir).find("XML parsed OK"), std::string::npos);
}

TEST_F(OpenXMLFileTest, RefusesMissingMalformedAndNullArguments) {
  std::string bad = dir.file("bad.xml");
  // The pref element is left open, which makes the closing tag a mismatch.
  writeFileText(bad, "<preferences><pref></preferences>");
  xmlDoc* doc = nullptr;
  xmlNode* node = nullptr;
  EXPECT_FALSE(openXMLFile(dir.file("none.xml").c_str(), "preferences", &doc, &node, 0, 0));
  EXPECT_FALSE(openXMLFile(bad.c_str(), "preferences", &doc, &node, 0, 0));
  EXPECT_EQ(doc, nullptr);
  // The path and the root name are each required, and a null in either place is refused with a
  // logged error.
  EXPECT_FALSE(openXMLFile(nullptr, "preferences", &doc, &node, 0, 1));
  EXPECT_FALSE(openXMLFile(bad.c_str(), nullptr, &doc, &node, 0, 0));
  std::string log = logged(dir);
  EXPECT_NE(log.find("error: XML not parsed successfully '" + bad + "'"), std::string::npos);
  EXPECT_NE(log.find("error: params not ok (NULL)"), std::string::npos);
}

// The parser's attribute handling is quadratic: an element with more than 1024 attributes is
// refused before it gets there, by every reader of whole files.
TEST_F(OpenXMLFileTest, AnElementWithTooManyAttributesIsRefusedUnparsed) {
  // Numbering keeps the names distinct. A repeated attribute would make the file malformed, and it
  // would then be refused for another reason than the count.
  auto element = [](int attributes) {
    std::string xml = "<preferences><pref";
    for (int i = 0; i < attributes; ++i) xml += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return xml + "/></preferences>";
  };
  std::string const ok = dir.file("ok.xml");
  std::string const refused = dir.file("refused.xml");
  // The two files sit on either side of the limit: 1024 attributes pass and 1025 do not.
  writeFileText(ok, element(1024));
  writeFileText(refused, element(1025));
  xmlDoc* doc = nullptr;
  xmlNode* node = nullptr;
  ASSERT_TRUE(openXMLFile(ok.c_str(), "preferences", &doc, &node, 1, 0));
  // The last attribute is still there, so nothing was dropped on the way to the limit.
  EXPECT_EQ(decodeIntNode(node, "a1023"), 1023);
  closeXMLFile(doc);
  EXPECT_FALSE(openXMLFile(refused.c_str(), "preferences", &doc, &node, 1, 0));
  EXPECT_EQ(doc, nullptr);
  EXPECT_EQ(readXmlDocument(refused.c_str()), nullptr);
  std::string bytes = "unchanged";
  EXPECT_FALSE(readXmlFileBytes(refused.c_str(), bytes));
  // A refusal empties the output, so the caller cannot mistake old bytes for the file's.
  EXPECT_TRUE(bytes.empty());
  EXPECT_NE(logged(dir).find("error: '" + refused + "' has an element with more than 1024 attributes: not read"),
            std::string::npos);
}

TEST_F(OpenXMLFileTest, NeverReadsExternalEntities) {
  std::string secret = dir.file("secret.txt");
  writeFileText(secret, "TOPSECRET");
  std::string path = dir.file("x.xml");
  writeFileText(path, "<!DOCTYPE preferences [<!ENTITY x SYSTEM \"file://" + secret +
                          "\">]><preferences><v>&x;</v></preferences>");
  xmlDoc* doc = nullptr;
  xmlNode* node = nullptr;
  // Either outcome passes: the file is refused, or it opens and the text of the other file is
  // absent.
  if (openXMLFile(path.c_str(), "preferences", &doc, &node, 0, 0)) {
    QVString text;
    XMLGetNodeContentString(node, text);
    EXPECT_FALSE(text.contains("TOPSECRET"));
    closeXMLFile(doc);
  }
}

TEST(WriteXmlHeaderUTF8Test, GoldenHeaderAndLocaleFreeNumbers) {
  // A decimal-comma locale as the process-wide one must not reach the file.
  std::locale previous = std::locale::global(std::locale("C"));
  char const* cPrevious = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string it returned.
  std::string savedC = cPrevious ? cPrevious : "C";
  // A null result means the locale is not installed. The std::locale constructor would then throw,
  // so it is guarded by this flag.
  bool haveGerman = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  if (haveGerman) std::locale::global(std::locale("de_DE.UTF-8"));

  // A stream takes the global locale when it is built, so it must come after the switch for the
  // test to mean anything.
  std::ostringstream out;
  writeXmlHeaderUTF8(out);
  // The header call leaves the stream set to four fixed decimals and plain digits. German rules
  // would give 0,5000 and dots between the thousands.
  out << 0.5 << " " << -3.0f << " " << 1234567;

  // Both locales go back before the comparison and the skip, so later tests do not inherit them.
  std::locale::global(previous);
  std::setlocale(LC_ALL, savedC.c_str());
  // The first three bytes are the UTF-8 byte order mark.
  std::string const golden =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
      "<!-- Velmorant data file. Copyright (c) the Velmorant developers. -->\n"
      "0.5000 -3.0000 1234567";
  EXPECT_EQ(out.str(), golden);
  // Skipping returns from the test, so it comes last and the comparison above still counts.
  if (!haveGerman) GTEST_SKIP() << "de_DE.UTF-8 is not installed; checked under the C locale only";
}
