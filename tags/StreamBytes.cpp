/*
 * Compares two stream ranges block by block, stopping at the first difference.
 */
#include "tags/StreamBytes.h"

#include <algorithm>

namespace {

constexpr long kCompareBlockBytes = 256 * 1024;

}  // namespace

bool sameStreamBytes(TagLib::IOStream& a, long aAt, TagLib::IOStream& b, long bAt, long bytes) {
  for (long done = 0; done < bytes; done += kCompareBlockBytes) {
    unsigned long const n = static_cast<unsigned long>(std::min(kCompareBlockBytes, bytes - done));
    a.seek(aAt + done);
    b.seek(bAt + done);
    TagLib::ByteVector const left = a.readBlock(n);
    // The size is tested first, because two streams that end early at the same point would
    // otherwise compare equal.
    if (left.size() != n || left != b.readBlock(n)) return false;
  }
  return true;
}
