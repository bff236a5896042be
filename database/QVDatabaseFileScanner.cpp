#include "database/QVDatabaseFileScanner.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "common/Utf8.h"
#include "common/XMLHelpers.h"

namespace {

constexpr size_t kBlockBytes = 1 << 20;
constexpr size_t kShortRest = kBlockBytes / 16;
constexpr size_t npos = std::string::npos;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether eight bytes are all printable ASCII other than '&' and '<', which a value copies as
// they are: the words of most values are, and are then looked at together.
bool plainWord(char const* bytes) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  auto hasByte = [&](uint8_t b) {
    uint64_t const x = word ^ (kOnes * b);
    return (x - kOnes) & ~x & kHighs;
  };
  uint64_t const below = (word - kOnes * 0x20) & ~word & kHighs;  // some byte under 0x20
  return ((word & kHighs) | below | hasByte('&') | hasByte('<')) == 0;
}

using Bytes16 = signed char __attribute__((vector_size(16)));

// The first of sixteen bytes whose lane in `marks` is set (all ones), 16 when none is.
[[gnu::always_inline]] inline size_t firstMarked(Bytes16 marks) {
  using Words = uint64_t __attribute__((vector_size(16)));
  Words const words = reinterpret_cast<Words>(marks);
  auto firstInMemory = [](uint64_t word) {
    int const bit = std::endian::native == std::endian::little ? __builtin_ctzll(word) : __builtin_clzll(word);
    return static_cast<size_t>(bit) / 8;
  };
  if (words[0] != 0) return firstInMemory(words[0]);
  if (words[1] != 0) return 8 + firstInMemory(words[1]);
  return 16;
}

// The first of sixteen bytes that a double-quoted value cannot copy as it stands, or that ends
// it (a quote, '&', '<', a control or non-ASCII byte), 16 when there is none: the bytes of most
// values are looked at sixteen at a time.
[[gnu::always_inline]] inline size_t firstValueStop(char const* bytes) {
  Bytes16 v;
  std::memcpy(&v, bytes, sizeof v);
  // Signed, a byte from 0x80 up is below zero: one comparison finds controls and non-ASCII.
  return firstMarked((v < 0x20) | (v == '"') | (v == '&') | (v == '<'));
}

// The first of sixteen bytes that is not a byte of the names the database writes (see
// plainNameByte), 16 when all are: names of every length end without a branch a byte.
[[gnu::always_inline]] inline size_t firstNonNameByte(char const* bytes) {
  using Unsigned = unsigned char __attribute__((vector_size(16)));
  Unsigned v;
  std::memcpy(&v, bytes, sizeof v);
  // Unsigned, a byte below the range's start wraps above its length.
  Unsigned const letter = (v | 0x20) - 'a';
  Unsigned const digit = v - '0';
  Bytes16 const name = (letter < 26) | (digit < 10) | (v == '_');
  return firstMarked(~name);
}

// A byte of the names the database writes.
bool plainNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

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

// What a reference XML itself defines stands for (one of its five names, or a character by
// its number), `name` the reference between its '&' and ';', appended to `out`; false for any
// other name (a declared entity, a reference to nothing) or a number of no character XML allows.
bool appendReference(std::string_view name, std::string& out) {
  unsigned long c = 0;
  if (name[0] == '#') {
    if (!characterReference(name, c)) return false;
    utf8::appendCodePoint(out, static_cast<uint32_t>(c));
  } else if (name == "lt") {
    out += '<';
  } else if (name == "gt") {
    out += '>';
  } else if (name == "amp") {
    out += '&';
  } else if (name == "quot") {
    out += '"';
  } else if (name == "apos") {
    out += '\'';
  } else {
    return false;
  }
  return true;
}

// The length of a reference the database writes in a value, starting at `ref`'s '&', what it
// stands for put in `bytes`; 0 for any other (a declared entity, a reference to nothing, or one
// the buffer's end cuts), which the general reading decides on.
size_t plainReference(std::string_view ref, std::string& bytes) {
  constexpr size_t kLongest = 12;  // "&#x", eight digits and ';'
  size_t const semicolon = ref.substr(0, kLongest).find(';');
  if (semicolon == npos || semicolon < 2) return 0;
  bytes.clear();
  return appendReference(ref.substr(1, semicolon - 1), bytes) ? semicolon + 1 : 0;
}

}  // namespace

QVDatabaseFileScanner::QVDatabaseFileScanner() : attributes_(kXmlMaxAttributesPerElement) {}

