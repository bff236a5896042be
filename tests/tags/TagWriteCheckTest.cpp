/*
 * Retags a copy of an audio file through QVTag and lets TagWriteCheck compare it with the
 * untouched source. The check is built from a FileRef holding the expected tags, then called with
 * the written file first and the source second. The good result must pass before damaged versions
 * of it are tried.
 */
#include "tags/TagWriteCheck.h"

#include <gtest/gtest.h>

#include <string>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include "tags/QVTag.h"
#include "tags/TagFileStream.h"
#include "tests/support/TempDir.h"
#include "tests/tags/AudioFixtures.h"

namespace {

using TagLib::ByteVector;

// A retagged file is accepted against the file it came from; the same file with one
// audio byte changed, with audio bytes taken out, or with another title than expected is not.
TEST(TagWriteCheckTest, AcceptsOnlyTheExpectedTagsOverTheSameAudio) {
  struct Format {
    char const* ext;
    ByteVector bytes;
  };
  Format const formats[] = {{"mp3", fixtures::mp3()}, {"flac", fixtures::flac()}, {"wav", fixtures::wav()}};
  // Bytes 16 to 47 of the payload, used as a pattern to find audio inside the finished file.
  ByteVector const audioMark = fixtures::payload(64).mid(16, 32);
  for (Format const& f : formats) {
    SCOPED_TRACE(f.ext);
    TempDir dir;
    std::string const before = dir.file(std::string("before.") + f.ext);
    std::string const after = dir.file(std::string("after.") + f.ext);
    fixtures::writeFile(before, f.bytes);
    fixtures::writeFile(after, f.bytes);
    {
      QVTag tag;
      ASSERT_TRUE(tag.open(QVString::fromUtf8(after)));
      ASSERT_TRUE(tag.setField(2, std::string(3000, 't').c_str()));  // moves the audio
      ASSERT_TRUE(tag.setField(9, "3"));
      ASSERT_TRUE(tag.save());
    }
    TagLib::FileRef retagged(after.c_str());
    ASSERT_FALSE(retagged.isNull());
    TagWriteCheck const check(&retagged);
    ByteVector const good = fixtures::readFile(after);

    // Each call overwrites the retagged file and opens new streams on both, so no stream holds
    // bytes from an earlier call.
    auto verdict = [&](ByteVector const& written) {
      fixtures::writeFile(after, written);
      TagFileStream w(after), b(before);
      return check(w, b);
    };
    EXPECT_TRUE(verdict(good));
    ByteVector flipped = good;
    // rfind gives -1 when the pattern is absent; the assertion stops the test before that could be
    // used as an index.
    int const at = flipped.rfind(audioMark);
    ASSERT_GT(at, 0);
    // Flipping the lowest bit always changes the byte and leaves the file's length alone.
    flipped[at + 5] = char(flipped[at + 5] ^ 0x01);
    EXPECT_FALSE(verdict(flipped)) << "one audio byte changed";
    ByteVector cut = good.mid(0, static_cast<unsigned int>(at));
    cut.append(good.mid(static_cast<unsigned int>(at) + 32));
    EXPECT_FALSE(verdict(cut)) << "32 audio bytes taken out";

    TagLib::FileRef other(before.c_str());
    // Changed in memory only and never saved, so the source on disk keeps its tags.
    other.tag()->setTitle("Another");
    TagWriteCheck const otherCheck(&other);
    // The last verdict left the shortened bytes in the file; with the good ones back, only the
    // title can cause the refusal.
    fixtures::writeFile(after, good);
    TagFileStream w(after), b(before);
    EXPECT_FALSE(otherCheck(w, b)) << "another title";
  }
}

}  // namespace
