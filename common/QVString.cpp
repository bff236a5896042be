/*
 * Keeps text as UTF-16 units and converts it from and to UTF-8 without losing bytes that are not
 * valid UTF-8: such a byte is held as a lone low surrogate and written back as the same byte.
 * Ordering and case mapping go through ICU with collators cached per thread, and a tie in the
 * collation is settled by comparing units. The path helpers cut at the last slash and the last
 * dot. Formatting works on UTF-8 bytes and decodes the finished result once. Lengths and positions
 * count UTF-16 units, except that formatting measures text in code points.
 */
#include "common/QVString.h"

#include <locale.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/CollationKey.h"
#include "common/NumberText.h"
#include "common/Utf8.h"

namespace {

constexpr char16_t kSeparator = u'/';
constexpr char16_t kExtensionDot = u'.';

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Units compare as unsigned 16-bit numbers, so characters stored as surrogate pairs sort before
// U+E000 to U+FFFF. As a tie-break this only has to be a fixed order, not a linguistic one.
int compareUnits(std::u16string const& a, std::u16string const& b) {
  return sign(a.compare(b));
}

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// The "C" locale maps to ICU's POSIX tailoring, which orders by code point and tells case
// apart at the primary level; a library sorted that way puts "Zebra" before "apple". The root
// collation is what a user without a language setting expects.
char const* collationLocale() {
  char const* locale = uloc_getDefault();
  // ICU names the "C" locale en_US_POSIX, hence the search for the word anywhere in the name. The
  // empty name selects the root collation.
  if (std::strstr(locale, "POSIX") != nullptr || std::strcmp(locale, "c") == 0) return "";
  return locale;
}

// Collators are opened once per thread: opening one is costly, and sharing one between
// threads is not something every ICU version promises to be safe.
UCollator* collator(UColAttributeValue strength) {
  thread_local CollatorPtr tertiary;
  thread_local CollatorPtr secondary;
  // Strength is a setting of the collator itself, so each strength in use needs its own slot.
  // Anything but secondary lands in the tertiary slot and gets the strength that slot was first
  // opened with. The locale is read when a slot is filled, so a later change of default does not
  // reach a thread that already has its collator.
  CollatorPtr& slot = strength == UCOL_SECONDARY ? secondary : tertiary;
  if (!slot) {
    UErrorCode err = U_ZERO_ERROR;
    UCollator* c = ucol_open(collationLocale(), &err);
    if (U_FAILURE(err) || c == nullptr) {
      err = U_ZERO_ERROR;
      c = ucol_open("", &err);  // root collation
    }
    if (c != nullptr) ucol_setStrength(c, strength);
    // When even the root collation cannot be opened the slot stays empty, and the next call tries
    // again.
    slot.reset(c);
  }
  return slot.get();
}

int collate(std::u16string const& a, std::u16string const& b, UColAttributeValue strength) {
  UCollator* c = collator(strength);
  // Without a collator every pair counts as equal here, which leaves the whole order to the unit
  // comparison in cmp and icmp.
  if (c == nullptr) return 0;
  UCollationResult r = ucol_strcoll(c, reinterpret_cast<UChar const*>(a.data()), static_cast<int32_t>(a.size()),
                                    reinterpret_cast<UChar const*>(b.data()), static_cast<int32_t>(b.size()));
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

// Runs one of ICU's u_strXxx(dest, cap, src, len, ...) case functions with preflighting.
template <typename Fn>
std::u16string mapCase(std::u16string const& src, Fn fn) {
  if (src.empty()) return src;
  // Case mapping can lengthen a text, so a few spare units save most second calls. Ten "ß" fold to
  // twenty units: the first call is offered 18, overflows and reports 20 in n, and the second call
  // gets exactly that many.
  std::u16string out(src.size() + 8, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = fn(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                 reinterpret_cast<UChar const*>(src.data()), static_cast<int32_t>(src.size()), &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(n), u'\0');
    err = U_ZERO_ERROR;
    n = fn(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
           reinterpret_cast<UChar const*>(src.data()), static_cast<int32_t>(src.size()), &err);
  }
  // A buffer filled to its last unit leaves a not-terminated warning, which U_FAILURE does not
  // count as a failure. On a real failure the caller gets its text back unmapped.
  if (U_FAILURE(err)) return src;
  out.resize(static_cast<size_t>(n));
  return out;
}

std::u16string lowerCase(std::u16string const& s) {
  return mapCase(s, [](UChar* d, int32_t cap, UChar const* src, int32_t len, UErrorCode* e) {
    return u_strToLower(d, cap, src, len, uloc_getDefault(), e);
  });
}

// Folding here takes no locale: two texts that match without regard to case do so under every
// language setting. The result is meant for comparing, not for showing.
std::u16string foldCase(std::u16string const& s) {
  return mapCase(s, [](UChar* d, int32_t cap, UChar const* src, int32_t len, UErrorCode* e) {
    return u_strFoldCase(d, cap, src, len, U_FOLD_CASE_DEFAULT, e);
  });
}

constexpr char16_t kEscapedByteBase = 0xDC00;  // + the byte, for bytes 0x80..0xFF
constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

bool isEscapedByte(char16_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }
bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-16 to bytes. `display` shows escaped bytes as U+FFFD instead of writing them back.
std::string encodeUtf8(std::u16string const& s, bool display) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t unit = s[i];
    if (unit < 0x80) {
      // A run of ASCII in one piece.
      size_t end = i + 1;
      while (end < s.size() && s[end] < 0x80) ++end;
      size_t const at = out.size();
      out.resize(at + (end - i));
      for (size_t k = i; k < end; ++k) out[at + (k - i)] = static_cast<char>(s[k]);
      i = end - 1;
    } else if (isHighSurrogate(unit) && i + 1 < s.size() && isLowSurrogate(s[i + 1])) {
      // The pair test must come before the escaped-byte test, because the low half of a pair can
      // also lie in 0xDC80..0xDCFF. Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      utf8::appendCodePoint(out, 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00));
      ++i;
    } else if (isEscapedByte(unit)) {
      if (display) {
        out += kReplacementUtf8;
      } else {
        out += static_cast<char>(unit - kEscapedByteBase);
      }
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      // A lone surrogate outside the escape range has no UTF-8 form and stands for no byte, so it
      // is replaced even when not displaying; this step cannot be reversed.
      out += kReplacementUtf8;
    } else {
      utf8::appendCodePoint(out, unit);
    }
  }
  return out;
}

