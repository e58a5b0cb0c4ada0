/*
 * Turns JSON text, or an nlohmann value already in memory, into a Document: one flat list of
 * entries in document order, with the characters of strings gathered in a single buffer. For text,
 * nlohmann's SAX parser pulls bytes through TrackingIterator and calls Builder for each value or
 * key, and both share one Progress, from which Builder works out where tokens end. When the parser
 * stops, Builder::parse_error looks at the source again from the end of the last good token and
 * picks the error text itself. Values in memory go through Converter, which fills the same entries
 * by recursion but records no offsets. Reading collects the first failure met while a Document is
 * read later and adds its place if the document came from text.
 */
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "platform/json/detail/document.hpp"
#include "platform/utf8/utf8.hpp"

namespace tolvi::json::detail {

namespace {

// nlohmann's SAX interface says which value was read but not where. The parser reads its input
// through this iterator, which notes the offset of the byte last read and whether the parser looked
// for a byte past the end. Every token ends at the byte last read, except a number: the parser has
// read one byte past it (or found the end).
struct Progress {
  // Offset of the byte last read, not one past it.
  std::uint32_t last = 0;
  // Once set it stays set for the rest of the parse.
  bool reached_end = false;
};

class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // Copies made by the parser share the same Progress, so it must outlive them all.
  TrackingIterator(const char* base, const char* at, Progress* progress) noexcept
      : base_(base), at_(at), progress_(progress) {}

  reference operator*() const noexcept {
    progress_->last = static_cast<std::uint32_t>(at_ - base_);
    return *at_;
  }
  TrackingIterator& operator++() noexcept {
    ++at_;
    return *this;
  }
  TrackingIterator operator++(int) noexcept {
    TrackingIterator old = *this;
    ++at_;
    return old;
  }
  // The parser compares its position with the end before each byte it reads.
  friend bool operator==(const TrackingIterator& a, const TrackingIterator& b) noexcept {
    // Equal positions mean the parser wanted another byte and found none, which is how number_end
    // learns that a number ran up to the end of the text.
    const bool equal = a.at_ == b.at_;
    if (equal) a.progress_->reached_end = true;
    return equal;
  }

 private:
  const char* base_;
  const char* at_;
  Progress* progress_;
};

// The texts of syntax errors: part of the error texts that pages and log lines rely on (json.hpp).
// They are chosen from what the reader expected at the failing token and from the token itself,
// never from the library's own message, so a library update cannot change them.
struct Syntax {
  std::string message;
  bool at_end = false;    // the text ended too early: the error points at its end
  bool trailing = false;  // something follows the value
};

// What the reader looks for next.
enum class Expect { value, value_or_close, key, key_or_close, colon, comma_or_close, end };

// Just the four whitespace characters of JSON; std::isspace would also take vertical tab and form
// feed, and depends on the locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_spaces(std::string_view text, std::size_t at) {
  while (at < text.size() && is_space(text[at])) ++at;
  return at;
}

// An `at` past the end gives false, which lets number_at step forward without a bounds check of
// its own before each digit.
bool is_digit(std::string_view text, std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; }

// The number grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
bool number_at(std::string_view text, std::size_t at) {
  if (at < text.size() && text[at] == '-') ++at;
  if (!is_digit(text, at)) return false;
  // A leading zero stands alone: at 01 the scan stops after the 0 and still returns true. The
  // answer is that a number starts here, not that the whole run of digits is one.
  if (text[at++] != '0')
    while (is_digit(text, at)) ++at;
  if (at < text.size() && text[at] == '.') {
    if (!is_digit(text, ++at)) return false;
    while (is_digit(text, at)) ++at;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    // One exponent digit settles the answer, so the digits after it are not scanned.
    if (!is_digit(text, at)) return false;
  }
  return true;
}

enum class StringFault { none, end_of_text, control, escape, unicode };

// Needs four hex digits from `at` and gives nullopt if the text ends sooner or another character
// stands among them. For 00e9 the value runs 0, 0, 14, 14 * 16 + 9 = 233.
std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const char c = text[k];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

