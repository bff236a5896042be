// The file scanner reads the tags the database writes in one pass and every other tag XML
// allows the long way; the two must agree on what a tag holds, wherever in the file it lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "database/QVDatabaseFileScanner.h"
#include "tests/support/TempDir.h"

namespace {

struct ReadTag {
  std::string name;
  bool broken = false;
  bool empty = false;
  std::vector<std::pair<std::string, std::string>> attributes;
  bool valuesEndInZero = true;
};

class QVDatabaseFileScannerTest : public ::testing::Test {
 protected:
  // The start tags of a file, as the scanner reads them.
  std::vector<ReadTag> startTags(std::string const& xml) {
    std::string const path = dir_.file("scanned.xml");
    std::ofstream(path, std::ios::binary) << xml;
    QVDatabaseFileScanner scanner;
    EXPECT_TRUE(scanner.open(path));
    std::vector<ReadTag> tags;
    QVDatabaseFileScanner::Element e;
    while (scanner.next(e)) {
      if (!e.start) continue;
      ReadTag& tag = tags.emplace_back();
      tag.name = std::string(e.name);
      tag.broken = e.broken;
      tag.empty = e.empty;
      for (auto const& a : e.attributes) {
        tag.attributes.emplace_back(std::string(a.name), std::string(a.value));
        if (a.value.data()[a.value.size()] != '\0') tag.valuesEndInZero = false;
      }
    }
    return tags;
  }
  // The one tag inside a root element.
  ReadTag onlyTag(std::string const& tag) {
    std::vector<ReadTag> tags = startTags("<root>" + tag + "</root>");
    EXPECT_EQ(tags.size(), 2u) << tag;
    return tags.size() == 2 ? tags[1] : ReadTag();
  }