char16_t asciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

}  // namespace

QVString::QVString(char const* utf8) {
  if (utf8 != nullptr) *this = fromUtf8(utf8);
}

QVString::QVString(wchar_t const* utf32) {
  if (utf32 == nullptr || *utf32 == 0) return;
  static_assert(sizeof(wchar_t) == sizeof(UChar32), "wchar_t holds one UTF-32 code point here");
  auto const* src = reinterpret_cast<UChar32 const*>(utf32);
  UErrorCode err = U_ZERO_ERROR;
  int32_t needed = 0;
  // The first call has no buffer and only measures: an overflow error with the length in `needed`
  // is its normal outcome. The -1 tells ICU that the source ends at a zero.
  u_strFromUTF32(nullptr, 0, &needed, src, -1, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return;
  err = U_ZERO_ERROR;
  std::u16string out(static_cast<size_t>(needed), u'\0');
  u_strFromUTF32(reinterpret_cast<UChar*>(out.data()), needed, &needed, src, -1, &err);
  // The buffer has no room for a terminator, so the warning about it is expected. Input that is
  // not valid UTF-32 fails, and the text stays empty.
  if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return;
  text_ = std::move(out);
}

QVString::QVString(QVString const* other) {
  if (other != nullptr) text_ = other->text_;
}

// The standard leaves a moved-from string with unspecified contents; clearing it makes the source
// reliably empty.
QVString::QVString(QVString&& other) noexcept : text_(std::move(other.text_)) { other.text_.clear(); }

QVString& QVString::operator=(QVString&& other) noexcept {
  // Without this test, moving a string onto itself would end in the clear below and lose the text.
  if (this != &other) {
    text_ = std::move(other.text_);
    other.text_.clear();
  }
  return *this;
}

QVString QVString::fromUtf8(std::string_view utf8) {
  // Never more units than bytes: written in place, then cut to what was written.
  std::u16string out(utf8.size(), u'\0');
  char16_t* at = out.data();
  while (!utf8.empty()) {
    auto lead = static_cast<unsigned char>(utf8.front());
    if (lead < 0x80) {
      *at++ = static_cast<char16_t>(lead);
      utf8.remove_prefix(1);
      continue;
    }
    size_t length = utf8::validSequenceLength(utf8);
    // A byte that starts no valid sequence becomes one unit, 0xDC00 plus its value, and decoding
    // resumes at the very next byte, so good text after a stray byte survives. Byte 0xE9 is stored
    // as 0xDCE9, and encodeUtf8 turns that back into 0xE9.
    if (length == 0) {
      *at++ = static_cast<char16_t>(kEscapedByteBase + lead);
      utf8.remove_prefix(1);
      continue;
    }
    // The mask strips the length bits from the lead byte, then each following byte adds six bits.
    // For E2 82 AC the length is 3 and the mask 0x0F: 0x2, then 0x82, then 0x20AC, the euro sign.
    uint32_t cp = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    if (cp >= 0x10000) {
      *at++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      *at++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      *at++ = static_cast<char16_t>(cp);
    }
    utf8.remove_prefix(length);
  }
  out.resize(static_cast<size_t>(at - out.data()));
  return QVString(std::move(out));
}

QVString QVString::fromUtf16(std::u16string text) { return QVString(std::move(text)); }

bool QVString::toUTF8(char* out, int size) const {
  if (out == nullptr || size <= 0) return false;
  std::string bytes = encodeUtf8(text_, false);
  // All or nothing: five bytes need a size of six, and a text that does not fit leaves an empty
  // string rather than a cut one.
  if (bytes.size() + 1 > static_cast<size_t>(size)) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, bytes.data(), bytes.size());
  out[bytes.size()] = '\0';
  return true;
}

