// A node table bound by the three binding phases with a recording function in place of every
// named handler, so a test sees which handler each slot holds and which handlers ran while
// binding set positions, selections and switch states. Needs no GL and no toolkit window.
#pragma once

#include <string>
#include <vector>

#include "gui_nodes/QVNodeManager.h"

class QVDrawNode;

struct HandlerCall {
  std::string handler;
  int value, tag, deck;
  bool operator==(HandlerCall const&) const = default;
};

class BindingHarness {
 public:
  BindingHarness();  // the table, initialised, nothing bound
  ~BindingHarness();
  BindingHarness(BindingHarness const&) = delete;
  BindingHarness& operator=(BindingHarness const&) = delete;

  void bindAll();
  QVDrawNode* node(char const* action, int deck = 0) const;
  // The handler name in slot `slot` of `node` ("" when empty), found by calling it.
  std::string handlerIn(QVDrawNode* node, int slot);
  std::string dropHandlerOf(QVDrawNode* node);
  std::string menuHandlerOf(QVDrawNode* node);
  // Every call made to a recording handler since the last clear.
  static std::vector<HandlerCall>& calls();

  QVNodeManager manager;
};