// The first fault of the string token that starts with the quote at `at`.
StringFault string_fault(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1;;) {
    if (i >= text.size()) return StringFault::end_of_text;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"') return StringFault::none;
    if (c < 0x20) return StringFault::control;
    if (c == '\\') {
      if (i + 1 >= text.size() || std::strchr("\"\\/bfnrtu", text[i + 1]) == nullptr) return StringFault::escape;
      if (text[i + 1] != 'u') {
        // Steps over the escaped character too, so that an escaped quote is not taken for the
        // closing one.
        i += 2;
        continue;
      }
      const auto unit = hex4(text, i + 2);
      if (!unit) return StringFault::escape;
      // Six bytes: the backslash, the u and four digits.
      i += 6;
      // A low surrogate may only follow a high one, so meeting it first is a fault.
      if (*unit >= 0xDC00 && *unit <= 0xDFFF) return StringFault::unicode;
      if (*unit >= 0xD800 && *unit <= 0xDBFF) {
        if (i + 1 >= text.size() || text[i] != '\\' || text[i + 1] != 'u') return StringFault::unicode;
        const auto low = hex4(text, i + 2);
        if (!low) return StringFault::escape;
        if (*low < 0xDC00 || *low > 0xDFFF) return StringFault::unicode;
        i += 6;
      }
      continue;
    }
    if (c < 0x80) {
      ++i;
      continue;
    }
    // A length of 0 is taken as malformed UTF-8; otherwise the whole sequence is stepped over at
    // once.
    const std::size_t length = utf8::sequence_length(text, i);
    if (length == 0) return StringFault::unicode;
    i += length;
  }
}

// Checks a prefix only, so whatever follows the literal is left to be judged as the next token.
// `at` must not exceed the text's size, or substr throws.
bool literal_at(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  return rest.starts_with("true") || rest.starts_with("false") || rest.starts_with("null");
}

// `token` is where the failing token starts (the text's size when it ended before one);
// `after_comma` says that the comma before it was read.
Syntax describe_syntax_error(int id, std::string_view text, Expect expect, bool in_array, bool after_comma,
                             std::size_t token) {
  // Comes first because the token is a well-formed number, such as 1e999, that does not fit a
  // double; the grammar checks below would find nothing wrong with it.
  if (id == 406) return {"number out of range"};
  if (token >= text.size()) {
    switch (expect) {
      case Expect::value:
      case Expect::value_or_close:
      case Expect::end: return {"EOF while parsing a value", true};
      case Expect::comma_or_close: return {in_array ? "EOF while parsing a list" : "EOF while parsing an object", true};
      case Expect::key:
      case Expect::key_or_close:
      case Expect::colon: return {"EOF while parsing an object", true};
    }
  }
  // Within bounds only because the branch above returned for a token at or past the end.
  const char c = text[token];
  // After the whole value anything but an unfinished string is trailing, whether or not it is a token.
  if (expect == Expect::end) {
    if (c == '"' && string_fault(text, token) == StringFault::end_of_text) return {"EOF while parsing a string", true};
    return {"trailing characters", false, true};
  }
  // A token the reader could not make.
  if (c == '"') {
    switch (string_fault(text, token)) {
      case StringFault::end_of_text: return {"EOF while parsing a string", true};
      case StringFault::control: return {"control character (\\u0000-\\u001F) found while parsing a string"};
      case StringFault::escape: return {"invalid escape"};
      case StringFault::unicode: return {"invalid unicode code point"};
      case StringFault::none: break;
    }
  } else if (c == '-' || (c >= '0' && c <= '9')) {
    if (!number_at(text, token)) return {"invalid number"};
  } else if (c == 't' || c == 'f' || c == 'n') {
    if (!literal_at(text, token)) return {"expected value"};
  } else if (std::strchr("{}[],:", c) == nullptr) {
    return {"expected value"};
  }
  // A token in the wrong place.
  switch (expect) {
    // In [1,] the reader wants a value after the comma and finds the bracket, hence "trailing
    // comma"; without a comma before it the same bracket gives "expected value".
    case Expect::value: return {in_array && after_comma && c == ']' ? "trailing comma" : "expected value"};
    case Expect::value_or_close: return {"expected value"};
    // This state arises only after a comma in an object, so a closing brace here, as in {"a":1,},
    // means the comma was one too many.
    case Expect::key: return {c == '}' ? "trailing comma" : "key must be a string"};
    case Expect::key_or_close: return {"key must be a string"};
    case Expect::colon: return {"expected `:`"};
    case Expect::comma_or_close: return {in_array ? "expected `,` or `]`" : "expected `,` or `}`"};
    case Expect::end: break;
  }
  return {"expected value"};
}

