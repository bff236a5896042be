/*
 * Stores cover art in small audio files through TagLib's own format classes and checks which
 * picture getTagPicture then hands back for the same path. The TagLib object that writes sits in
 * an inner block, so it is closed before pictureOf opens the file again through a FileRef. The
 * picture constants hold different text, so the returned bytes show which tag or entry won. The
 * later tests turn to input that must give no picture, and to the same lookup made through QVTag.
 */
#include "tags/TagPicture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>

#include "tags/QVTag.h"
#include "tests/support/TempDir.h"
#include "tests/tags/AudioFixtures.h"

namespace {

using TagLib::ByteVector;

// The number is the byte count of the text, 17 here, and has to change with it: a larger count
// would read past the literal.
ByteVector const kFront("front cover bytes", 17);
ByteVector const kBack("back cover bytes", 16);
ByteVector const kApe("ape cover bytes", 15);

// The caller gets a bare pointer. Passing it to addFrame gives it to the tag, which deletes it, so
// one frame must not be added twice.
TagLib::ID3v2::AttachedPictureFrame* apic(ByteVector const& bytes, TagLib::ID3v2::AttachedPictureFrame::Type type) {
  auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
  frame->setType(type);
  frame->setMimeType("image/jpeg");
  frame->setPicture(bytes);
  return frame;
}

// The APE cover item: the picture's file name, a zero byte, the picture.
TagLib::APE::Item apeCover(ByteVector const& value) { return TagLib::APE::Item("COVER ART (FRONT)", value, true); }

// For kApe this gives 9 + 1 + 15 = 25 bytes. For an empty picture it gives 10 bytes that end in
// the zero byte, a name with nothing behind it.
ByteVector named(ByteVector const& picture) {
  ByteVector v("cover.jpg", 9);
  v.append('\0');
  v.append(picture);
  return v;
}

// What getTagPicture hands out for the file, as text ("" for no picture).
std::string pictureOf(std::string const& path) {
  TagLib::FileRef ref(path.c_str());
  // Both start with values that no result should have, so the null check below passes only if
  // getTagPicture itself cleared the pointer.
  char* data = reinterpret_cast<char*>(1);
  int size = -1;
  if (!getTagPicture(ref, &data, &size)) {
    // An EXPECT, since the ASSERT macros return without a value and won't compile in a function
    // that returns a string.
    EXPECT_EQ(data, nullptr);
    return "";
  }
  std::unique_ptr<char[]> owned(data);  // the caller frees it as an array
  return std::string(owned.get(), static_cast<size_t>(size));
}

// The test framework builds a new fixture for each test, so no test sees another's files. Rows
// within one test share a directory and reuse the same file name.
class TagPictureTest : public ::testing::Test {
 protected:
  std::string file(std::string const& name) { return dir.file(name); }
  TempDir dir;
};

TEST_F(TagPictureTest, Mp3PrecedenceId3BeforeApeAndFirstPictureWins) {
  using Type = TagLib::ID3v2::AttachedPictureFrame::Type;
  // An empty function means that the row's file does not get that kind of tag.
  struct Case {
    char const* label;
    std::function<void(TagLib::ID3v2::Tag*)> id3;
    std::function<void(TagLib::APE::Tag*)> ape;
    std::string expected;
  };
  // The rows with an odd APE item expect no picture: a bare kApe has no zero byte to mark where
  // the picture starts, and the name alone has no bytes after it.
  std::vector<Case> const cases = {
      {"id3 and ape", [](TagLib::ID3v2::Tag* t) { t->addFrame(apic(kFront, Type::FrontCover)); },
       [](TagLib::APE::Tag* t) { t->setItem("COVER ART (FRONT)", apeCover(named(kApe))); }, "front cover bytes"},
      {"id3 without pictures", [](TagLib::ID3v2::Tag* t) { t->setTitle("t"); },
       [](TagLib::APE::Tag* t) { t->setItem("COVER ART (FRONT)", apeCover(named(kApe))); }, "ape cover bytes"},
      {"back cover first",
       [](TagLib::ID3v2::Tag* t) {
         // Added before the front cover on purpose: the order of the frames decides, not their
         // picture type.
         t->addFrame(apic(kBack, Type::BackCover));
         t->addFrame(apic(kFront, Type::FrontCover));
       },
       nullptr, "back cover bytes"},
      {"ape without zero byte", nullptr, [](TagLib::APE::Tag* t) { t->setItem("COVER ART (FRONT)", apeCover(kApe)); },
       ""},
      {"ape with only a name", nullptr,
       [](TagLib::APE::Tag* t) { t->setItem("COVER ART (FRONT)", apeCover(named(ByteVector()))); }, ""},
      {"no tags", nullptr, nullptr, ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    // Written anew for each row, so that tags saved by the row before don't carry over.
    fixtures::writeFile(file("p.mp3"), fixtures::mp3());
    {
      TagLib::MPEG::File mp3(file("p.mp3").c_str());
      int tags = 0;
      if (c.id3) {
        c.id3(mp3.ID3v2Tag(true));
        tags |= TagLib::MPEG::File::ID3v2;
      }
      if (c.ape) {
        mp3.APETag(true)->setTitle("keeps the APE tag from being dropped as empty");
        c.ape(mp3.APETag());
        tags |= TagLib::MPEG::File::APE;
      }
      // With neither tag the fixture stays as it was written, which is the "no tags" row.
      if (tags != 0) {
        ASSERT_TRUE(mp3.save(tags));
      }
    }
    EXPECT_EQ(pictureOf(file("p.mp3")), c.expected);
  }
}

TEST_F(TagPictureTest, FlacFallsBackToItsId3Tag) {
  // Some rippers put an ID3v2 tag in front of FLAC data; TagLib reads it but will not write it.
  TagLib::ID3v2::Tag id3;
  // The rendered tag goes in front of the FLAC bytes by hand, and the first lookup has only this
  // picture to find.
  id3.addFrame(apic(kFront, TagLib::ID3v2::AttachedPictureFrame::FrontCover));
  ByteVector bytes = id3.render();
  bytes.append(fixtures::flac());
  fixtures::writeFile(file("p.flac"), bytes);
  EXPECT_EQ(pictureOf(file("p.flac")), "front cover bytes");

  {
    TagLib::FLAC::File flac(file("p.flac").c_str());
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setData(kBack);
    // The file takes ownership of the picture. Its bytes differ from those in the ID3 tag, so the
    // lookup below shows which source is preferred.
    flac.addPicture(picture);
    ASSERT_TRUE(flac.save());
  }
  EXPECT_EQ(pictureOf(file("p.flac")), "back cover bytes");  // the picture block comes first
}

TEST_F(TagPictureTest, Mp4FirstCoverDecides) {
  struct Case {
    char const* label;
    std::vector<ByteVector> covers;
    std::string expected;
  };
  // An empty first cover ends the search: the row expects no picture although kFront stands
  // second.
  std::vector<Case> const cases = {
      {"one cover", {kFront}, "front cover bytes"},
      {"empty first cover", {ByteVector(), kFront}, ""},
      {"two covers", {kBack, kFront}, "back cover bytes"},
      {"no covers", {}, ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label);
    fixtures::writeFile(file("p.m4a"), fixtures::m4a());
    {
      TagLib::MP4::File mp4(file("p.m4a").c_str());
      TagLib::MP4::CoverArtList list;
      for (ByteVector const& cover : c.covers) list.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, cover));
      mp4.tag()->setTitle("t");
      // Without covers the item is left out altogether, so that row tests a missing item and not
      // an empty list.
      if (!c.covers.empty()) mp4.tag()->setItem("covr", list);
      ASSERT_TRUE(mp4.save());
    }
    EXPECT_EQ(pictureOf(file("p.m4a")), c.expected);
  }
}

