// The overlays file: one "overlay" element per item under the root "overlays". Written with
// the common header, numbers in the "C" locale, floats in general notation with six
// significant digits, through a temporary renamed into place.
#include <libxml/tree.h>

#include <iomanip>
#include <sstream>

#include "common/XMLHelpers.h"
#include "gui_nodes/video/QVSimpleOverlays.h"

namespace {

// Null means the style has no word here; writeItem then leaves the attribute out.
char const* styleName(int style) {
  switch (style) {
    case styleBold:
      return "bold";
    case styleItalic:
      return "italic";
    case styleItalicBold:
      return "italicbold";
    case styleUnderline:
      return "underlined";
    case styleNone:
      return "normal";
    default:
      return nullptr;
  }
}

// The table is indexed by the enum's value, so its order must follow textAlign up to alignTopLeft.
// alignNone is written with the same word as index 0, so the file does not keep the two apart.
char const* alignName(int align) {
  static char const* const kNames[] = {"center", "top",        "topright", "right",  "bottomright",
                                       "bottom", "bottomleft", "left",     "topleft"};
  if (align == alignNone) return "center";
  return align >= 0 && align <= alignTopLeft ? kNames[align] : nullptr;
}

// Writes the value as it stands, so it suits fixed words or text already escaped: a quote inside
// would end the attribute early.
void attribute(std::ostream& out, char const* name, std::string const& value) {
  out << name << "=\"" << value << "\" ";
}

void textAttribute(std::ostream& out, char const* name, QVString const& text) {
  attribute(out, name, EscapeStrForXML(text.toStdString()));
}

template <typename Number>
void numberAttribute(std::ostream& out, char const* name, Number value) {
  out << name << "=\"" << value << "\" ";
}

void writeItem(std::ostream& out, QVSimpleOverlays::Overlay const& o, int index) {
  out << "<overlay ";
  // Counted from 1 and only written: readItem does not look at it, and the order of the elements
  // decides the order of the list.
  numberAttribute(out, "index", index);
  numberAttribute(out, "enabled", o.enabled ? 1 : 0);
  // An item of unknown type passes neither test and is written without a type; the word it was
  // loaded with is not kept in the item.
  if (o.type == QVSimpleOverlays::kTypeText) attribute(out, "type", "text");
  if (o.type == QVSimpleOverlays::kTypeImageOrVideo) attribute(out, "type", "imageOrVideo");
  textAttribute(out, "nametext", o.nametext);
  textAttribute(out, "file", o.file);
  textAttribute(out, "font", o.font);
  if (char const* style = styleName(o.fontstyle)) attribute(out, "fontstyle", style);
  numberAttribute(out, "fontsize", o.fontsize);
  if (char const* align = alignName(o.align)) attribute(out, "align", align);
  // These names are also the keys readItem asks for, so a name changed here must change there too.
  for (auto [name, value] : {std::pair{"cr", o.cr}, std::pair{"cg", o.cg}, std::pair{"cb", o.cb},
                             std::pair{"opacity", o.opacity}, std::pair{"posx", o.posx}, std::pair{"posy", o.posy},
                             std::pair{"width", o.width}, std::pair{"height", o.height},
                             std::pair{"rotation", o.rotation}}) {
    numberAttribute(out, name, value);
  }
  out << "/>\n";
}

// What follows the common header.
void writeList(std::ostream& out, QVSimpleOverlays const& list) {
  // The header leaves fixed notation; this file's floats are general with six digits.
  out.unsetf(std::ios::floatfield);
  // With the fixed flag off, precision counts significant digits: a third is written as 0.333333
  // and a half as 0.5, so a float may come back slightly changed.
  out << std::setprecision(6);
  out << "<overlays version=\"1\">\n";
  for (int i = 0; i < list.getTotalItems(); ++i) writeItem(out, *list.getItem(i), i + 1);
  out << "</overlays>\n";
}

int typeFromText(QVString const& text) {
  if (text == QVString("text")) return QVSimpleOverlays::kTypeText;
  if (text == QVString("imageOrVideo")) return QVSimpleOverlays::kTypeImageOrVideo;
  return QVSimpleOverlays::kTypeUnknown;
}

// Each field of the new item is overwritten from the node, so a missing attribute takes what its
// decode helper returns and not the default in Overlay; fontsize has its own rule.
std::unique_ptr<QVSimpleOverlays::Overlay> readItem(xmlNode* node, QVString const& prefix) {
  auto o = std::make_unique<QVSimpleOverlays::Overlay>();
  o->enabled = decodeBooleanNode(node, "enabled");
  o->type = typeFromText(decodeStrNode2(node, "type"));
  o->nametext = decodeStrNode2(node, "nametext");
  // The type is not looked at, so text items get the prefix as well. No separator is put in
  // between, so a folder prefix has to end with one.
  o->file = prefix + decodeStrNode2(node, "file");
  o->font = decodeStrNode2(node, "font");
  o->fontstyle = static_cast<textStyle>(decodeTextStyleNode(node, "fontstyle"));
  o->align = static_cast<textAlign>(decodeTextAlignNode(node, "align"));
  bool found = false;
  o->fontsize = decodeIntNode(node, "fontsize", &found);
  // Marks a missing size, so that it can be told from a size of 0 written in the file.
  if (!found) o->fontsize = -1;
  o->cr = decodeFloatNode(node, "cr");
  o->cg = decodeFloatNode(node, "cg");
  o->cb = decodeFloatNode(node, "cb");
  o->opacity = decodeFloatNode(node, "opacity");
  o->posx = decodeFloatNode(node, "posx");
  o->posy = decodeFloatNode(node, "posy");
  o->width = decodeFloatNode(node, "width");
  o->height = decodeFloatNode(node, "height");
  o->rotation = decodeFloatNode(node, "rotation");
  return o;
}

}  // namespace

std::string QVSimpleOverlays::serialise() const {
  std::ostringstream out;
  writeXmlHeaderUTF8(out);
  // save uses the same function, so a change to the list's format reaches both.
  writeList(out, *this);
  return out.str();
}

bool QVSimpleOverlays::save(QVString const& file) const {
  QVXmlFileWriter writer(file.toStdString());
  writeList(writer.out(), *this);
  // Only this result is looked at, so it answers for the whole write.
  return writer.commit();
}

bool QVSimpleOverlays::load(QVString const& file, QVString const& prefix) {
  xmlDoc* doc = nullptr;
  xmlNode* root = nullptr;
  if (!openXMLFile(file.toStdString().c_str(), "overlays", &doc, &root, 0, 0)) return false;
  // Comes after the root check, so a failed open keeps the old items.
  items_.clear();
  for (xmlNode* node = root->children; node != nullptr; node = node->next) {
    // libxml2 also lists the line breaks between elements as text nodes; these, comments and
    // elements of other names are skipped. A root without overlays gives an empty list and still
    // true.
    if (node->type != XML_ELEMENT_NODE || xmlStrcmp(node->name, BAD_CAST "overlay") != 0) continue;
    items_.push_back(readItem(node, prefix));
  }
  // The nodes belong to the document, so it is closed only after the last one has been read.
  closeXMLFile(doc);
  return true;
}