std::string QVString::toStdString() const { return encodeUtf8(text_, false); }

// For showing only: different escaped bytes all turn into U+FFFD, so the original bytes cannot be
// recovered from the result. A path that is to be opened needs toStdString.
std::string QVString::toDisplayText() const { return encodeUtf8(text_, true); }

bool QVString::hasEscapedBytes() const { return std::any_of(text_.begin(), text_.end(), isEscapedByte); }

int QVString::toInt() const {
  // Clamped as a 64-bit value before narrowing, so a parsed 3000000000 gives 2147483647 instead of
  // wrapping to a negative number.
  return static_cast<int>(std::clamp<int64_t>(numtext::leadingInt(toStdString().c_str()), INT32_MIN, INT32_MAX));
}

double QVString::toDouble() const { return numtext::leadingDouble(toStdString().c_str()); }

int QVString::cmp(QVString const& other) const {
  int r = collate(text_, other.text_, UCOL_TERTIARY);
  // Texts the collation calls equal but that differ (ignorable characters, say) must not
  // compare equal: two paths that differ are two files.
  return r != 0 ? r : compareUnits(text_, other.text_);
}

// Secondary strength ignores case but still tells accents apart. The tie-break compares folded
// text, so "Song" and "SONG" give 0, while texts that differ by a character the collation ignores
// do not.
int QVString::icmp(QVString const& other) const {
  int r = collate(text_, other.text_, UCOL_SECONDARY);
  return r != 0 ? r : compareUnits(foldCase(text_), foldCase(other.text_));
}

