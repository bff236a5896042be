/*
 * Answers a WAV file's tag calls from two tags at once. The getters go through text() or number(),
 * which walk tags_ and stop at the first filled value, and the setters go through setBoth(), which
 * visits both. A pointer to a TagLib::Tag member picks the field, and because those members are
 * virtual the same pointer reaches either kind of tag.
 */
#include "tags/QVWavTag.h"

#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/wavfile.h>

// The order here is the reading order: swapping the two would let the INFO list win over the ID3v2
// chunk.
QVWavTag::QVWavTag(TagLib::RIFF::WAV::File& file) : tags_{file.ID3v2Tag(), file.InfoTag()} {}

TagLib::String QVWavTag::text(TagLib::String (TagLib::Tag::*field)() const) const {
  for (TagLib::Tag const* tag : tags_) {
    if (tag == nullptr) continue;
    TagLib::String const found = (tag->*field)();
    if (!found.isEmpty()) return found;
  }
  return TagLib::String();
}

// TagLib gives 0 for a year or track that is not set, so 0 means "look further": 0 in the first
// tag and 1998 in the second gives 1998.
unsigned int QVWavTag::number(unsigned int (TagLib::Tag::*field)() const) const {
  for (TagLib::Tag const* tag : tags_) {
    if (tag == nullptr) continue;
    if (unsigned int const found = (tag->*field)(); found != 0) return found;
  }
  return 0;
}

TagLib::String QVWavTag::title() const { return text(&TagLib::Tag::title); }
TagLib::String QVWavTag::artist() const { return text(&TagLib::Tag::artist); }
TagLib::String QVWavTag::album() const { return text(&TagLib::Tag::album); }
TagLib::String QVWavTag::comment() const { return text(&TagLib::Tag::comment); }
TagLib::String QVWavTag::genre() const { return text(&TagLib::Tag::genre); }
unsigned int QVWavTag::year() const { return number(&TagLib::Tag::year); }
unsigned int QVWavTag::track() const { return number(&TagLib::Tag::track); }

// type_identity_t keeps `value` out of template deduction, so Value comes from the setter alone.
// Otherwise setTitle would deduce both String const& and String, and not compile.
template <typename Value>
void QVWavTag::setBoth(void (TagLib::Tag::*setter)(Value), std::type_identity_t<Value> value) {
  for (TagLib::Tag* tag : tags_)
    if (tag != nullptr) (tag->*setter)(value);
}

void QVWavTag::setTitle(TagLib::String const& value) { setBoth(&TagLib::Tag::setTitle, value); }
void QVWavTag::setArtist(TagLib::String const& value) { setBoth(&TagLib::Tag::setArtist, value); }
void QVWavTag::setAlbum(TagLib::String const& value) { setBoth(&TagLib::Tag::setAlbum, value); }
void QVWavTag::setComment(TagLib::String const& value) { setBoth(&TagLib::Tag::setComment, value); }
void QVWavTag::setGenre(TagLib::String const& value) { setBoth(&TagLib::Tag::setGenre, value); }
void QVWavTag::setYear(unsigned int value) { setBoth(&TagLib::Tag::setYear, value); }
void QVWavTag::setTrack(unsigned int value) { setBoth(&TagLib::Tag::setTrack, value); }