TEST_F(TagPictureTest, WmaAndApeFiles) {
  fixtures::writeFile(file("p.wma"), fixtures::wma());
  {
    TagLib::ASF::File wma(file("p.wma").c_str());
    ASSERT_TRUE(wma.isValid());
    TagLib::ASF::Picture picture;
    picture.setType(TagLib::ASF::Picture::FrontCover);
    picture.setMimeType("image/jpeg");
    picture.setPicture(kFront);
    wma.tag()->setAttribute("WM/Picture", TagLib::ASF::Attribute(picture));
    ASSERT_TRUE(wma.save());
  }
  EXPECT_EQ(pictureOf(file("p.wma")), "front cover bytes");

  fixtures::writeFile(file("p.ape"), fixtures::payload(2000));
  {
    TagLib::APE::File ape(file("p.ape").c_str());
    ASSERT_TRUE(ape.isValid());
    ape.APETag(true)->setTitle("t");
    ape.APETag()->setItem("COVER ART (FRONT)", apeCover(named(kApe)));
    ASSERT_TRUE(ape.save());
  }
  EXPECT_EQ(pictureOf(file("p.ape")), "ape cover bytes");
}

TEST_F(TagPictureTest, NoPictureCases) {
  fixtures::writeFile(file("p.wav"), fixtures::wav());
  EXPECT_EQ(pictureOf(file("p.wav")), "");  // a container without a picture reader
  // The extension says FLAC but the 100 bytes hold no FLAC stream, so the lookup has to cope with
  // a file that can't be parsed.
  fixtures::writeFile(file("junk.flac"), ByteVector(100, 'j'));
  EXPECT_EQ(pictureOf(file("junk.flac")), "");
  EXPECT_EQ(pictureOf(file("missing.mp3")), "");

  TagLib::FileRef ref(file("p.wav").c_str());
  int size = 0;
  EXPECT_FALSE(getTagPicture(ref, nullptr, &size));
  char* data = nullptr;
  EXPECT_FALSE(writeCover(ByteVector(), &data, &size));
  EXPECT_EQ(data, nullptr);
  // kFront is not empty, so the null pointer is the only reason left for refusing.
  EXPECT_FALSE(writeCover(kFront, nullptr, &size));
}

TEST_F(TagPictureTest, QVTagHandsOutTheSamePicture) {
  fixtures::writeFile(file("p.mp3"), fixtures::mp3());
  {
    TagLib::MPEG::File mp3(file("p.mp3").c_str());
    mp3.ID3v2Tag(true)->addFrame(apic(kFront, TagLib::ID3v2::AttachedPictureFrame::FrontCover));
    ASSERT_TRUE(mp3.save());
  }
  QVTag tag;
  char* data = nullptr;
  int size = 0;
  EXPECT_FALSE(tag.getPictureData(&data, &size));  // not opened
  ASSERT_TRUE(tag.open(QVString::fromUtf8(file("p.mp3"))));
  // On success the caller owns the array, as with getTagPicture, and frees it with delete[] below.
  ASSERT_TRUE(tag.getPictureData(&data, &size));
  EXPECT_EQ(std::string(data, static_cast<size_t>(size)), "front cover bytes");
  delete[] data;
}

}  // namespace
