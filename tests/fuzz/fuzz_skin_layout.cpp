// Skin layouts: any file either loads or is refused with a message, under a rescale, with a
// node of some class for every tag that has one, loaded twice so the second load clears what
// the first placed. A loaded skin's script holds only functions named by identifiers.
#include <string>

#include "common/QVString.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeManager.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// A 1 x 1 picture: the layout is what is fuzzed here.
unsigned char const kTinyPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x64, 0x60, 0xf8, 0x5f, 0x0f, 0x00, 0x02, 0x87, 0x01, 0x80, 0xeb, 0x47, 0xba, 0x92, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

QVDrawNode* anyNode(QVNodeManager* manager, int tag, int id, int deck, float scale) {
  if (tag == 0 || tag == 6 || tag == 20 || tag == 26) return nullptr;
  return new QVDrawNode(manager, nullptr, scale, id, deck, -1);
}

bool isIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// Control functions are named "<name>_on...(": the name part must be an identifier.
void checkFunctionNames(std::string const& script) {
  for (size_t at = script.find("\nfunction _"); at != std::string::npos; at = script.find("\nfunction _", at + 1)) {
    size_t const start = at + 10;
    size_t const paren = script.find('(', start);
    FUZZ_CHECK(paren != std::string::npos, script.substr(at, 80));
    for (size_t i = start; i < paren; ++i) FUZZ_CHECK(isIdentifierChar(script[i]), script.substr(at, paren - at));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  static std::string const image =
      fuzz::writeInput("skin.png", kTinyPng, sizeof kTinyPng);
  std::string const layout = fuzz::writeInput("layout.xml", data, size);
  QVNodeManager manager;
  manager.setNodeFactory(anyNode);
  std::string script;
  manager.setSkinScriptHooks({[&script](std::string const& text) { script = text; }, nullptr, nullptr, nullptr});
  manager.initializeAllNodes();
  for (int pass = 0; pass < 2; ++pass) {
    bool const loaded = manager.loadSkin(layout.c_str(), image.c_str(), 1920, 1080);
    FUZZ_CHECK(loaded || !manager.lastSkinError().empty(), "refused without a message");
    if (loaded) checkFunctionNames(script);
  }
  return 0;
}