int QVString::icmpUtf8(std::string_view a, std::string_view b) {
  // ICU reads a byte that is not UTF-8 as U+FFFD, fromUtf8 keeps it as an escaped byte: such
  // texts take the long way, so the order is icmp's whatever the bytes.
  UCollator* c = collator(UCOL_SECONDARY);
  if (c == nullptr || !utf8::isValid(a) || !utf8::isValid(b)) return fromUtf8(a).icmp(fromUtf8(b));
  UErrorCode err = U_ZERO_ERROR;
  UCollationResult r = ucol_strcollUTF8(c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                        static_cast<int32_t>(b.size()), &err);
  if (U_FAILURE(err)) return fromUtf8(a).icmp(fromUtf8(b));
  if (r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
  // Only a tie pays for decoding and folding. It must stay the same tie-break as in icmp, or the
  // two functions would order some texts differently.
  return compareUnits(foldCase(fromUtf8(a).text_), foldCase(fromUtf8(b).text_));
}

std::string QVString::icmpKeyUtf8(std::string_view utf8) {
  std::string key;
  collationkey::appendIcmpKeyUtf8(utf8, key);
  return key;
}

// Appends a key whose byte order follows the secondary collation. The folded tie-break of icmp is
// not part of it, so texts that differ only by ignorable characters get equal keys. If there is no
// collator or ICU fails, `out` is left as it was.
void collationkey::appendIcmpKeyUtf8(std::string_view utf8, std::string& out) {
  UCollator* c = collator(UCOL_SECONDARY);
  if (c == nullptr) return;
  // UTF-8 is read as it is stored; only bytes that are not UTF-8 go through fromUtf8, whose
  // escaped bytes ICU would otherwise read as U+FFFD (icmpUtf8 takes the same long way).
  UCharIterator text;
  // Declared outside the branch because the iterator points into this buffer and reads from it
  // until the last key part is done.
  std::u16string escaped;
  if (utf8::isValid(utf8)) {
    uiter_setUTF8(&text, utf8.data(), static_cast<int32_t>(utf8.size()));
  } else {
    escaped = QVString::fromUtf8(utf8).utf16();
    uiter_setString(&text, reinterpret_cast<UChar const*>(escaped.data()), static_cast<int32_t>(escaped.size()));
  }
  // The key in parts, straight into `out`: no terminating zero, and no key of its own to copy.
  constexpr int32_t kPartBytes = 64;
  size_t const start = out.size();
  // Two zeros tell ICU to start a new key; it then keeps its place here between calls, so the
  // array must not be reset inside the loop.
  uint32_t state[2] = {0, 0};
  for (;;) {
    size_t const at = out.size();
    out.resize(at + kPartBytes);
    UErrorCode err = U_ZERO_ERROR;
    int32_t const n = ucol_nextSortKeyPart(c, &text, state, reinterpret_cast<uint8_t*>(out.data() + at), kPartBytes, &err);
    if (U_FAILURE(err) || n < 0) {
      out.resize(start);
      return;
    }
    out.resize(at + static_cast<size_t>(n));
    // A part that does not fill its 64 bytes is the last one. A 150-byte key arrives as 64, 64 and
    // 22 bytes; a 128-byte key needs a third call that returns 0.
    if (n < kPartBytes) return;
  }
}

std::string QVString::lowercaseUtf8(std::string_view utf8) {
  bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    // Turkish and Azeri map I to a dotless i; every other locale maps ASCII as plain ASCII.
    char const* locale = uloc_getDefault();
    // The third character is checked so that "tr" and "tr_TR" match while a three-letter language
    // code that merely begins with the same letters does not.
    bool const dotlessI = locale != nullptr && (std::strncmp(locale, "tr", 2) == 0 || std::strncmp(locale, "az", 2) == 0) &&
                          (locale[2] == '\0' || locale[2] == '_' || locale[2] == '-' || locale[2] == '@');
    if (!dotlessI) {
      std::string out(utf8);
      for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      }
      return out;
    }
  }
  QVString text = fromUtf8(utf8);
  text.makeLowercase();
  return text.toStdString();
}

bool QVString::contains(QVString const& other) const { return text_.find(other.text_) != std::u16string::npos; }

bool QVString::containsNoCase(QVString const& other) const {
  // Folding can change lengths, so a position in the folded text need not be one in the original;
  // this gives only a yes or no. An empty text is contained in every text.
  return foldCase(text_).find(foldCase(other.text_)) != std::u16string::npos;
}

