// Stops the process-wide database's worker before the test binary exits, as the application
// does at shutdown, so that it never runs while statics are destroyed.
#include <gtest/gtest.h>

#include "database/QVDatabase.h"

namespace {

class LibraryTestEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { QVDatabase::getInstance()->stopAsyncOps(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new LibraryTestEnvironment);

}  // namespace
