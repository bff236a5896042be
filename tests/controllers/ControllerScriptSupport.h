// Controller scripts written by a test into a folder of its own and put into the table.
#pragma once

#include <string>

#include "controllers/QVControllerScript.h"
#include "controllers/QVJavaScript.h"
#include "tests/support/TempDir.h"

class ControllerScriptTable {
 public:
  ~ControllerScriptTable() { deleteAllControllerScripts(); }

  std::string write(std::string const& name, std::string const& text) {
    std::string const path = dir.file(name);
    writeFileText(path, text);
    return path;
  }
  // Loads `text` with its identity into slot `slot`; null when the script was refused.
  QVControllerScript* add(int slot, std::string const& text) {
    auto* script = new QVControllerScript;
    if (!script->load(write("script" + std::to_string(slot) + ".js", text).c_str(), true)) {
      delete script;
      return nullptr;
    }
    delete controllerScripts()[slot];
    controllerScripts()[slot] = script;
    return script;
  }
  // An integer a script function answers; -1 when it does not.
  static int ask(QVControllerScript* script, char const* function) {
    int out = -1;
    QVJavaScript* engine = script->getScript();
    if (engine != nullptr) engine->callFunctionGetResultAsInt(function, 0, nullptr, out, -1);
    return out;
  }

  TempDir dir;
};

// Counts the calls the controller layer makes into it.
inline std::string const kRecordingScriptBody = R"(
var calls = {};
function count(name) { calls[name] = (calls[name] || 0) + 1; }
function controllerInit(id) { count('init'); }
function controllerDeinit(id) { count('deinit'); }
function timerTick(id) { count('tick'); }
function messageReceived(id, status, channel, data1, data2) { count('message'); lastData1 = data1; }
var lastAction = ''; var lastValue = 0; var lastData1 = -1;
function actionReceived(id, name, actionId, value) { count('action'); lastAction = name; lastValue = value; }
function calls_of(name) { return calls[name] || 0; }
function inits() { return calls_of('init'); }
function ticks() { return calls_of('tick'); }
function messages() { return calls_of('message'); }
function actions() { return calls_of('action'); }
function lastDelta() { return Math.round(lastValue * 1000); }
function lastNote() { return lastData1; }
function getLanguageVersion() { return 1; }
)";
