// Helpers for the control tests: skin attributes from a list of pairs, and a scope in which
// the recording texture engine is current and the shared skin texture is a recording one, so
// a test reads which sprite rectangles a control drew.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/QVParameterList.h"
#include "gui_nodes/QVDrawNode.h"
#include "tests/support/gl/RecordingTexture.h"

using ControlAttributes = std::initializer_list<std::pair<char const*, char const*>>;

inline CQVParameterList controlAttributes(ControlAttributes attributes) {
  CQVParameterList list;
  for (auto const& [name, value] : attributes) list.Add(name, value);
  return list;
}

class RecordingSkinTexture {
 public:
  RecordingSkinTexture() {
    RecordingTexture::install();
    skin_ = new RecordingTexture(0, 1.0f);
    QVDrawNode::mainTexture = skin_;
  }
  ~RecordingSkinTexture() {
    if (QVDrawNode::mainTexture == skin_) QVDrawNode::mainTexture = nullptr;
    delete skin_;
  }
  RecordingSkinTexture(RecordingSkinTexture const&) = delete;
  RecordingSkinTexture& operator=(RecordingSkinTexture const&) = delete;

  // The skin texture's calls of one operation since the last clear.
  std::vector<std::string> calls(std::string const& operation) const {
    std::vector<std::string> out;
    for (std::string const& call : skin_->calls) {
      if (call.rfind(operation + " ", 0) == 0) out.push_back(call);
    }
    return out;
  }
  void clear() { skin_->calls.clear(); }

 private:
  RecordingTexture* skin_;
};
