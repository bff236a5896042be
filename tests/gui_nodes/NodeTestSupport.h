// Helpers for the control tests: the recording texture engine with a recording skin image,
// a settable clock, and skin attributes from a short list.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/QVHighPrecisionTimeCounter.h"
#include "common/QVParameterList.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeManager.h"
#include "tests/support/gl/RecordingTexture.h"

// Installs the recording engine and a recording skin image; both go at the end of the test.
class RecordingSkin {
 public:
  RecordingSkin() {
    RecordingTexture::install();
    skin = new RecordingTexture(0, 1);
    QVDrawNode::mainTexture = skin;
  }
  ~RecordingSkin() {
    QVDrawNode::mainTexture = nullptr;
    delete skin;
    QVTexture::setRenderEngine(0, nullptr, nullptr);
    QVTexture::registerEngine(RecordingTexture::kEngine, nullptr);
  }
  RecordingSkin(RecordingSkin const&) = delete;
  RecordingSkin& operator=(RecordingSkin const&) = delete;

  // The recorded skin-image calls of one operation, each as its numbers.
  std::vector<std::vector<double>> callsOf(std::string const& operation) const { return callsOf(*skin, operation); }
  static std::vector<std::vector<double>> callsOf(RecordingTexture const& texture, std::string const& operation) {
    std::vector<std::vector<double>> out;
    for (std::string const& call : texture.calls) {
      std::istringstream in(call);
      in.imbue(std::locale::classic());
      std::string name;
      in >> name;
      if (name != operation) continue;
      std::vector<double> values;
      double v = 0;
      while (in >> v) values.push_back(v);
      out.push_back(values);
    }
    return out;
  }
  void clear() { skin->calls.clear(); }

  RecordingTexture* skin;
};

// Every time counter reads `nowMs` while this lives.
class SteppedClock {
 public:
  SteppedClock() {
    nowNs = 1'000'000'000;
    QVHighPrecisionTimeCounter::setTimeSource([] { return nowNs; });
  }
  ~SteppedClock() { QVHighPrecisionTimeCounter::setTimeSource(nullptr); }
  void advanceMs(int64_t ms) { nowNs += ms * 1'000'000; }
  static inline int64_t nowNs = 0;
};

inline CQVParameterList attributes(std::initializer_list<std::pair<char const*, std::string>> pairs) {
  CQVParameterList list;
  for (auto const& [name, value] : pairs) list.Add(name, value.c_str());
  return list;
}
