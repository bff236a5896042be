// The Ogg audio check against the tag writer's own output: an Ogg Vorbis file whose comment
// grew from one page to many (every later page renumbered) passes as it is written, and fails
// for each kind of damage a writer could do to the pages around it, even with checksums made
// to match.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <taglib/tbytevectorstream.h>

#include "tags/OggAudioCheck.h"
#include "tags/OggPages.h"
#include "tags/QVTag.h"
#include "tests/codecs/GeneratedAudio.h"
#include "tests/support/TempDir.h"
#include "tests/tags/AudioFixtures.h"

namespace {

using TagLib::ByteVector;

struct PageAt {
  unsigned offset;
  unsigned sizeBytes;
};

std::vector<PageAt> pagesOf(ByteVector const& file) {
  std::vector<PageAt> pages;
  for (unsigned at = 0; at + 27 <= file.size() && file.mid(at, 4) == "OggS";) {
    unsigned const segments = static_cast<unsigned char>(file[at + 26]);
    unsigned size = 27 + segments;
    for (unsigned i = 0; i < segments; ++i) size += static_cast<unsigned char>(file[at + 27 + i]);
    pages.push_back({at, size});
    at += size;
  }
  return pages;
}

// Gives the page its right checksum again, as a writer that damaged it would have.
void reseal(ByteVector& file, PageAt page) {
  uint32_t const crc = oggPageChecksum(file.mid(page.offset, page.sizeBytes));
  ByteVector const bytes = ByteVector::fromUInt(crc, false);
  for (unsigned i = 0; i < 4; ++i) file[page.offset + 22 + i] = bytes[i];
}

OggAudio compare(ByteVector written, ByteVector before) {
  TagLib::ByteVectorStream now(written);
  TagLib::ByteVectorStream was(before);
  return compareOggAudio(now, was);
}

class OggAudioCheckTest : public ::testing::Test {
 protected:
  // A file and our save of it with a comment of `commentChars`. (TagLib saving through its own
  // file stream was seen to leave the last page with its old number: the check refuses that.)
  void retag(char const* encoder, int rate, size_t commentChars) {
    std::string const path = dir.file("song.ogg");
    ASSERT_TRUE(writeAudioFixture(path, {"ogg", encoder, rate, 2, 3 * 44100, 128000}));
    before = fixtures::readFile(path);
    QVTag tag;
    ASSERT_TRUE(tag.open(QVString::fromUtf8(path)));
    ASSERT_TRUE(tag.setField(7, std::string(commentChars, 'c').c_str()));
    ASSERT_TRUE(tag.save());
    written = fixtures::readFile(path);
  }

  TempDir dir;
  ByteVector before;
  ByteVector written;
};

TEST_F(OggAudioCheckTest, PassesTheWritersPagesAndFailsEachDamage) {
  ASSERT_NO_FATAL_FAILURE(retag("libvorbis", 44100, 200000));
  std::vector<PageAt> const beforePages = pagesOf(before);
  std::vector<PageAt> const pages = pagesOf(written);
  ASSERT_GT(pages.size(), beforePages.size() + 10) << "the comment spreads over many new pages";
  PageAt const last = pages.back();
  PageAt const firstAudio = pages[pages.size() - (beforePages.size() - 2)];  // Vorbis: two header pages
  PageAt const lastHeader = pages[pages.size() - (beforePages.size() - 1)];

  struct Case {
    char const* name;
    std::function<void(ByteVector&)> damage;
    OggAudio expected;
  } const cases[] = {
      {"as written", [](ByteVector&) {}, OggAudio::same},
      {"a byte of audio", [&](ByteVector& f) { f[last.offset + last.sizeBytes - 1] ^= 1; reseal(f, last); },
       OggAudio::changed},
      {"a granule position", [&](ByteVector& f) { f[last.offset + 6] ^= 1; reseal(f, last); }, OggAudio::changed},
      {"a page number", [&](ByteVector& f) { f[firstAudio.offset + 18] ^= 1; reseal(f, firstAudio); },
       OggAudio::changed},
      {"a checksum", [&](ByteVector& f) { f[last.offset + 22] ^= 1; }, OggAudio::changed},
      {"the setup header", [&](ByteVector& f) { f[firstAudio.offset - 1] ^= 1; reseal(f, lastHeader); },
       OggAudio::changed},
      {"a byte after the stream", [](ByteVector& f) { f.append('x'); }, OggAudio::changed},
      {"the last page cut short", [](ByteVector& f) { f.resize(f.size() - 10); }, OggAudio::changed},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    ByteVector damaged = written;
    c.damage(damaged);
    EXPECT_EQ(compare(damaged, before), c.expected);
  }
}

// Opus and a comment that still fits its page (no page renumbered) pass as written.
TEST_F(OggAudioCheckTest, PassesOpusAndACommentOnItsOwnPage) {
  ASSERT_NO_FATAL_FAILURE(retag("libopus", 48000, 200000));
  EXPECT_EQ(compare(written, before), OggAudio::same);
  ASSERT_NO_FATAL_FAILURE(retag("libvorbis", 44100, 60000));
  EXPECT_EQ(pagesOf(written).size(), pagesOf(before).size());
  EXPECT_EQ(compare(written, before), OggAudio::same);
}

// A FLAC comment block that loses its "last block" mark, checksum resealed, is caught.
TEST_F(OggAudioCheckTest, FailsAFlacCommentThatLostItsLastBlockMark) {
  std::string const path = dir.file("flac.ogg");
  ASSERT_TRUE(writeAudioFixture(path, {"ogg", "flac", 44100, 2, 44100}));
  ByteVector const flac = fixtures::readFile(path);
  PageAt const comment = pagesOf(flac).at(1);
  unsigned const firstByte = comment.offset + 27 + static_cast<unsigned char>(flac[comment.offset + 26]);
  ASSERT_EQ(static_cast<unsigned char>(flac[firstByte]), 0x84) << "the comment is the last block";
  ByteVector unmarked = flac;
  unmarked[firstByte] = 0x04;
  reseal(unmarked, comment);
  EXPECT_EQ(compare(flac, flac), OggAudio::same);
  EXPECT_EQ(compare(unmarked, flac), OggAudio::changed);
}

// Streams the check cannot count the headers of are left to the other checks.
TEST_F(OggAudioCheckTest, OtherFilesAreUnknown) {
  EXPECT_EQ(compare(fixtures::wav(), fixtures::wav()), OggAudio::unknown);
  ByteVector const empty;
  EXPECT_EQ(compare(empty, empty), OggAudio::unknown);
}

}  // namespace
