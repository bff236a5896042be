// QVWavTag: the texts of a WAV file as one tag. A WAV file keeps them in a RIFF INFO list
// (IART, INAM, IPRD, IGNR, ICMT, ICRD, IPRT), an ID3v2 chunk, or both, and TagLib's own tag of a
// WAV file is the ID3v2 chunk alone, so the INFO list of most WAV files went unread. Each field
// is read from the ID3v2 chunk and, where that is empty, from the INFO list; a write goes into
// both, so that neither holds an older text that a later read could fall back to.
//
// A view over the file's two tags: it owns nothing and lives no longer than the file. One
// thread, like the file.
#pragma once

#include <taglib/tag.h>

#include <type_traits>

namespace TagLib::RIFF::WAV {
class File;
}

class QVWavTag : public TagLib::Tag {
 public:
  explicit QVWavTag(TagLib::RIFF::WAV::File& file);

  TagLib::String title() const override;
  TagLib::String artist() const override;
  TagLib::String album() const override;
  TagLib::String comment() const override;
  TagLib::String genre() const override;
  unsigned int year() const override;
  unsigned int track() const override;

  void setTitle(TagLib::String const& text) override;
  void setArtist(TagLib::String const& text) override;
  void setAlbum(TagLib::String const& text) override;
  void setComment(TagLib::String const& text) override;
  void setGenre(TagLib::String const& text) override;
  void setYear(unsigned int year) override;
  void setTrack(unsigned int track) override;

 private:
  // The first of the two tags that holds the field, in reading order.
  TagLib::String text(TagLib::String (TagLib::Tag::*field)() const) const;
  unsigned int number(unsigned int (TagLib::Tag::*field)() const) const;
  template <typename Value>
  void setBoth(void (TagLib::Tag::*setter)(Value), std::type_identity_t<Value> value);

  TagLib::Tag* tags_[2];  // the ID3v2 chunk, then the INFO list
};
