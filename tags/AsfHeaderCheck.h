// A damaged ASF (WMA) file can declare tens of thousands of tag attributes in a few bytes:
// the tag library then makes every one of them from nothing, for seconds per file. This
// check finds such a header before the file is handed to it.
#pragma once

#include <taglib/tiostream.h>

// False when an ASF header holds an attribute list whose count needs more bytes than the file
// has after it. The stream is left at its start. Other files always pass.
bool asfAttributeCountsFit(TagLib::IOStream& stream);
