// Test executables stop at the first call made on a thread it does not belong to, whatever the
// build type. Linked into each test executable itself: in an archive, nothing would pull it in.
#include "common/ThreadCheck.h"

namespace {

struct FailFast {
  FailFast() { threadcheck::setFailFast(true); }
} const failFast;

}  // namespace