// Receives the parser's events; a handler that returns false stops the parse. A container's entry
// comes before its contents, and each key is a string entry directly followed by its value's
// entries.
class Builder {
 public:
  Builder(Document& document, const Progress& progress) : doc_(document), progress_(progress) {}

  bool null() {
    add(Kind::null, read(Read::value, token_end()));
    return true;
  }
  bool boolean(bool v) {
    add(Kind::boolean, read(Read::value, token_end())).scalar.boolean = v;
    return true;
  }
  bool number_integer(std::int64_t v) {
    add(Kind::integer, read(Read::value, number_end())).scalar.integer = v;
    return true;
  }
  bool number_unsigned(std::uint64_t v) {
    add(Kind::unsigned_integer, read(Read::value, number_end())).scalar.unsigned_integer = v;
    return true;
  }
  bool number_float(double v, const std::string&) {
    add(Kind::floating, read(Read::value, number_end())).scalar.floating = v;
    return true;
  }
  bool string(std::string& v) {
    count_element();
    doc_.entries.push_back(string_entry(v));
    read(Read::value, token_end());
    return true;
  }
  bool binary(nlohmann::json::binary_t&) { return true; }  // never produced from text

  bool start_object(std::size_t) {
    read(Read::open_object, token_end());
    return open(Kind::object);
  }
  bool key(std::string& k) {
    // Keys are counted here because count_element passes over objects. A key given twice gets two
    // entries and counts twice.
    ++doc_.entries[open_.back()].count;
    doc_.entries.push_back(string_entry(k));
    read(Read::key, token_end());
    return true;
  }
  bool end_object() {
    // A closed container is itself a finished value, so what may come next is a comma or a close,
    // or the end of the text once no container is open.
    read(Read::value, token_end());
    return close();
  }
  bool start_array(std::size_t) {
    read(Read::open_array, token_end());
    return open(Kind::array);
  }
  bool end_array() {
    read(Read::value, token_end());
    return close();
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    const bool in_array = !open_.empty() && doc_.entries[open_.back()].kind == Kind::array;
    const std::string_view text = doc_.text;
    Expect expect = expected();
    bool after_comma = false;
    // The parser sends no event for a colon or a comma, so the last known token may lie before
    // one. The branches below step over it to reach the token that really failed: in [1,] the
    // number ends at 2, the comma is there, and the failing token is the bracket at 3.
    std::size_t token = skip_spaces(text, last_end_);
    if (token < text.size() && expect == Expect::colon && text[token] == ':') {
      expect = Expect::value;
      token = skip_spaces(text, token + 1);
    } else if (token < text.size() && expect == Expect::comma_or_close && text[token] == ',') {
      expect = in_array ? Expect::value : Expect::key;
      after_comma = true;
      token = skip_spaces(text, token + 1);
    }
    Syntax syntax = describe_syntax_error(e.id, text, expect, in_array, after_comma, token);
    const std::size_t size = doc_.text.size();
    std::size_t at = std::min(position, size);
    if (syntax.at_end) at = size;
    if (syntax.trailing && !doc_.entries.empty()) {
      // Past the first byte that follows the value.
      at = doc_.entries.front().end;
      while (at < size && std::strchr(" \t\n\r", doc_.text[at]) != nullptr) ++at;
      at = std::min(at + 1, size);
    }
    return fail(static_cast<std::uint32_t>(at), std::move(syntax.message));
  }

  bool fail(std::uint32_t at, std::string message) {
    // Keeps the first error; the false result lets a handler report and stop the parse in one
    // statement.
    if (!error_) error_ = Error{std::move(message) + position_suffix(doc_.text, at)};
    return false;
  }

  std::optional<Error>& error() { return error_; }

 private:
  // What the last event read, and the offset just past its token.
  enum class Read { nothing, open_object, open_array, key, value };

  std::uint32_t read(Read what, std::uint32_t end) {
    last_read_ = what;
    last_end_ = end;
    return end;
  }

  Expect expected() const {
    switch (last_read_) {
      case Read::nothing: return Expect::value;
      case Read::open_object: return Expect::key_or_close;
      case Read::open_array: return Expect::value_or_close;
      case Read::key: return Expect::colon;
      case Read::value: return open_.empty() ? Expect::end : Expect::comma_or_close;
    }
    return Expect::value;
  }

