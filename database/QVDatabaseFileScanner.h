// QVDatabaseFileScanner: reads the database file element by element, streaming it from disk a
// block at a time, never building a tree, and going on past damage.
//
// A general XML parser stops at the first flaw, and a library file with one stray byte in its
// second track would then lose every later track and every list. This scanner reads what the
// database writes and what XML allows around it (declaration, comments, processing
// instructions, CDATA, a document type, character and predefined entity references, either
// quote, attribute white space normalised), and when a
// tag cannot be read whole (a byte that is not UTF-8, a control character, an undeclared
// entity, a '<' in a value, a tag cut short) it reports that one element as broken and goes on
// with the next. End tags that do not match, and elements left open at the end, are repaired
// (and noted) so that the depth of every later element is right. A reference to an entity the
// document type declares is left out of its value and makes the file damaged: the database never
// writes one, and expanding them is how a small file grows into gigabytes of text.
//
// One thread; the views an element carries are valid until the next call of next().
#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

class QVDatabaseFileScanner {
 public:
  struct Attribute {
    std::string_view name;
    std::string_view value;  // decoded; a zero byte follows it in memory
  };
  struct Element {
    bool start = false;  // a start (or empty-element) tag; false: an end tag
    std::string_view name;
    int depth = 0;       // the root is at depth 0
    bool empty = false;  // "<name .../>": no end tag follows
    bool broken = false;  // a start tag that could not be read whole: its attributes are not all there
    bool tooManyAttributes = false;
    std::span<Attribute const> attributes;
  };

  QVDatabaseFileScanner();
  ~QVDatabaseFileScanner();
  QVDatabaseFileScanner(QVDatabaseFileScanner const&) = delete;
  QVDatabaseFileScanner& operator=(QVDatabaseFileScanner const&) = delete;

  bool open(std::string const& path);
  // The file's size when opened, 0 when unknown.
  size_t fileBytes() const { return fileBytes_; }
  // The next start or end tag; false at the end of the file.
  bool next(Element& element);
  // Something in the file was not well-formed XML (whether or not an element was lost).
  bool damaged() const { return damaged_; }
  // Values that referred to entities of the document type (left out of them).
  int valuesWithEntities() const { return valuesWithEntities_; }
  bool readFailed() const { return readFailed_; }
  // The memory the reading holds for the file's bytes.
  size_t bufferBytes() const { return capacity_; }

 private:
  bool fill();
  bool ensure(size_t index);
  // The index of `what` at or after `from`, reading on as needed; npos at the end of input.
  size_t findFrom(size_t from, std::string_view what);
  size_t tagEnd(size_t from, bool& complete);
  void skipDoctype();
  void readStartTag(size_t end, bool complete, Element& element);
  // A start tag as the database writes it (names of letters, digits and '_', values in double
  // quotes that stand as they are but for XML's own references, all of it in the buffer) read
  // in one pass, its end put in `end`; false for any other, which the general reading above
  // then reads.
  bool readPlainStartTag(Element& element, size_t& end);
  // The end of a name of such bytes starting at `from`.
  size_t plainNameEnd(size_t from) const;
  size_t plainNameEndPast(size_t from) const;
  // The closing quote of such a value starting at `from`, `referenced` set when it holds a
  // reference; npos for any other.
  size_t plainValueEnd(size_t from, bool& referenced) const;
  size_t plainValueEndPast(size_t from, bool& referenced) const;
  // Such a value with its references replaced where it stands: what they stand for is never
  // longer than they are.
  std::string_view decodePlainReferences(std::string_view raw);
  bool decodeValue(std::string_view raw, std::string& out);
  // Whether decodeValue would take the value as it stands (no reference, no line end or tab,
  // nothing XML refuses): it is then read where it is in the buffer, not copied.
  static bool valueStandsAsIs(std::string_view raw);
  bool validName(std::string_view name) const;
  void closeTo(size_t depth);

  std::string_view buffer() const { return {data_.get(), size_}; }

  FILE* file_ = nullptr;
  size_t fileBytes_ = 0;
  // What was read and not yet forgotten; grown, never zeroed, as blocks come in.
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t pos_ = 0;
  bool eof_ = false;
  bool started_ = false;
  bool damaged_ = false;
  int valuesWithEntities_ = 0;
  bool readFailed_ = false;
  std::vector<std::string> open_;     // names of the open elements, the root first
  // End tags to report, in order, for elements an end tag or the end of the file closed.
  std::vector<std::pair<std::string, int>> pendingEnds_;
  size_t nextPendingEnd_ = 0;
  std::unordered_set<std::string> declaredEntities_;
  // Most values are read where they stand in the buffer (their closing quote overwritten with
  // the zero byte that ends them); the others are decoded into values_, and their attributes
  // pointed at them once the tag is read (values_ may move while it grows).
  struct Decoded {
    size_t attribute;
    size_t start;
    size_t length;
  };
  std::string values_;
  std::vector<Decoded> decoded_;
  // The attributes of the tag read last: room for as many as a tag may have, made once, so
  // that reading one stores it and no more.
  std::vector<Attribute> attributes_;
  size_t attributeCount_ = 0;
  // Which of them, read in one pass, hold references: decoded only once the tag is known to
  // be plain, as the general reading needs the buffer as it was.
  std::vector<size_t> referenced_;
  std::span<Attribute const> attributes() const { return {attributes_.data(), attributeCount_}; }
  bool rootSeen_ = false;
};
