/*
 * Creates the engine behind the interface and looks after the parameter trees exchanged with
 * scripts. Releasing and printing both recurse through items, so nested arrays are covered too.
 * freeParams releases a whole counted array, while freeParamArrays empties one value that itself
 * stays in place, such as a result on the stack.
 */
#include "controllers/QVJavaScript.h"

#include <string>

#include "common/QVLogging.h"
#include "controllers/QVJavaScript_Core.h"

QVJavaScript* QVJavaScript::create(char const* source) { return new QVJavaScript_Core(source); }

void QVJavaScript::freeParamArrays(TJSParam* param) {
  if (param == nullptr || param->items == nullptr) return;
  // TJSParam has no destructor that frees items, so nested arrays must go before delete[] or they
  // leak.
  for (int i = 0; i < param->itemCount; ++i) freeParamArrays(&param->items[i]);
  delete[] param->items;
  // Cleared so that a second call on the same value does nothing.
  param->items = nullptr;
  param->itemCount = 0;
}

void QVJavaScript::freeParams(TJSParam*& params, int count) {
  if (params == nullptr) return;
  for (int i = 0; i < count; ++i) freeParamArrays(&params[i]);
  delete[] params;
  params = nullptr;
}

void QVJavaScript::printFuncParams(char const* name, int count, TJSParam* params) {
  QVLOG("%s (%d params)", name ? name : "", count);
  if (params == nullptr) return;
  for (int i = 0; i < count; ++i) printParam(&params[i], 2, i);
}

void QVJavaScript::printParam(TJSParam* param, int indent, int index) {
  if (param == nullptr) return;
  // Item 1 of a top-level array prints as param[1] behind four spaces (2 + 2); a negative index
  // drops the brackets.
  std::string label(indent > 0 ? static_cast<size_t>(indent) : 0, ' ');
  label += index < 0 ? std::string("param") : "param[" + std::to_string(index) + "]";
  char const* l = label.c_str();
  switch (param->type) {
    case TJSParam::kInt:
      QVLOG("%s=%d (int)", l, param->intValue);
      break;
    case TJSParam::kFloat:
      QVLOG("%s=%f (float)", l, static_cast<double>(param->floatValue));
      break;
    case TJSParam::kBool:
      QVLOG("%s=%d (bool)", l, param->boolValue ? 1 : 0);
      break;
    case TJSParam::kString:
      QVLOG("%s='%s' (str)", l, param->stringValue.toStdString().c_str());
      break;
    case TJSParam::kArray:
      QVLOG("%s=%d items (array)", l, param->itemCount);
      if (param->items != nullptr)
        for (int i = 0; i < param->itemCount; ++i) printParam(&param->items[i], indent + 2, i);
      break;
    default:
      break;
  }
}
