/*
 * Calls prepareGraphicsProcess before GoogleTest reads its arguments and runs the tests.
 */
#include <gtest/gtest.h>

#include "platform/gl/GraphicsProcess.h"

int main(int argc, char** argv) {
  prepareGraphicsProcess();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