int QVString::find(QVString const& other) const {
  size_t pos = text_.find(other.text_);
  // The position counts UTF-16 units, as substr expects, not bytes of the UTF-8 form.
  return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

bool QVString::endsWith(QVString const& other) const {
  int n = len();
  int m = other.len();
  if (m > n) return false;
  if (m == 0) return true;
  // cmp gives 0 only for identical units, so this is an exact match in spite of the collation.
  return substr(n - m, -1).cmp(other) == 0;
}

bool QVString::endsWithNoCase(QVString const& other) const {
  int n = len();
  int m = other.len();
  if (m > n) return false;
  if (m == 0) return true;
  // The tail is cut by the suffix's length as written, before either side is lowered. Lowering
  // follows the default locale and may change that length.
  QVString tail = substr(n - m, -1);
  QVString want = other;
  tail.makeLowercase();
  want.makeLowercase();
  return tail.cmp(want) == 0;
}

bool QVString::endsWithAsciiNoCase(QVString const& suffix) const {
  size_t n = text_.size();
  size_t m = suffix.text_.size();
  if (m > n) return false;
  for (size_t i = 0; i < m; ++i) {
    if (asciiLower(text_[n - m + i]) != asciiLower(suffix.text_[i])) return false;
  }
  return true;
}

QVString QVString::asciiLowercase() const {
  std::u16string lower = text_;
  for (char16_t& c : lower) c = asciiLower(c);
  return QVString(std::move(lower));
}

QVString& QVString::operator+=(QVString const& other) {
  text_ += other.text_;
  return *this;
}

QVString QVString::operator+(QVString const& other) const {
  QVString r(*this);
  r += other;
  return r;
}

void QVString::makeLowercase() { text_ = lowerCase(text_); }

void QVString::trim(bool) {
  // Tests the Unicode White_Space property, so a no-break space is trimmed as well as blanks, tabs
  // and line ends.
  auto isSpace = [](char16_t c) { return u_isUWhiteSpace(c) != 0; };
  size_t begin = 0;
  size_t end = text_.size();
  while (begin < end && isSpace(text_[begin])) ++begin;
  while (end > begin && isSpace(text_[end - 1])) --end;
  text_ = text_.substr(begin, end - begin);
}

void QVString::truncate(int n) {
  if (n >= 0 && n < len()) text_.resize(static_cast<size_t>(n));
}

void QVString::appendSeparatorIfNeeded() {
  // An empty text has no separator at its end, so it becomes "/", the root, and not a relative
  // path.
  if (!hasSeparatorAtEnd()) text_ += kSeparator;
}

void QVString::removeFirstSeparatorIfNeeded() {
  if (!text_.empty() && text_.front() == kSeparator) text_.erase(0, 1);
}

void QVString::removeLastSeparatorIfNeeded() {
  if (hasSeparatorAtEnd()) text_.pop_back();
}

// Out-of-range arguments are clamped, never an error: a negative start means 0, and a negative or
// too large count means the rest. From "abc", (1, -1) gives "bc" and (5, 2) gives an empty text.
QVString QVString::substr(int start, int count) const {
  int n = len();
  start = std::clamp(start, 0, n);
  if (count < 0 || count > n - start) count = n - start;
  if (count < 1) return QVString();
  return QVString(text_.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

QVString QVString::right(int n) const {
  n = std::clamp(n, 0, len());
  return substr(len() - n, n);
}

bool QVString::hasSeparatorAtEnd() const { return !text_.empty() && text_.back() == kSeparator; }

bool QVString::hasSpaceAtEnd() const { return !text_.empty() && text_.back() == u' '; }

namespace {

struct PathMarks {
  int n;
  int slash;  // last '/', -1 when none
  int dot;    // last '.', -1 when none
};

// The -1 for a missing slash is relied on by the callers: slash + 1 is then 0, the start of the
// text.
PathMarks pathMarks(std::u16string const& t) {
  auto last = [&](char16_t c) {
    size_t p = t.rfind(c);
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
  };
  return {static_cast<int>(t.size()), last(kSeparator), last(kExtensionDot)};
}

bool isLoneSeparator(std::u16string const& t) { return t.size() == 1 && t[0] == kSeparator; }

}  // namespace

QVString QVString::getExt() const {
  PathMarks m = pathMarks(text_);
  // A dot before the last slash belongs to a directory, so "/a.b/c" has no extension.
  if (m.n == 0 || m.dot == -1 || m.dot < m.slash) return QVString();
  return substr(m.dot + 1, -1);
}

QVString QVString::getName() const {
  PathMarks m = pathMarks(text_);
  if (m.n == 0) return QVString();
  if (isLoneSeparator(text_)) return *this;
  // For "/music/a.b.mp3" the slash is at 6 and the dot at 10, so three units from 7 give "a.b".
  // For ".hidden" the marks are -1 and 0, which leaves an empty name and "hidden" as the
  // extension.
  if (m.dot > m.slash) return substr(m.slash + 1, m.dot - m.slash - 1);
  return substr(m.slash + 1, -1);
}

QVString QVString::getPath() const {
  PathMarks m = pathMarks(text_);
  if (m.n == 0) return QVString();
  if (isLoneSeparator(text_)) return *this;
  if (m.slash > 0) return substr(0, m.slash);
  // A slash at 0 is the root itself. Cutting before it would leave an empty path, and "/file"
  // would look relative.
  if (m.slash == 0) return QVString("/");
  return QVString();
}

QVString QVString::getPathAndName() const {
  // getPath and getName both return "/" for a lone separator; joining them would double it.
  if (isLoneSeparator(text_)) return *this;
  QVString path = getPath();
  QVString name = getName();
  if (path.isEmpty()) return name;
  if (name.isEmpty()) return path;
  if (path.hasSeparatorAtEnd()) return path + name;
  return path + QVString("/") + name;
}

QVString QVString::getNameAndExt() const {
  QVString ext = getExt();
  if (ext.isEmpty()) return getName();
  return getName() + QVString(".") + ext;
}

// ---- printf ------------------------------------------------------------------------------

namespace {

// Formats numbers in the "C" locale whatever the process locale is, so that a formatted
// number can go into a file.
class ClassicLocaleScope {
 public:
  ClassicLocaleScope() {
    static locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // uselocale changes the calling thread only, so other threads keep their locale. The scope
    // must end on the thread it began on. If the "C" locale could not be created, nothing is
    // switched and the destructor has nothing to restore.
    previous_ = classic ? uselocale(classic) : static_cast<locale_t>(0);
  }
  ~ClassicLocaleScope() {
    if (previous_) uselocale(previous_);
  }

 private:
  locale_t previous_;
};

// One parsed conversion. A width or precision of -1 means not given, which differs from 0: "%.0f"
// prints no decimals, while "%f" prints six.
struct Conversion {
  std::string flags;
  int width = -1;
  int precision = -1;
  char type = 0;
};

// The caller passes the body's length in code points, since padding by bytes would misalign text
// outside ASCII: "é" is two bytes but gets three blanks in a width of 4.
void appendPadded(std::string& out, std::string const& body, int bodyChars, Conversion const& c) {
  bool left = c.flags.find('-') != std::string::npos;
  int pad = c.width > bodyChars ? c.width - bodyChars : 0;
  if (!left) out.append(static_cast<size_t>(pad), ' ');
  out += body;
  if (left) out.append(static_cast<size_t>(pad), ' ');
}

size_t codePointCount(std::string const& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first `limit` code points of `s`.
std::string firstCodePoints(std::string const& s, int limit) {
  size_t i = 0;
  int seen = 0;
  while (i < s.size()) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // Stops at the lead byte of the next code point, not on reaching the limit, so the
      // continuation bytes of the last one kept are still included.
      if (seen == limit) break;
      ++seen;
    }
    ++i;
  }
  return s.substr(0, i);
}

std::string encodeCodePoint(uint32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp >= 0x110000) return kReplacementUtf8;
  std::string s;
  utf8::appendCodePoint(s, cp);
  return s;
}

// Rebuilds the specification with a length that fits the value formatOne passes, whatever length
// the format gave. Flags "-", width 8, precision 3, "ll" and 'd' make "%-8.3lld". A mismatch
// between this and the value's type would be undefined behaviour in snprintf.
std::string cSpec(Conversion const& c, char const* length, char type) {
  std::string spec = "%" + c.flags;
  if (c.width >= 0) spec += std::to_string(c.width);
  if (c.precision >= 0) spec += "." + std::to_string(c.precision);
  spec += length;
  spec += type;
  return spec;
}

template <typename V>
std::string cFormat(std::string const& spec, V value) {
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, spec.c_str(), value);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  // snprintf returned the full length needed, so the second pass fits exactly. A width of 600
  // allocates 601 characters, and the terminating zero is cut off afterwards.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  big.resize(static_cast<size_t>(n));
  return big;
}

using Arg = QVString::FormatArg;
using Kind = QVString::FormatArg::Kind;

bool isNumeric(Arg const& a) { return a.kind == Kind::Signed || a.kind == Kind::Unsigned || a.kind == Kind::Floating; }

// A floating argument loses its fraction, so "%d" of 2.9 prints 2.
int64_t asSigned(Arg const& a) {
  if (a.kind == Kind::Unsigned) return static_cast<int64_t>(a.u);
  if (a.kind == Kind::Floating) return static_cast<int64_t>(a.d);
  return a.i;
}

// One conversion; an argument of the wrong kind writes nothing rather than misreading memory.
void formatOne(std::string& out, Conversion const& c, Arg const* a) {
  // The format asks for more arguments than were given: the conversion writes nothing, not even
  // its padding.
  if (a == nullptr) return;
  switch (c.type) {
    case 'd':
    case 'i':
      if (isNumeric(*a)) out += cFormat(cSpec(c, "ll", 'd'), static_cast<long long>(asSigned(*a)));
      return;
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
      if (!isNumeric(*a)) return;
      // Signed values are widened to 64 bits first, so "%x" of -1 prints sixteen f's, not eight.
      unsigned long long v = a->kind == Kind::Unsigned ? a->u : static_cast<unsigned long long>(asSigned(*a));
      out += cFormat(cSpec(c, "ll", c.type), v);
      return;
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A': {
      if (!isNumeric(*a)) return;
      double v = a->kind == Kind::Floating ? a->d : (a->kind == Kind::Unsigned ? double(a->u) : double(a->i));
      out += cFormat(cSpec(c, "", c.type), v);
      return;
    }
    case 'c': {
      if (a->kind != Kind::Signed && a->kind != Kind::Unsigned) return;
      // A small negative value such as -1 wraps to a huge one, which encodeCodePoint replaces with
      // U+FFFD.
      std::string body = encodeCodePoint(static_cast<uint32_t>(a->kind == Kind::Unsigned ? a->u : a->i));
      appendPadded(out, body, 1, c);
      return;
    }
    case 's':
    case 'S': {
      if (a->kind != Kind::Text) return;
      // Precision counts code points, so a shortened text never ends in the middle of a character.
      std::string body = c.precision >= 0 ? firstCodePoints(a->text, c.precision) : a->text;
      appendPadded(out, body, static_cast<int>(codePointCount(body)), c);
      return;
    }
    case 'p':
      if (a->kind == Kind::Pointer) out += cFormat(cSpec(c, "", 'p'), a->p);
      return;
    default:
      return;
  }
}

}  // namespace

