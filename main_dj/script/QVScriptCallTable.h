// The script call table: the names skin scripts (and controller scripts) use to drive the
// engine, each bound to a skin control and how to operate it, or to a function of its own for
// what no single control does. The table is constant and any thread may read it; a call runs
// on the thread that runs the script.
#pragma once

// A row's own function: the values and the deck as the call resolved them.
using TCallDjFunction = void (*)(int value1, int value2, int deck);

// How a row without a function operates its control.
enum TheControllerActionType : int {
  kControllerActionNone = 0,
  kControllerActionPress = 1,        // press with value1
  kControllerActionPressRelease = 2,
  kControllerActionSetSwitch = 3,    // switch set to value1 != 0
  kControllerActionMove = 4,         // move to value1 (0..127)
};

struct TCallDjEntry {
  char const* name;  // matched exactly, case-sensitively
  TCallDjFunction function;
  int kind;
  char const* control;  // action name of the control; null on rows with a function
  int global;           // 1: no deck argument
  int parameterCount;   // 1 global, 3 per deck
  int minimumArguments; // the call must pass more arguments than this, counting the name
  int defaultValue;     // for value arguments the script leaves out
};

TCallDjEntry const* getCallDjFunctions();
int getCallDjFunctionsTotal();

// Runs the row named `name` with the integers that followed the name (at most three are
// used). argumentCount counts the name and everything after it, as the script passed them.
// Unknown names and too few arguments are logged; a per-deck call for a deck above 1 does
// nothing.
void executeCallDj(char const* name, int argumentCount, int const* integers, int integerCount);

// Operates a control the way a controller does: kind 1 presses with value1, 2 presses and
// releases, 3 sets the switch, 4 moves the control; value2 is not used.
void controllerCallFunctionCallback(int kind, int action, int deck, int value1, int value2);
