// QVString: the text value passed around the whole system (paths, tag texts, settings,
// messages). Stored as UTF-16 so that lengths and positions are UTF-16 code units, as every
// caller counts them. Comparison and case mapping follow the user's locale through ICU;
// searching compares code units literally. Values are independent copies, safe to use on
// different threads as long as one value is not changed while another thread reads it.
//
// File names on Linux are bytes, and not every name is valid UTF-8 (a Latin-1 "caf\xE9.mp3").
// Such names are carried losslessly: each byte that does not decode is kept as the lone
// surrogate U+DC80 + (byte - 0x80), the usual escape scheme for undecodable bytes, and written
// back as that very byte by every conversion to bytes, so the file system gets the name it
// gave. Only toDisplayText shows such a byte, as a replacement character.
//
// Conversions to and from the GUI toolkit's string live in common/QVStringWx.h so that
// code without a GUI does not need the toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class QVString {
 public:
  QVString() = default;
  QVString(char const* utf8);        // NOLINT: implicit, as literals are passed everywhere
  QVString(wchar_t const* utf32);    // NOLINT
  QVString(QVString const* other);   // NOLINT
  QVString(QVString const&) = default;
  QVString(QVString&& other) noexcept;
  QVString& operator=(QVString const&) = default;
  QVString& operator=(QVString&& other) noexcept;

  // Bytes that are not valid UTF-8 are kept as escaped bytes (see above), never dropped.
  static QVString fromUtf8(std::string_view utf8);
  static QVString fromUtf16(std::u16string text);

  // Conversions out.
  // The text as bytes: UTF-8, escaped bytes written back as they came; any other unpaired
  // surrogate (from UTF-16 or wide input) becomes U+FFFD.
  bool toUTF8(char* out, int size) const;  // never writes a cut text: "" and false instead
  std::string toStdString() const;
  // Valid UTF-8 for showing to the user or for text formats: escaped bytes become U+FFFD.
  std::string toDisplayText() const;
  bool hasEscapedBytes() const;
  std::u16string const& utf16() const { return text_; }
  int toInt() const;
  double toDouble() const;
  int len() const { return static_cast<int>(text_.size()); }
  bool isEmpty() const { return text_.empty(); }

  // Comparison and search: cmp/icmp return exactly -1, 0 or 1.
  int cmp(QVString const& other) const;
  int icmp(QVString const& other) const;
  // icmp of two texts given as UTF-8 (what fromUtf8 would make of them), without building
  // them: for sorting many stored texts.
  static int icmpUtf8(std::string_view a, std::string_view b);
  // Bytes whose order (memcmp, shorter first) is icmp's order before its tie-break: two texts
  // with different keys compare as their keys do; texts with equal keys may still differ in
  // icmp, which then decides. For sorting many texts: one collation each instead of one per
  // comparison.
  static std::string icmpKeyUtf8(std::string_view utf8);
  bool contains(QVString const& other) const;
  bool containsNoCase(QVString const& other) const;
  int find(QVString const& other) const;
  bool endsWith(QVString const& other) const;
  bool endsWithNoCase(QVString const& other) const;
  // Name checks (extensions, suffix lists): only ASCII letters fold, so the process locale
  // (a Turkish dotless i) never decides whether "SONG.AIF" is an AIFF file.
  bool endsWithAsciiNoCase(QVString const& suffix) const;
  QVString asciiLowercase() const;
  // Exact code-unit equality, for containers and tests (cmp is the locale ordering).
  bool operator==(QVString const& other) const { return text_ == other.text_; }

  // makeLowercase of a text given and returned as UTF-8; ASCII text takes a fast path where
  // the locale's case mapping of ASCII is the plain one (all but Turkish and Azeri).
  static std::string lowercaseUtf8(std::string_view utf8);

  // Editing.
  QVString& operator+=(QVString const& other);
  void append(QVString const& other) { *this += other; }
  QVString operator+(QVString const& other) const;
  void makeLowercase();
  void trim(bool unused = true);
  void truncate(int n);
  template <typename... Args>
  void printf(QVString const& format, Args const&... args);
  void appendSeparatorIfNeeded();
  void removeFirstSeparatorIfNeeded();
  void removeLastSeparatorIfNeeded();

  // Extraction. Out-of-range starts and counts are clamped to the text.
  QVString substr(int start, int count) const;
  QVString left(int n) const { return substr(0, n); }
  QVString right(int n) const;
  bool hasSeparatorAtEnd() const;
  bool hasSpaceAtEnd() const;

  // Path helpers ('/' separates folders, '.' the extension).
  QVString getExt() const;
  QVString getName() const;
  QVString getPath() const;
  QVString getPathAndName() const;
  QVString getNameAndExt() const;

  // One argument of printf, captured with its type so that the format is checked at run time.
  struct FormatArg {
    enum class Kind { Signed, Unsigned, Floating, Text, Pointer };
    Kind kind = Kind::Signed;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    std::string text;
    void const* p = nullptr;
  };

 private:
  explicit QVString(std::u16string text) : text_(std::move(text)) {}
  void formatWith(QVString const& format, std::vector<FormatArg> const& args);

  template <typename T>
  static FormatArg makeFormatArg(T const& value);

  std::u16string text_;
};

struct QVStringHash {
  size_t operator()(QVString const& s) const { return std::hash<std::u16string>()(s.utf16()); }
};

template <typename T>
QVString::FormatArg QVString::makeFormatArg(T const& value) {
  using D = std::decay_t<T>;
  FormatArg a;
  if constexpr (std::is_same_v<D, QVString>) {
    a.kind = FormatArg::Kind::Text;
    a.text = value.toStdString();
  } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
    a.kind = FormatArg::Kind::Text;
    a.text = std::string(value);
  } else if constexpr (std::is_array_v<T>) {
    a.kind = FormatArg::Kind::Text;
    a.text = std::string(value);
  } else if constexpr (std::is_same_v<D, char const*> || std::is_same_v<D, char*>) {
    a.kind = FormatArg::Kind::Text;
    a.text = value ? value : "";
  } else if constexpr (std::is_same_v<D, bool>) {
    a.kind = FormatArg::Kind::Signed;
    a.i = value ? 1 : 0;
  } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
    a.kind = FormatArg::Kind::Signed;
    a.i = value;
  } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
    a.kind = FormatArg::Kind::Unsigned;
    a.u = static_cast<uint64_t>(value);
  } else if constexpr (std::is_floating_point_v<D>) {
    a.kind = FormatArg::Kind::Floating;
    a.d = static_cast<double>(value);
  } else if constexpr (std::is_pointer_v<D>) {
    a.kind = FormatArg::Kind::Pointer;
    a.p = static_cast<void const*>(value);
  } else {
    static_assert(std::is_same_v<D, void>, "QVString::printf: unsupported argument type");
  }
  return a;
}

template <typename... Args>
void QVString::printf(QVString const& format, Args const&... args) {
  std::vector<FormatArg> list;
  list.reserve(sizeof...(Args));
  (list.push_back(makeFormatArg(args)), ...);
  formatWith(format, list);
}
