// The first cover picture embedded in an audio file's tags, whatever the container, handed out
// as a copy of its encoded bytes (JPEG, PNG or whatever the tag holds; nothing is decoded).
// The artwork displays call this through QVTag::getPictureData on their own threads, each with
// its own file reference. The caller owns the array it gets and frees it with delete[].
#pragma once

#include <taglib/fileref.h>
#include <taglib/tbytevector.h>

namespace TagLib {
namespace ID3v2 {
class Tag;
}
namespace APE {
class Tag;
}
namespace ASF {
class File;
}
namespace FLAC {
class File;
}
namespace MP4 {
class File;
}
}  // namespace TagLib

// True with `*data` a new array of `*size` bytes; false with `*data` null when the file has
// no picture, an empty one, or cannot be read. `data` and `size` must not be null.
bool getTagPicture(TagLib::FileRef const& ref, char** data, int* size);
// Copies non-empty bytes into a new array; false for an empty picture or a null `data`.
bool writeCover(TagLib::ByteVector const& bytes, char** data, int* size);

bool extractID3(TagLib::ID3v2::Tag* tag, char** data, int* size);
bool extractAPE(TagLib::APE::Tag* tag, char** data, int* size);
bool extractASF(TagLib::ASF::File* file, char** data, int* size);
bool extractFLAC(TagLib::FLAC::File* file, char** data, int* size);
bool extractMP4(TagLib::MP4::File* file, char** data, int* size);
