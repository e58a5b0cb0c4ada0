#pragma once
// What every reader works on: a parsed JSON value as a flat list of entries in document order. Built
// from text it keeps every member of an object (a key given twice is still there twice) and the byte
// offsets of each value, so that errors can say where reading stopped. Built from an nlohmann value it
// has no offsets, and keys the value had merged are gone.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/json/basics.hpp"

namespace tolvi::json::detail {

// Deeper nesting is refused while parsing, so that nothing that walks a document recursively can
// exhaust the stack.
inline constexpr std::size_t max_depth = 128;

// An object is its entry followed, per member, by the key (a string entry) and the value's entries.
// An array is its entry followed by the elements' entries.
struct Entry {
  Kind kind = Kind::null;
  std::uint32_t count = 0;  // members of an object, elements of an array, bytes of a string
  std::uint32_t next = 0;   // index of the first entry after this value and everything inside it
  std::uint32_t end = 0;    // byte offset just past the value (or the key)
  union {
    bool boolean;
    std::int64_t integer;
    // Also: a string's offset in Document::strings, and the byte offset of an array's or object's
    // opening bracket.
    std::uint64_t unsigned_integer;
    double floating;
  } scalar{.unsigned_integer = 0};
};
static_assert(sizeof(Entry) == 24);

struct Document {
  std::vector<Entry> entries;  // entries[0] is the whole value
  std::string strings;         // the text of every string and key, one after another
  std::string_view text;       // the source, when the document was parsed from text
  bool positioned = false;     // offsets are meaningful (parsed from text)

  static std::uint32_t begin_of(const Entry& container) noexcept {
    return static_cast<std::uint32_t>(container.scalar.unsigned_integer);
  }

  std::string_view string_of(const Entry& e) const noexcept {
    return {strings.data() + e.scalar.unsigned_integer, e.count};
  }
};

// Parses one JSON value; only space, tab, line feed and carriage return may surround it (a byte-order
// mark is refused). The text must outlive the document.
std::expected<Document, Error> parse(std::string_view text);

std::expected<Document, Error> from_value(const nlohmann::json& value);
std::expected<Document, Error> from_value(const nlohmann::ordered_json& value);

// " at line L column C" for a byte offset of `text`: L counts from 1, C is the number of bytes read on
// that line.
std::string position_suffix(std::string_view text, std::size_t offset);

// One read of a document, holding its first failure.
class Reading {
 public:
  explicit Reading(const Document& document) noexcept : doc(document) {}

  // Records the failure (the first one wins) and returns false, so callers can `return fail(...)`.
  bool fail(std::uint32_t offset, std::string message);
  void clear() noexcept { failed_ = false; }
  bool failed() const noexcept { return failed_; }
  void move_failure(std::uint32_t offset) noexcept { offset_ = offset; }
  Error error() const;

  const Document& doc;

 private:
  std::string message_;
  std::uint32_t offset_ = 0;
  bool failed_ = false;
};

}  // namespace tolvi::json::detail
