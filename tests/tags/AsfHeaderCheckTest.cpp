// The ASF attribute count check, on headers built here and on a file the tag writer saved.
#include "tags/AsfHeaderCheck.h"

#include <gtest/gtest.h>
#include <taglib/tbytevectorstream.h>

#include <chrono>
#include <string>

#include "common/QVLogging.h"
#include "tags/QVTag.h"
#include "tests/support/SanitizerSlowdown.h"
#include "tests/support/TempDir.h"
#include "tests/tags/AudioFixtures.h"

namespace {

// The length 16 is passed because the first two identifiers hold zero bytes: built as a plain C
// string, this one would stop after 10 bytes.
std::string const kHeaderId("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
std::string const kExtendedContentId("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50", 16);
std::string const kMetadataId("\xEA\xCB\xF8\xC5\xAF\x5B\x77\x48\x84\x67\xAA\x8C\x44\xFA\x4C\xCA", 16);

// Writes the low `bytes` bytes with the least significant first: le(300, 2) gives 0x2C 0x01.
// Higher bits are dropped, and `bytes` may be 8 at most, since a wider shift is undefined.
std::string le(uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
  return out;
}

// A header holding one attribute list of `count` entries followed by `payload` bytes.
std::string asfWithList(std::string const& listId, unsigned count, size_t payload) {
  // The size covers the list's own 26 bytes (16 identifier, 8 size, 2 count), so 60 payload bytes
  // give 86.
  std::string list = listId + le(26 + payload, 8) + le(count, 2) + std::string(payload, '\0');
  // Here 30 is 16 identifier, 8 size, 4 object count and 2 fixed bytes; with the 86-byte list the
  // header says 116.
  return kHeaderId + le(30 + list.size(), 8) + le(1, 4) + "\x01\x02" + list;
}

bool fits(std::string const& bytes) {
  TagLib::ByteVector data(bytes.data(), static_cast<unsigned>(bytes.size()));
  TagLib::ByteVectorStream stream(data);
  // Starting away from the beginning lets the tell() below show that the check rewinds the stream.
  stream.seek(5);
  bool result = asfAttributeCountsFit(stream);
  EXPECT_EQ(stream.tell(), 0);
  return result;
}

TEST(AsfHeaderCheckTest, AttributeCountsMustFitTheBytesAfterThem) {
  struct Case {
    char const* what;
    std::string bytes;
    bool fits;
  };
  // Ten content attributes need 10 * 6 = 60 bytes, so 59 fail; six metadata records need 72 and
  // have 60.
  Case const cases[] = {
      {"not an ASF file", std::string(64, 'x'), true},
      {"an empty list", asfWithList(kExtendedContentId, 0, 0), true},
      {"six bytes per content attribute", asfWithList(kExtendedContentId, 10, 60), true},
      {"one byte short", asfWithList(kExtendedContentId, 10, 59), false},
      {"twelve bytes per metadata record", asfWithList(kMetadataId, 5, 60), true},
      {"metadata records in too few bytes", asfWithList(kMetadataId, 6, 60), false},
      {"tens of thousands in a few bytes", asfWithList(kExtendedContentId, 65535, 100), false},
  };
  for (Case const& c : cases) EXPECT_EQ(fits(c.bytes), c.fits) << c.what;
}

TEST(AsfHeaderCheckTest, TagsWrittenBySavingFitAndAFileThatDoesNotFitOpensWithoutTags) {
  TempDir dir;
  std::string const good = dir.file("good.wma");
  fixtures::writeFile(good, fixtures::wma());
  {
    QVTag tag;
    ASSERT_TRUE(tag.open(QVString::fromUtf8(good)));
    ASSERT_TRUE(tag.setField(1, QVString("Artist")));
    ASSERT_TRUE(tag.save());
  }
  std::string const bytes = readFileText(good);
  EXPECT_TRUE(fits(bytes));
  QVTag tag;
  ASSERT_TRUE(tag.open(QVString::fromUtf8(good)));
  QVString artist;
  tag.getField(1, &artist);
  EXPECT_EQ(artist, QVString("Artist"));

  std::string const bad = dir.file("Someone - Song.wma");
  writeFileText(bad, asfWithList(kExtendedContentId, 65535, 100));
  auto const started = std::chrono::steady_clock::now();
  // The same object is reused, so reading "Someone" below also shows that the previous file's
  // "Artist" is gone.
  ASSERT_TRUE(tag.open(QVString::fromUtf8(bad)));
  // Opening must not take time in proportion to the 65535 entries the list claims.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(testsupport::scaledWaitMs(1000)));
  tag.getField(1, &artist);
  EXPECT_EQ(artist, QVString("Someone"));  // from the file name, as for any unreadable file
  int rate, channels, bits, kbps, lengthMs, fileBytes;
  EXPECT_FALSE(tag.getAudioProperties(rate, channels, bits, kbps, lengthMs, fileBytes));
}

}  // namespace