  // Right only while the byte last read is the token's own last byte; numbers need number_end.
  std::uint32_t token_end() const { return progress_.last + 1; }
  std::uint32_t number_end() const {
    // In [12] the byte last read is the bracket at 3, which is already the offset past the number.
    // In a bare 12 the byte last read is the 2 at offset 1, so the text's size is used instead.
    return progress_.reached_end ? static_cast<std::uint32_t>(doc_.text.size()) : progress_.last;
  }

  // The returned reference holds only until the next entry is appended, since the vector may move
  // its storage.
  Entry& add(Kind kind, std::uint32_t end) {
    count_element();
    Entry& e = doc_.entries.emplace_back();
    e.kind = kind;
    e.end = end;
    // Index of the entry after this one and all it contains; for a scalar just the next index.
    // Containers get their final value in close.
    e.next = static_cast<std::uint32_t>(doc_.entries.size());
    return e;
  }

  Entry string_entry(const std::string& s) {
    Entry e;
    e.kind = Kind::string;
    // For a string, count is its length in bytes and the scalar is its offset in the shared
    // buffer, so the offset must be taken before the append below.
    e.count = static_cast<std::uint32_t>(s.size());
    e.scalar.unsigned_integer = doc_.strings.size();
    e.end = token_end();
    // One more than the size because the caller has yet to append this entry.
    e.next = static_cast<std::uint32_t>(doc_.entries.size() + 1);
    doc_.strings.append(s);
    return e;
  }

  // Arrays count their elements as they come; objects count their keys.
  void count_element() {
    if (!open_.empty()) {
      Entry& parent = doc_.entries[open_.back()];
      if (parent.kind == Kind::array) ++parent.count;
    }
  }

  bool open(Kind kind) {
    // Tested before the container is added, so max_depth nested containers pass and one more
    // fails.
    if (open_.size() >= max_depth) return fail(token_end(), "recursion limit exceeded");
    Entry& e = add(kind, token_end());
    // Offset of the opening bracket or brace; `end` is overwritten in close with the offset past
    // the closing one.
    e.scalar.unsigned_integer = progress_.last;
    open_.push_back(static_cast<std::uint32_t>(doc_.entries.size() - 1));
    return true;
  }

  bool close() {
    Entry& e = doc_.entries[open_.back()];
    open_.pop_back();
    e.end = token_end();
    // Everything appended since open belongs to this container, so the current size is the index
    // of whatever follows it. An empty container ends up pointing at the very next entry.
    e.next = static_cast<std::uint32_t>(doc_.entries.size());
    return true;
  }

  Document& doc_;
  const Progress& progress_;
  // Indices of the open containers, innermost last. Indices stay good when the entries move in
  // memory; pointers would not.
  std::vector<std::uint32_t> open_;
  std::optional<Error> error_;
  Read last_read_ = Read::nothing;
  std::uint32_t last_end_ = 0;
};

// Works for both nlohmann::json and ordered_json, and keeps object members in the order in which
// the value iterates them.
template <class J>
class Converter {
 public:
  explicit Converter(Document& document) : doc_(document) {}

