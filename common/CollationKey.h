// The collation key of QVString::icmpKeyUtf8, appended to a buffer: for building the keys of
// many texts (a library's titles) one after the other into one block of memory, with no key
// of its own per text. Called on any thread; each thread uses a collator of its own.
#pragma once

#include <string>
#include <string_view>

namespace collationkey {

// Appends the key of this UTF-8 text (QVString::icmpKeyUtf8's bytes) to `out`; nothing when
// the collator cannot be had or fails.
void appendIcmpKeyUtf8(std::string_view utf8, std::string& out);

}  // namespace collationkey
