// The "last metadata block" mark of a FLAC stream inside Ogg. The tag writer rewrites the
// comment block with a bare block type, so where the comment was the last block the mark is
// gone and a reader takes the first audio frame for metadata (the tag reader itself then
// finds no audio). The save reads the mark before the writer runs and, where it was there,
// puts it back on the written copy and gives that page its checksum again; the write check
// that follows still compares every header with the file as it was.
//
// Free functions over the save's own stream (its writes go to the copy), on the saving thread.
#pragma once

#include <taglib/tiostream.h>

// Whether `stream` is one Ogg FLAC stream whose last header packet carries the mark.
bool oggFlacLastBlockMarked(TagLib::IOStream& stream);

// Sets the mark on the last header packet where it is missing and reseals its page. True when
// the stream now carries the mark on a page with a valid checksum; false (the stream perhaps
// unchanged) where its headers cannot be read. The stream's position is kept.
bool markOggFlacLastBlock(TagLib::IOStream& stream);