QVDatabaseFileScanner::~QVDatabaseFileScanner() {
  if (file_) std::fclose(file_);
}

bool QVDatabaseFileScanner::open(std::string const& path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) return false;
  if (std::fseek(file_, 0, SEEK_END) == 0) {
    long const end = std::ftell(file_);
    fileBytes_ = end > 0 ? static_cast<size_t>(end) : 0;
  }
  std::rewind(file_);
  return true;
}

bool QVDatabaseFileScanner::fill() {
  if (eof_) return false;
  if (size_ + kBlockBytes > capacity_) {
    size_t const grown = std::max(2 * capacity_, size_ + kBlockBytes);
    std::unique_ptr<char[]> larger(new char[grown]);
    if (size_ > 0) std::memcpy(larger.get(), data_.get(), size_);
    data_ = std::move(larger);
    capacity_ = grown;
  }
  size_t const got = std::fread(data_.get() + size_, 1, kBlockBytes, file_);
  size_ += got;
  if (got < kBlockBytes) {
    eof_ = true;
    if (std::ferror(file_)) readFailed_ = true;
  }
  return got > 0;
}

bool QVDatabaseFileScanner::ensure(size_t index) {
  while (index >= size_) {
    if (!fill()) return false;
  }
  return true;
}

size_t QVDatabaseFileScanner::findFrom(size_t from, std::string_view what) {
  for (;;) {
    size_t at = buffer().find(what, from);
    if (at != npos) return at;
    // Keep the tail that could begin a match once more bytes come.
    size_t const searched = size_ >= what.size() ? size_ - what.size() + 1 : 0;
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
  for (;;) {
    if (i >= size_ && !ensure(i)) {
      complete = false;
      return size_;
    }
    if (quote) {
      // The rest of the value at once: up to its closing quote, or to a '<' before it.
      char const* const base = data_.get();
      char const* close = static_cast<char const*>(std::memchr(base + i, quote, size_ - i));
      size_t const stop = close != nullptr ? static_cast<size_t>(close - base) : size_;
      if (char const* lt = static_cast<char const*>(std::memchr(base + i, '<', stop - i))) {
        i = static_cast<size_t>(lt - base);
        break;
      }
      i = stop;
      if (close != nullptr) {
        quote = 0;
        ++i;
      }
      continue;
    }
    char const c = data_[i];
    if (c == '>') {
      complete = true;
      return i + 1;
    }
    if (c == '"' || c == '\'') quote = c;
    if (c == '<') break;
    ++i;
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
      pos_ = size_;
      return;
    }
    char const c = data_[i];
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
      std::string_view subset = buffer().substr(subsetStart, i - subsetStart);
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
  // Names of letters, digits and '_' (every name the database writes) at a glance.
  if (std::all_of(name.begin(), name.end(), plainNameByte)) return true;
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
      while (run + 8 <= raw.size() && plainWord(raw.data() + run)) run += 8;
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
      if (!appendReference(ref, out)) {
        // A number of no character XML allows, or a reference to nothing.
        if (ref[0] == '#' || declaredEntities_.count(std::string(ref)) == 0) return false;
        if (!entityLeftOut) {  // a declared entity: left out of the value
          entityLeftOut = true;
          damaged_ = true;
          ++valuesWithEntities_;
        }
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

bool QVDatabaseFileScanner::valueStandsAsIs(std::string_view raw) {
  size_t i = 0;
  while (i < raw.size()) {
    if (i + 8 <= raw.size() && plainWord(raw.data() + i)) {
      i += 8;
      continue;
    }
    unsigned char const c = static_cast<unsigned char>(raw[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == '&' || c == '<') return false;
      ++i;
      continue;
    }
    size_t const n = utf8::validSequenceLength(raw.substr(i));
    if (n == 0) return false;
    if (n == 3 && c == 0xEF && static_cast<unsigned char>(raw[i + 1]) == 0xBF &&
        static_cast<unsigned char>(raw[i + 2]) >= 0xBE) {
      return false;
    }
    i += n;
  }
  return true;
}

// Most names end within their first sixteen bytes: found here, inline, and any other by
// plainNameEndPast.
inline size_t QVDatabaseFileScanner::plainNameEnd(size_t from) const {
  if (from + 16 <= size_) {
    size_t const end = firstNonNameByte(data_.get() + from);
    if (end < 16) return from + end;
  }
  return plainNameEndPast(from);
}

size_t QVDatabaseFileScanner::plainNameEndPast(size_t from) const {
  while (from + 16 <= size_) {
    size_t const end = firstNonNameByte(data_.get() + from);
    from += end;
    if (end < 16) return from;
  }
  while (from < size_ && plainNameByte(data_[from])) ++from;
  return from;
}

// Most values are plain ASCII up to their closing quote: found here, inline, and any other
// (a reference, a byte past ASCII, the buffer's end) read on by plainValueEndPast.
inline size_t QVDatabaseFileScanner::plainValueEnd(size_t from, bool& referenced) const {
  char const* const base = data_.get();
  size_t i = from;
  while (i + 16 <= size_) {
    size_t const stop = firstValueStop(base + i);
    i += stop;
    if (stop < 16) {
      if (base[i] == '"') return i;
      break;
    }
  }
  return plainValueEndPast(i, referenced);
}

size_t QVDatabaseFileScanner::plainValueEndPast(size_t from, bool& referenced) const {
  char const* const base = data_.get();
  size_t i = from;
  for (;;) {
    while (i + 16 <= size_) {
      size_t const stop = firstValueStop(base + i);
      i += stop;
      if (stop < 16) break;
    }
    if (i >= size_) return npos;
    unsigned char const c = static_cast<unsigned char>(base[i]);
    if (c == '"') return i;
    if (c == '&') {
      std::string bytes;
      size_t const length = plainReference(buffer().substr(i), bytes);
      if (length == 0) return npos;
      referenced = true;
      i += length;
      continue;
    }
    if (c < 0x80) {
      if (c < 0x20 || c == '<') return npos;
      ++i;
      continue;
    }
    // A sequence the buffer's end cuts reads as invalid here: the general reading reads on.
    size_t const n = utf8::validSequenceLength(buffer().substr(i));
    if (n == 0) return npos;
    if (n == 3 && c == 0xEF && static_cast<unsigned char>(base[i + 1]) == 0xBF &&
        static_cast<unsigned char>(base[i + 2]) >= 0xBE) {
      return npos;
    }
    i += n;
  }
}

bool QVDatabaseFileScanner::readPlainStartTag(Element& element, size_t& end) {
  size_t i = pos_ + 1;
  size_t const nameEnd = plainNameEnd(i);
  if (nameEnd == i) return false;
  std::string_view const name = buffer().substr(i, nameEnd - i);
  attributeCount_ = 0;
  referenced_.clear();
  i = nameEnd;
  for (;;) {
    size_t const blanks = i;
    while (i < size_ && isBlank(data_[i])) ++i;
    if (i >= size_) return false;
    if (data_[i] == '>' || data_[i] == '/') {
      element.empty = data_[i] == '/';
      if (element.empty && (i + 1 >= size_ || data_[i + 1] != '>')) return false;
      end = i + (element.empty ? 2 : 1);
      break;
    }
    if (i == blanks) return false;  // attributes are separated by blanks
    size_t const attributeEnd = plainNameEnd(i);
    if (attributeEnd == i || attributeEnd + 1 >= size_ || data_[attributeEnd] != '=' || data_[attributeEnd + 1] != '"') {
      return false;
    }
    bool referenced = false;
    size_t const close = plainValueEnd(attributeEnd + 2, referenced);
    if (close == npos || attributeCount_ >= kXmlMaxAttributesPerElement) return false;
    if (referenced) referenced_.push_back(attributeCount_);
    char const* const bytes = data_.get();
    attributes_[attributeCount_++] = {std::string_view(bytes + i, attributeEnd - i),
                                      std::string_view(bytes + attributeEnd + 2, close - attributeEnd - 2)};
    i = close + 1;
  }
  // Only now that the tag is known to be plain: the general reading needs the quotes and the
  // references.
  for (size_t at : referenced_) attributes_[at].value = decodePlainReferences(attributes_[at].value);
  for (Attribute const& a : attributes()) data_[static_cast<size_t>(a.value.data() - data_.get()) + a.value.size()] = '\0';
  element.name = name;
  element.broken = false;
  return true;
}

std::string_view QVDatabaseFileScanner::decodePlainReferences(std::string_view raw) {
  char* const start = data_.get() + (raw.data() - data_.get());
  char* out = start;
  size_t i = 0;
  while (i < raw.size()) {
    char const* const ampersand = static_cast<char const*>(std::memchr(raw.data() + i, '&', raw.size() - i));
    size_t const run = (ampersand != nullptr ? static_cast<size_t>(ampersand - raw.data()) : raw.size()) - i;
    std::memmove(out, raw.data() + i, run);
    out += run;
    i += run;
    if (i == raw.size()) break;
    std::string bytes;
    size_t const length = plainReference(raw.substr(i), bytes);
    std::memcpy(out, bytes.data(), bytes.size());
    out += bytes.size();
    i += length;
  }
  return {start, static_cast<size_t>(out - start)};
}

void QVDatabaseFileScanner::readStartTag(size_t end, bool complete, Element& element) {
  std::string_view tag = buffer().substr(pos_ + 1, end - pos_ - 1);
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
  decoded_.clear();
  attributeCount_ = 0;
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
    if (attributeCount_ >= kXmlMaxAttributesPerElement) {
      element.tooManyAttributes = true;
      broken = true;
      break;
    }
    std::string_view const raw = tag.substr(i + 1, close - i - 1);
    if (valueStandsAsIs(raw)) {
      size_t const quoteAt = static_cast<size_t>(raw.data() - data_.get()) + raw.size();
      data_[quoteAt] = '\0';  // the closing quote, read already
      attributes_[attributeCount_++] = {name, raw};
    } else {
      size_t const start = values_.size();
      if (!decodeValue(raw, values_)) {
        broken = true;
        break;
      }
      decoded_.push_back({attributeCount_, start, values_.size() - start});
      attributes_[attributeCount_++] = {name, {}};
      values_ += '\0';
    }
    i = close + 1;
    if (i < tag.size() && !isBlank(tag[i])) {  // attributes are separated by blanks
      broken = true;
      break;
    }
  }
  element.broken = broken;
  if (broken) {
    attributeCount_ = 0;
    return;
  }
  for (Decoded const& d : decoded_) attributes_[d.attribute].value = std::string_view(values_).substr(d.start, d.length);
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
  for (;;) {
    if (nextPendingEnd_ < pendingEnds_.size()) {
      // Kept in a member of its own: the view must outlive this call.
      attributeCount_ = 0;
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
      if (ensure(2) && buffer().substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }
    // What lies before the read position is done with: the buffer forgets it once what is left
    // to read is short, as the next block is about to be read behind it, so that little is
    // moved; and in any case once it is two blocks long (elements so large that the read
    // position never comes near the end between two of them).
    if (pos_ >= kBlockBytes && (size_ - pos_ <= kShortRest || pos_ >= 2 * kBlockBytes)) {
      std::memmove(data_.get(), data_.get() + pos_, size_ - pos_);
      size_ -= pos_;
      pos_ = 0;
    }
    size_t lt = findFrom(pos_, "<");
    if (lt == npos) {
      pos_ = size_;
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
      pos_ = size_;
      continue;
    }
    char const kind = data_[pos_ + 1];
    if (kind == '?') {
      size_t end = findFrom(pos_ + 2, "?>");
      if (end == npos) damaged_ = true;
      pos_ = end == npos ? size_ : end + 2;
      continue;
    }
    if (kind == '!') {
      ensure(pos_ + 8);
      std::string_view head = buffer().substr(pos_, 9);
      if (head.substr(0, 4) == "<!--") {
        size_t end = findFrom(pos_ + 4, "-->");
        if (end == npos) damaged_ = true;
        pos_ = end == npos ? size_ : end + 3;
      } else if (head.substr(0, 9) == "<![CDATA[") {
        size_t end = findFrom(pos_ + 9, "]]>");
        if (end == npos) damaged_ = true;
        pos_ = end == npos ? size_ : end + 3;
      } else if (head.substr(0, 9) == "<!DOCTYPE") {
        skipDoctype();
      } else {
        damaged_ = true;
        bool complete = false;
        pos_ = tagEnd(pos_, complete);
      }
      continue;
    }
    if (kind == '/') {
      bool complete = false;
      size_t const end = tagEnd(pos_, complete);
      std::string_view name = buffer().substr(pos_ + 2, end - pos_ - 2 - (complete ? 1 : 0));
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
    size_t end = 0;
    bool complete = true;
    if (!readPlainStartTag(element, end)) {
      element.empty = false;
      end = tagEnd(pos_, complete);
      readStartTag(end, complete, element);
    }
    pos_ = end;
    if (element.broken) damaged_ = true;
    if (open_.empty() && rootSeen_) damaged_ = true;  // a second root
    rootSeen_ = true;
    element.start = true;
    element.depth = static_cast<int>(open_.size());
    // A broken tag cut short by a '<' has no content of its own that could follow.
    if (!complete) element.empty = true;
    if (!element.empty) open_.emplace_back(element.name);
    element.attributes = attributes();
    return true;
  }
}
