// Cover pictures for the cover-art tests: solid PNGs and MP3 files whose ID3v2 tag carries
// one, written by TagLib into the test's temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/gl/PngFile.h"
#include "tests/tags/AudioFixtures.h"

namespace artwork {

inline std::vector<uint8_t> solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, 255});
  return px;
}

// The bytes of a PNG file written in `dir`.
inline std::string pngBytes(TempDir& dir, std::string const& name, std::vector<uint8_t> const& rgba, int w, int h) {
  std::string const path = dir.file(name);
  EXPECT_TRUE(writePngFile(path, rgba, w, h));
  return readFileText(path);
}

// An MP3 whose ID3v2 tag carries `png` as its cover; returns its path.
inline std::string taggedTrack(TempDir& dir, std::string const& name, std::string const& png) {
  std::string const path = dir.file(name);
  fixtures::writeFile(path, fixtures::mp3());
  TagLib::MPEG::File file(path.c_str());
  auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
  picture->setPicture(TagLib::ByteVector(png.data(), (unsigned)png.size()));
  file.ID3v2Tag(true)->addFrame(picture);
  EXPECT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
  return path;
}

}  // namespace artwork
