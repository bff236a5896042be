// Byte-for-byte comparison of two ranges of two tag library streams, read a block at a time so
// that a large audio part never sits in memory whole. Used by the checks that a retagged file
// kept its audio.
#pragma once

#include <taglib/tiostream.h>

// Whether `bytes` bytes from `aAt` in `a` equal those from `bAt` in `b`; false where either
// stream ends first. Leaves both positions anywhere.
bool sameStreamBytes(TagLib::IOStream& a, long aAt, TagLib::IOStream& b, long bAt, long bytes);