  TempDir dir_;
};

using Attributes = std::vector<std::pair<std::string, std::string>>;

TEST_F(QVDatabaseFileScannerTest, EveryFormOfTagReadsAsXmlHasIt) {
  struct Case {
    char const* tag;
    bool broken;
    bool empty;
    Attributes attributes;
  };
  Case const cases[] = {
      {"<t a=\"x\" b=\"\"/>", false, true, {{"a", "x"}, {"b", ""}}},
      {"<t a=\"x\"></t>", false, false, {{"a", "x"}}},
      {"<t/>", false, true, {}},
      {"<t  >\n</t>", false, false, {}},
      {"<t\ta=\"1\"\r\n b=\"2\" />", false, true, {{"a", "1"}, {"b", "2"}}},
      {"<t a='x \"q\"'/>", false, true, {{"a", "x \"q\""}}},
      {"<t a = \"x\"/>", false, true, {{"a", "x"}}},
      {"<t a=\"x&amp;y&lt;&#233;\"/>", false, true, {{"a", "x&y<\xC3\xA9"}}},
      {"<t a=\"&quot;&apos;&gt;&#x1F3B5;&#0065;\" b=\"&amp;&amp;\"/>", false, true, {{"a", "\"'>\xF0\x9F\x8E\xB5" "A"}, {"b", "&&"}}},
      // A tag read the long way after a value with a reference was looked at in one pass.
      {"<t a=\"x&amp;y\" b=\"1\t2\"/>", false, true, {{"a", "x&y"}, {"b", "1 2"}}},
      {"<t a=\"x&amp;y\" b='z'/>", false, true, {{"a", "x&y"}, {"b", "z"}}},
      {"<t a=\"1\t2\n3\"/>", false, true, {{"a", "1 2 3"}}},
      {"<t a=\"x>y\"/>", false, true, {{"a", "x>y"}}},
      {"<t a=\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5\"/>", false, true, {{"a", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"}}},
      {"<t caf\xC3\xA9=\"1\"/>", false, true, {{"caf\xC3\xA9", "1"}}},
      {"<t a=\"bad \xC3 byte\"/>", true, true, {}},
      {"<t a=\"no \xEF\xBF\xBE char\"/>", true, true, {}},
      {"<t a=\"ctl \x01\"/>", true, true, {}},
      {"<t a=\"x\"b=\"y\"/>", true, true, {}},
      {"<t a=\"x\"/ >", true, false, {}},
      {"<t a=\"x&nothing;\"/>", true, true, {}},
      {"<t a=\"x&amp y\"/>", true, true, {}},
      {"<t a=\"x&;\"/>", true, true, {}},
      {"<t a=\"&#0;\"/>", true, true, {}},
      {"<t a=\"&#xD800;\"/>", true, true, {}},
      {"<t a=\"&#x110000;\"/>", true, true, {}},
      {"<t a=\"&#x000000041;\"/>", true, true, {}},
      {"<t a/>", true, true, {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.tag);
    ReadTag const tag = onlyTag(c.tag);
    EXPECT_EQ(tag.name, "t");
    EXPECT_EQ(tag.broken, c.broken);
    if (!c.broken) {
      EXPECT_EQ(tag.empty, c.empty);
      EXPECT_EQ(tag.attributes, c.attributes);
      EXPECT_TRUE(tag.valuesEndInZero);
    }
  }
}

// Values are looked at many bytes at a time: whatever stops a value as it stands (a reference,
// a line end, a byte that is not UTF-8, the closing quote) must be seen at every place in
// such a group, and a value of any length read whole.
TEST_F(QVDatabaseFileScannerTest, WhatStopsAValueIsSeenAtEveryPlace) {
  struct Stop {
    char const* raw;
    char const* read;  // nullptr: the tag is broken
  };
  Stop const stops[] = {{"", ""},
                        {"&amp;", "&"},
                        {"&#x1F3B5;&lt;", "\xF0\x9F\x8E\xB5<"},
                        {"&amp", nullptr},
                        {"\t", " "},
                        {"\xC3\xA9", "\xC3\xA9"},
                        {"\xC3", nullptr},
                        {"\x1F", nullptr}};
  for (Stop const& stop : stops) {
    for (size_t at = 0; at <= 40; ++at) {
      std::string const before(at, 'a');
      std::string const after(at % 7, 'z');
      SCOPED_TRACE(std::string(stop.raw) + " after " + std::to_string(at) + " bytes");
      ReadTag const tag = onlyTag("<t v=\"" + before + stop.raw + after + "\" w=\"" + before + "\"/>");
      ASSERT_EQ(tag.broken, stop.read == nullptr);
      if (stop.read == nullptr) continue;
      EXPECT_EQ(tag.attributes, (Attributes{{"v", before + stop.read + after}, {"w", before}}));
      EXPECT_TRUE(tag.valuesEndInZero);
    }
  }
}

// The file comes in blocks of a megabyte: tags and values cut by a block's end, whether plain
// or needing the long way, read as the others.
TEST_F(QVDatabaseFileScannerTest, TagsAcrossTheFilesBlocksReadWhole) {
  std::string xml = "<root>\n";
  std::vector<std::string> values;
  for (int i = 0; xml.size() < 3 * (1u << 20) + 1000; ++i) {
    std::string value = std::to_string(i) + std::string(static_cast<size_t>(i % 97), 'x') + "\xC3\xA9";
    bool const needsDecoding = i % 5 == 0;
    values.push_back(needsDecoding ? value + "&" : value);
    xml += "<track n=\"" + std::to_string(i) + "\" v=\"" + value + (needsDecoding ? "&amp;" : "") + "\"/>\n";
  }
  xml += "</root>\n";
  std::vector<ReadTag> const tags = startTags(xml);
  ASSERT_EQ(tags.size(), values.size() + 1);
  for (size_t i = 0; i < values.size(); ++i) {
    ReadTag const& tag = tags[i + 1];
    ASSERT_FALSE(tag.broken) << i;
    ASSERT_EQ(tag.attributes, (Attributes{{"n", std::to_string(i)}, {"v", values[i]}})) << i;
    ASSERT_TRUE(tag.valuesEndInZero) << i;
  }
}

// However large the file, the reading holds a few blocks of it: small elements and elements
// larger than what is moved at a time alike.
TEST_F(QVDatabaseFileScannerTest, TheReadingHoldsAFewBlocksOfAFileOfAnySize) {
  for (size_t const valueBytes : {size_t{20}, size_t{300000}}) {
    std::string const path = dir_.file("large.xml");
    {
      std::ofstream out(path, std::ios::binary);
      out << "<root>\n";
      std::string const value(valueBytes, 'v');
      for (size_t written = 0; written < (24u << 20); written += valueBytes + 20) out << "<track v=\"" << value << "\"/>\n";
      out << "</root>\n";
    }
    QVDatabaseFileScanner scanner;
    ASSERT_TRUE(scanner.open(path));
    QVDatabaseFileScanner::Element e;
    size_t tracks = 0;
    size_t largestBuffer = 0;
    while (scanner.next(e)) {
      if (e.start && e.name == "track") ++tracks;
      largestBuffer = std::max(largestBuffer, scanner.bufferBytes());
    }
    EXPECT_FALSE(scanner.damaged());
    EXPECT_GT(tracks, (20u << 20) / (valueBytes + 20)) << valueBytes;
    EXPECT_LE(largestBuffer, size_t{4} << 20) << valueBytes;
  }
}

}  // namespace