  bool add(const J& v, std::size_t depth) {
    using nlohmann::detail::value_t;
    const std::size_t index = doc_.entries.size();
    // Unusable once another entry is appended, as the vector may move. Container cases therefore
    // set kind and count before they recurse, and later steps go through `index`.
    Entry& e = doc_.entries.emplace_back();
    switch (v.type()) {
      case value_t::null:
      case value_t::discarded: e.kind = Kind::null; break;
      case value_t::boolean:
        e.kind = Kind::boolean;
        e.scalar.boolean = v.template get<bool>();
        break;
      case value_t::number_integer:
        e.kind = Kind::integer;
        e.scalar.integer = v.template get<std::int64_t>();
        break;
      case value_t::number_unsigned:
        e.kind = Kind::unsigned_integer;
        e.scalar.unsigned_integer = v.template get<std::uint64_t>();
        break;
      case value_t::number_float:
        e.kind = Kind::floating;
        e.scalar.floating = v.template get<double>();
        break;
      case value_t::string: set_string(index, v.template get_ref<const typename J::string_t&>()); break;
      case value_t::binary:
        e.kind = Kind::array;
        // Binary data has no JSON form of its own and becomes an array with one unsigned number
        // per byte.
        for (const std::uint8_t byte : v.get_binary()) {
          Entry& element = doc_.entries.emplace_back();
          element.kind = Kind::unsigned_integer;
          element.scalar.unsigned_integer = byte;
          element.next = static_cast<std::uint32_t>(doc_.entries.size());
          ++doc_.entries[index].count;
        }
        break;
      case value_t::array:
        // The root has depth 0, so this allows the same nesting as Builder::open. Scalars are not
        // limited.
        if (depth >= max_depth) return false;
        e.kind = Kind::array;
        e.count = static_cast<std::uint32_t>(v.size());
        for (const auto& element : v) {
          if (!add(element, depth + 1)) return false;
        }
        break;
      case value_t::object:
        if (depth >= max_depth) return false;
        e.kind = Kind::object;
        e.count = static_cast<std::uint32_t>(v.size());
        for (auto it = v.begin(); it != v.end(); ++it) {
          const std::size_t key = doc_.entries.size();
          // Reserves the key's place ahead of its value; set_string then fills it in by index.
          doc_.entries.emplace_back();
          set_string(key, it.key());
          if (!add(it.value(), depth + 1)) return false;
        }
        break;
    }
    doc_.entries[index].next = static_cast<std::uint32_t>(doc_.entries.size());
    return true;
  }

 private:
  void set_string(std::size_t index, const std::string& s) {
    Entry& e = doc_.entries[index];
    e.kind = Kind::string;
    e.count = static_cast<std::uint32_t>(s.size());
    e.scalar.unsigned_integer = doc_.strings.size();
    e.next = static_cast<std::uint32_t>(index + 1);
    doc_.strings.append(s);
  }

  Document& doc_;
};

template <class J>
std::expected<Document, Error> convert(const J& value) {
  Document document;
  // Depth is the only reason for which add returns false, so the message can be fixed here. There
  // is no source text and so no position to give.
  if (!Converter<J>(document).add(value, 0)) return std::unexpected(Error{"recursion limit exceeded"});
  return document;
}

}  // namespace

std::expected<Document, Error> parse(std::string_view text) {
  Document document;
  document.text = text;
  document.positioned = true;
  // Offsets, lengths and entry indices are stored in 32 bits, so longer text is refused before
  // anything is read.
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(Error{"input too large"});
  }
  // nlohmann skips a leading byte-order mark; a BOM is not whitespace, so it cannot start a value.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(Error{"expected value" + position_suffix(text, 1)});

  // A starting guess of one entry per eight bytes; denser text just makes the vector grow.
  document.entries.reserve(text.size() / 8 + 4);
  // The strings' text is never longer than the source, so it never grows (and copies) mid-parse;
  // only the pages it uses are touched.
  document.strings.reserve(text.size());
  Progress progress;
  Builder builder(document, progress);
  const TrackingIterator first(text.data(), text.data(), &progress);
  const TrackingIterator last(text.data(), text.data() + text.size(), &progress);
  const bool ok = nlohmann::json::sax_parse(first, last, &builder);
  if (!ok || builder.error()) {
    // Makes sure there is an error to move out below, even if the parser gave up without reporting
    // one.
    if (!builder.error()) builder.fail(progress.last, "invalid JSON");
    return std::unexpected(std::move(*builder.error()));
  }
  return document;
}

std::expected<Document, Error> from_value(const nlohmann::json& value) { return convert(value); }
std::expected<Document, Error> from_value(const nlohmann::ordered_json& value) { return convert(value); }

std::string position_suffix(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return fmt::format(" at line {} column {}", line, offset - line_start);
}

bool Reading::fail(std::uint32_t offset, std::string message) {
  // Only the first failure is kept, as later ones tend to follow from it. Node::try_read clears
  // the state so that another reading can be tried.
  if (!failed_) {
    failed_ = true;
    offset_ = offset;
    message_ = std::move(message);
  }
  return false;
}

Error Reading::error() const {
  // A form that returns false without saying why still yields a readable error.
  std::string message = message_.empty() ? "invalid value" : message_;
  // Set by parse and not by from_value, whose documents have no text to point into.
  if (doc.positioned) message += position_suffix(doc.text, offset_);
  return Error{std::move(message)};
}

}  // namespace tolvi::json::detail