void QVString::formatWith(QVString const& format, std::vector<FormatArg> const& args) {
  ClassicLocaleScope classic;
  // Copied before anything is written, and the result is assigned only at the end, so the format
  // may be this very string.
  std::string const f = format.toStdString();
  std::string out;
  size_t next = 0;
  auto take = [&]() -> Arg const* { return next < args.size() ? &args[next++] : nullptr; };
  // An argument of the wrong kind is still used up here, which keeps the later conversions in step
  // with their arguments.
  auto takeInt = [&](int fallback) {
    Arg const* a = take();
    return (a != nullptr && isNumeric(*a)) ? static_cast<int>(asSigned(*a)) : fallback;
  };

  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') {
      out += f[i];
      continue;
    }
    size_t start = i++;
    if (i < f.size() && f[i] == '%') {
      out += '%';
      continue;
    }
    Conversion c;
    while (i < f.size() && std::strchr("-+ #0", f[i]) != nullptr) c.flags += f[i++];
    // A star takes the width from the arguments, and a negative one means left-aligned: "%*d" with
    // -6 and 42 prints 42 and four blanks. With digits, std::max lifts the initial -1 to 0 first,
    // so "12" builds up as 1, then 12.
    if (i < f.size() && f[i] == '*') {
      c.width = takeInt(-1);
      if (c.width < 0 && c.width != -1) {
        c.flags += '-';
        c.width = -c.width;
      }
      ++i;
    } else {
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') c.width = std::max(c.width, 0) * 10 + (f[i++] - '0');
    }
    if (i < f.size() && f[i] == '.') {
      ++i;
      // A dot with no digits means precision 0. A negative value from a star counts as not given,
      // since cSpec and formatOne use a precision only from 0 up.
      c.precision = 0;
      if (i < f.size() && f[i] == '*') {
        c.precision = takeInt(-1);
        ++i;
      } else {
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') c.precision = c.precision * 10 + (f[i++] - '0');
      }
    }
    while (i < f.size() && std::strchr("hlLqjzt", f[i]) != nullptr) ++i;  // sizes come from the argument
    // The format ended inside a conversion, so its text is kept as written: "50%" stays "50%".
    if (i >= f.size()) {
      out += f.substr(start);
      break;
    }
    c.type = f[i];
    if (std::strchr("diuoxXfFeEgGaAcsSp", c.type) == nullptr) {
      out += f.substr(start, i - start + 1);  // not a conversion we know: keep the text
      continue;
    }
    // The value is taken after any star width and precision, the order in which printf callers
    // list them.
    formatOne(out, c, take());
  }
  *this = fromUtf8(out);
}
