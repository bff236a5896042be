#include "database/QVDatabaseFileScanner.h"

#include <cstring>

#include "common/Utf8.h"
#include "common/XMLHelpers.h"

namespace {

constexpr size_t kBlockBytes = 1 << 20;
constexpr size_t npos = std::string::npos;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A character XML allows in a document.
bool isXmlChar(unsigned long c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The character a reference such as "#233" or "#xE9" names; false when it names none XML allows.
bool characterReference(std::string_view ref, unsigned long& c) {
  bool hex = ref.size() > 1 && ref[1] == 'x';
  std::string_view digits = ref.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return false;
  c = 0;
  for (char d : digits) {
    int v;
    if (d >= '0' && d <= '9') {
      v = d - '0';
    } else if (hex && d >= 'a' && d <= 'f') {
      v = d - 'a' + 10;
    } else if (hex && d >= 'A' && d <= 'F') {
      v = d - 'A' + 10;
    } else {
      return false;
    }
    c = c * (hex ? 16 : 10) + static_cast<unsigned long>(v);
  }
  return isXmlChar(c);
}

}  // namespace

QVDatabaseFileScanner::~QVDatabaseFileScanner() {
  if (file_) std::fclose(file_);
}

bool QVDatabaseFileScanner::open(std::string const& path) {
  file_ = std::fopen(path.c_str(), "rb");
  return file_ != nullptr;
}

bool QVDatabaseFileScanner::fill() {
  if (eof_) return false;
  size_t const had = buffer_.size();
  buffer_.resize(had + kBlockBytes);
  size_t const got = std::fread(buffer_.data() + had, 1, kBlockBytes, file_);
  buffer_.resize(had + got);
  if (got < kBlockBytes) {
    eof_ = true;
    if (std::ferror(file_)) readFailed_ = true;
  }
  return got > 0;
}

bool QVDatabaseFileScanner::ensure(size_t index) {
  while (index >= buffer_.size()) {
    if (!fill()) return false;
  }
  return true;
}

size_t QVDatabaseFileScanner::findFrom(size_t from, std::string_view what) {
  for (;;) {
    size_t at = std::string_view(buffer_).find(what, from);
    if (at != npos) return at;
    // Keep the tail that could begin a match once more bytes come.
    size_t const searched = buffer_.size() >= what.size() ? buffer_.size() - what.size() + 1 : 0;
    if (!fill()) return npos;
    from = std::max(from, searched);
  }
}

// One past the '>' that ends the tag starting at `from`, honouring quotes. A '<' inside a
// value, or outside one before any '>', ends a tag that is not whole (complete = false) right
// before it, and so does the end of the file.
size_t QVDatabaseFileScanner::tagEnd(size_t from, bool& complete) {
  char quote = 0;
  size_t i = from + 1;
  for (;; ++i) {
    if (i >= buffer_.size() && !ensure(i)) {
      complete = false;
      return buffer_.size();
    }
    char const c = buffer_[i];
    if (quote) {
      if (c == quote) quote = 0;
      if (c == '<') break;
      continue;
    }
    if (c == '>') {
      complete = true;
      return i + 1;
    }
    if (c == '"' || c == '\'') quote = c;
    if (c == '<') break;
  }
  complete = false;
  return i;
}

void QVDatabaseFileScanner::skipDoctype() {
  // "<!DOCTYPE name [ internal subset ]>": the subset may hold '>' in declarations and quotes.
  size_t i = pos_ + 9;
  bool inSubset = false;
  char quote = 0;
  size_t subsetStart = npos;
  for (;; ++i) {
    if (!ensure(i)) {
      damaged_ = true;
      pos_ = buffer_.size();
      return;
    }
    char const c = buffer_[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[' && !inSubset) {
      inSubset = true;
      subsetStart = i + 1;
    } else if (c == ']' && inSubset) {
      inSubset = false;
      // The general entities it declares: their references are left out of values.
      std::string_view subset = std::string_view(buffer_).substr(subsetStart, i - subsetStart);
      for (size_t at = subset.find("<!ENTITY"); at != npos; at = subset.find("<!ENTITY", at + 1)) {
        size_t n = at + 8;
        while (n < subset.size() && isBlank(subset[n])) ++n;
        if (n < subset.size() && subset[n] == '%') continue;  // a parameter entity
        size_t end = n;
        while (end < subset.size() && !isBlank(subset[end]) && subset[end] != '>') ++end;
        if (end > n) declaredEntities_.insert(std::string(subset.substr(n, end - n)));
      }
    } else if (c == '>' && !inSubset) {
      pos_ = i + 1;
      return;
    }
  }
}

bool QVDatabaseFileScanner::validName(std::string_view name) const {
  if (name.empty()) return false;
  while (!name.empty()) {
    unsigned char const c = static_cast<unsigned char>(name.front());
    size_t n = c < 0x80 ? 1 : utf8::validSequenceLength(name);
    if (n == 0 || c < 0x20 || c == '&' || c == '<' || c == '"' || c == '\'' || c == '=') return false;
    name.remove_prefix(n);
  }
  return true;
}

// Decodes an attribute value as XML reads it; false when it holds what XML does not allow.
bool QVDatabaseFileScanner::decodeValue(std::string_view raw, std::string& out) {
  bool entityLeftOut = false;
  size_t i = 0;
  while (i < raw.size()) {
    unsigned char const c = static_cast<unsigned char>(raw[i]);
    if (c >= 0x20 && c < 0x80 && c != '&' && c != '<') {
      size_t run = i + 1;
      while (run < raw.size()) {
        unsigned char const d = static_cast<unsigned char>(raw[run]);
        if (d < 0x20 || d >= 0x80 || d == '&' || d == '<') break;
        ++run;
      }
      out.append(raw.data() + i, run - i);
      i = run;
      continue;
    }
    if (c == '&') {
      size_t semicolon = raw.find(';', i + 1);
      if (semicolon == npos || semicolon == i + 1) return false;
      std::string_view ref = raw.substr(i + 1, semicolon - i - 1);
      unsigned long ch = 0;
      if (ref[0] == '#') {
        if (!characterReference(ref, ch)) return false;
        utf8::appendCodePoint(out, static_cast<uint32_t>(ch));
      } else if (ref == "lt") {
        out += '<';
      } else if (ref == "gt") {
        out += '>';
      } else if (ref == "amp") {
        out += '&';
      } else if (ref == "quot") {
        out += '"';
      } else if (ref == "apos") {
        out += '\'';
      } else if (declaredEntities_.count(std::string(ref)) == 0) {
        return false;  // a reference to nothing
      } else if (!entityLeftOut) {
        entityLeftOut = true;
        damaged_ = true;
        ++valuesWithEntities_;
      }
      i = semicolon + 1;
      continue;
    }
    if (c == '\t' || c == '\n' || c == '\r') {
      // Line ends and tabs in a value read as blanks, a CR LF pair as one.
      out += ' ';
      i += c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n' ? 2 : 1;
      continue;
    }
    if (c < 0x20 || c == '<') return false;
    size_t n = utf8::validSequenceLength(raw.substr(i));
    if (n == 0) return false;
    if (n == 3 && c == 0xEF && static_cast<unsigned char>(raw[i + 1]) == 0xBF &&
        static_cast<unsigned char>(raw[i + 2]) >= 0xBE) {
      return false;  // U+FFFE and U+FFFF are not characters XML allows
    }
    out.append(raw.data() + i, n);
    i += n;
  }
  return true;
}

void QVDatabaseFileScanner::readStartTag(size_t end, bool complete, Element& element) {
  std::string_view tag = std::string_view(buffer_).substr(pos_ + 1, end - pos_ - 1);
  if (complete) tag.remove_suffix(1);  // the '>'
  bool broken = !complete;
  if (!tag.empty() && tag.back() == '/') {
    element.empty = true;
    tag.remove_suffix(1);
  }
  size_t n = 0;
  while (n < tag.size() && !isBlank(tag[n])) ++n;
  element.name = tag.substr(0, n);
  broken |= !validName(element.name);
  values_.clear();
  valueStarts_.clear();
  attributes_.clear();
  std::vector<std::string_view>& names = attributeNames_;
  names.clear();
  size_t i = n;
  while (!broken) {
    while (i < tag.size() && isBlank(tag[i])) ++i;
    if (i >= tag.size()) break;
    size_t nameEnd = i;
    while (nameEnd < tag.size() && !isBlank(tag[nameEnd]) && tag[nameEnd] != '=') ++nameEnd;
    std::string_view name = tag.substr(i, nameEnd - i);
    i = nameEnd;
    while (i < tag.size() && isBlank(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=' || !validName(name)) {
      broken = true;
      break;
    }
    ++i;
    while (i < tag.size() && isBlank(tag[i])) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) {
      broken = true;
      break;
    }
    char const quote = tag[i];
    size_t close = tag.find(quote, i + 1);
    if (close == npos) {
      broken = true;
      break;
    }
    if (names.size() >= kXmlMaxAttributesPerElement) {
      element.tooManyAttributes = true;
      broken = true;
      break;
    }
    valueStarts_.push_back(values_.size());
    if (!decodeValue(tag.substr(i + 1, close - i - 1), values_)) {
      broken = true;
      break;
    }
    values_ += '\0';
    names.push_back(name);
    i = close + 1;
    if (i < tag.size() && !isBlank(tag[i])) {  // attributes are separated by blanks
      broken = true;
      break;
    }
  }
  element.broken = broken;
  if (broken) return;
  for (size_t index = 0; index < names.size(); ++index) {
    size_t const start = valueStarts_[index];
    size_t const length = (index + 1 < valueStarts_.size() ? valueStarts_[index + 1] : values_.size()) - start - 1;
    attributes_.push_back({names[index], std::string_view(values_).substr(start, length)});
  }
}

void QVDatabaseFileScanner::closeTo(size_t depth) {
  while (open_.size() > depth) {
    int const at = static_cast<int>(open_.size()) - 1;
    pendingEnds_.emplace_back(std::move(open_.back()), at);
    open_.pop_back();
  }
}

bool QVDatabaseFileScanner::next(Element& element) {
  element = Element();
  element.attributes = &attributes_;
  for (;;) {
    if (nextPendingEnd_ < pendingEnds_.size()) {
      // Kept in a member of its own: the view must outlive this call.
      attributes_.clear();
      values_.assign(pendingEnds_[nextPendingEnd_].first);
      element.start = false;
      element.name = values_;
      element.depth = pendingEnds_[nextPendingEnd_].second;
      if (++nextPendingEnd_ == pendingEnds_.size()) {
        pendingEnds_.clear();
        nextPendingEnd_ = 0;
      }
      return true;
    }
    if (!started_) {
      started_ = true;
      if (ensure(2) && buffer_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
    }
    // What lies before the read position is done with: let the buffer forget it now and then.
    if (pos_ >= kBlockBytes) {
      buffer_.erase(0, pos_);
      pos_ = 0;
    }
    size_t lt = findFrom(pos_, "<");
    if (lt == npos) {
      pos_ = buffer_.size();
      if (!open_.empty()) {  // cut short: what is open closes here
        damaged_ = true;
        closeTo(0);
        continue;
      }
      return false;
    }
    pos_ = lt;
    if (!ensure(pos_ + 1)) {
      damaged_ = true;
      pos_ = buffer_.size();
      continue;
    }
    char const kind = buffer_[pos_ + 1];
    if (kind == '?') {
      size_t end = findFrom(pos_ + 2, "?>");
      if (end == npos) damaged_ = true;
      pos_ = end == npos ? buffer_.size() : end + 2;
      continue;
    }
    if (kind == '!') {
      ensure(pos_ + 8);
      std::string_view head = std::string_view(buffer_).substr(pos_, 9);
      if (head.substr(0, 4) == "<!--") {
        size_t end = findFrom(pos_ + 4, "-->");
        if (end == npos) damaged_ = true;
        pos_ = end == npos ? buffer_.size() : end + 3;
      } else if (head.substr(0, 9) == "<![CDATA[") {
        size_t end = findFrom(pos_ + 9, "]]>");
        if (end == npos) damaged_ = true;
        pos_ = end == npos ? buffer_.size() : end + 3;
      } else if (head.substr(0, 9) == "<!DOCTYPE") {
        skipDoctype();
      } else {
        damaged_ = true;
        bool complete = false;
        pos_ = tagEnd(pos_, complete);
      }
      continue;
    }
    bool complete = false;
    size_t const end = tagEnd(pos_, complete);
    if (kind == '/') {
      std::string_view name = std::string_view(buffer_).substr(pos_ + 2, end - pos_ - 2 - (complete ? 1 : 0));
      while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
      pos_ = end;
      if (!complete) damaged_ = true;
      size_t match = open_.size();
      while (match > 0 && open_[match - 1] != name) --match;
      if (match == 0) {  // closes nothing that is open
        damaged_ = true;
        continue;
      }
      if (match != open_.size()) damaged_ = true;  // closes elements left open inside it too
      closeTo(match - 1);
      continue;
    }
    readStartTag(end, complete, element);
    pos_ = end;
    if (element.broken) damaged_ = true;
    if (open_.empty() && rootSeen_) damaged_ = true;  // a second root
    rootSeen_ = true;
    element.start = true;
    element.depth = static_cast<int>(open_.size());
    // A broken tag cut short by a '<' has no content of its own that could follow.
    if (!complete) element.empty = true;
    if (!element.empty) open_.emplace_back(element.name);
    return true;
  }
}
