#include "platform/draw/TextFonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/draw/PangoSupport.h"

namespace {

// What a name that is not an installed family is drawn in: metric-compatible with the Arial
// and Helvetica that skins name.
constexpr char const* kFallbackFamily = "Liberation Sans";

// One context per thread over the thread's own default font map (Pango keeps one per
// thread), which the canvas's text drawing on that thread uses too.
class ThreadTextContext {
 public:
  ThreadTextContext() : context_(pango_font_map_create_context(pango_cairo_font_map_get_default())) {
    applyTextFontOptions(context_);
  }
  ~ThreadTextContext() { g_object_unref(context_); }
  ThreadTextContext(ThreadTextContext const&) = delete;
  ThreadTextContext& operator=(ThreadTextContext const&) = delete;
  PangoContext* context() const { return context_; }

 private:
  PangoContext* context_;
};

PangoContext* threadContext() {
  thread_local ThreadTextContext context;
  return context.context();
}

// Whether some installed face of the family satisfies the test on its weight and slant.
template <typename FaceTest>
bool anyFace(std::string const& family, FaceTest test) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<FcChar8 const*>(family.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  bool found = false;
  for (int i = 0; fonts != nullptr && i < fonts->nfont && !found; ++i) {
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(fonts->fonts[i], FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(fonts->fonts[i], FC_SLANT, 0, &slant);
    found = test(weight, slant);
  }
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

bool isInstalledFamily(std::string const& name) {
  return anyFace(name, [](int, int) { return true; });
}

// The family fontconfig resolves a name to; empty when there is no font at all.
std::string matchedFamily(std::string const& name) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<FcChar8 const*>(name.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  std::string family;
  FcChar8* value = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch) {
    family = reinterpret_cast<char const*>(value);
  }
  if (match != nullptr) FcPatternDestroy(match);
  return family;
}

// Fontconfig's and Pango's answers per thread: listing a family's faces costs tens of
// microseconds, a font's metrics (Pango lays out a sample text for them) about as much, and a
// list view asks for the same few fonts for every cell it draws. Fonts installed while the
// application runs are seen after a restart.
struct FaceAnswers {
  std::unordered_map<std::string, std::string> families;
  std::unordered_map<std::string, bool> bold;
  std::unordered_map<std::string, bool> italic;
  std::unordered_map<std::string, TextFontMetrics> metrics;  // by metricsKey
};

FaceAnswers& threadAnswers() {
  thread_local FaceAnswers answers;
  return answers;
}

// What Pango is asked for metrics of (newPangoDescription): the family, the exact size, the faces.
std::string metricsKey(TextFont const& font) {
  std::string key = font.family;
  char size[sizeof font.pixelSize];
  std::memcpy(size, &font.pixelSize, sizeof size);
  key.append(size, sizeof size);
  key += font.bold ? 'b' : '-';
  key += font.italic ? 'i' : '-';
  return key;
}

template <typename Value, typename Ask>
Value remembered(std::unordered_map<std::string, Value>& answers, std::string const& key, Ask ask) {
  auto found = answers.find(key);
  if (found != answers.end()) return found->second;
  Value value = ask();
  answers.emplace(key, value);
  return value;
}

}  // namespace

std::string TextFonts::resolveFamily(std::string const& name) {
  return remembered(threadAnswers().families, name, [&] {
    if (!name.empty() && isInstalledFamily(name)) return name;
    // A family install-deps installs, named outright: whatever else a machine has installed
    // (another package's Helvetica clone, which fontconfig then prefers) changes nothing.
    if (isInstalledFamily(kFallbackFamily)) return std::string(kFallbackFamily);
    return matchedFamily("Helvetica");
  });
}

// Asked of the installed faces, not of a match: a match for a missing bold comes back with
// fontconfig's synthetic emboldening already switched on.
bool TextFonts::hasRealBold(std::string const& family) {
  return remembered(threadAnswers().bold, family, [&] {
    return anyFace(family, [](int weight, int) { return weight >= FC_WEIGHT_DEMIBOLD; });
  });
}

bool TextFonts::hasRealItalic(std::string const& family) {
  return remembered(threadAnswers().italic, family, [&] {
    return anyFace(family, [](int, int slant) { return slant != FC_SLANT_ROMAN; });
  });
}

TextFontMetrics TextFonts::metrics(TextFont const& font) {
  // A zoom passes through many sizes: the few fonts in use are soon asked for again.
  constexpr size_t kMostMetrics = 1024;
  std::unordered_map<std::string, TextFontMetrics>& answers = threadAnswers().metrics;
  if (answers.size() >= kMostMetrics) answers.clear();
  return remembered(answers, metricsKey(font), [&] {
    PangoFontDescription* description = newPangoDescription(font);
    PangoFontMetrics* pangoMetrics = pango_context_get_metrics(threadContext(), description, nullptr);
    pango_font_description_free(description);
    TextFontMetrics result;
    result.ascent = pango_font_metrics_get_ascent(pangoMetrics) / double(PANGO_SCALE);
    result.descent = pango_font_metrics_get_descent(pangoMetrics) / double(PANGO_SCALE);
    double height = pango_font_metrics_get_height(pangoMetrics) / double(PANGO_SCALE);
    result.leading = std::max(0.0, height - result.ascent - result.descent);
    pango_font_metrics_unref(pangoMetrics);
    return result;
  });
}

TextExtent TextFonts::measure(TextFont const& font, std::string const& utf8, double wrapWidth) {
  TextFontMetrics fontMetrics = metrics(font);
  PangoLayout* layout = newTextLayout(threadContext(), font, utf8.c_str(), wrapWidth, fontMetrics.leading);
  PangoRectangle logical{};
  pango_layout_get_extents(layout, nullptr, &logical);
  TextExtent extent;
  extent.width = logical.width / double(PANGO_SCALE);
  extent.height = logical.height / double(PANGO_SCALE);
  extent.lines = pango_layout_get_line_count(layout);
  g_object_unref(layout);
  return extent;
}
