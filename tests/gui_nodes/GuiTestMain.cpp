#include "tests/support/gl/GuiTestRunner.h"

int main(int argc, char** argv) { return runGuiTests(argc, argv); }
