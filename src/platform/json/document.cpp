#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "platform/json/detail/document.hpp"

namespace tolvi::json::detail {

namespace {

// nlohmann's SAX interface says which value was read but not where. The parser reads its input
// through this iterator, which notes the offset of the byte last read and whether the parser looked
// for a byte past the end. Every token ends at the byte last read, except a number: the parser has
// read one byte past it (or found the end).
struct Progress {
  std::uint32_t last = 0;
  bool reached_end = false;
};

class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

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
struct Syntax {
  std::string message;
  bool at_end = false;    // the text ended too early: the error points at its end
  bool trailing = false;  // something follows the value
};

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

Syntax describe_syntax_error(const nlohmann::detail::exception& e, bool in_array) {
  const std::string_view what = e.what();
  if (e.id == 406) return {"number out of range"};
  if (contains(what, "missing closing quote")) return {"EOF while parsing a string", true};
  if (contains(what, "unexpected end of input")) {
    if (contains(what, "while parsing object")) return {"EOF while parsing an object", true};
    if (contains(what, "while parsing array")) return {"EOF while parsing a list", true};
    return {"EOF while parsing a value", true};
  }
  if (contains(what, "; expected end of input")) return {"trailing characters", false, true};
  if (contains(what, "; last read:")) {  // the lexer could not make a token
    if (contains(what, "invalid literal")) return {"expected value"};
    if (contains(what, "invalid number")) return {"invalid number"};
    if (contains(what, "control character")) return {"control character (\\u0000-\\u001F) found while parsing a string"};
    if (contains(what, "UTF-8") || contains(what, "surrogate")) return {"invalid unicode code point"};
    if (contains(what, "\\u") || contains(what, "backslash")) return {"invalid escape"};
  }
  if (contains(what, "while parsing object key")) {
    return {contains(what, "unexpected '}'") ? "trailing comma" : "key must be a string"};
  }
  if (contains(what, "while parsing object separator")) return {"expected `:`"};
  if (contains(what, "while parsing object")) return {"expected `,` or `}`"};
  if (contains(what, "while parsing array")) return {"expected `,` or `]`"};
  if (contains(what, "while parsing value")) {
    // Inside an array a value is only looked for after a comma: "[" then "]" is an empty array.
    return {in_array && contains(what, "unexpected ']'") ? "trailing comma" : "expected value"};
  }
  const std::size_t dash = what.find(" - ");
  return {std::string(dash == std::string_view::npos ? what : what.substr(dash + 3))};
}

class Builder {
 public:
  Builder(Document& document, const Progress& progress) : doc_(document), progress_(progress) {}

  bool null() {
    add(Kind::null, token_end());
    return true;
  }
  bool boolean(bool v) {
    add(Kind::boolean, token_end()).scalar.boolean = v;
    return true;
  }
  bool number_integer(std::int64_t v) {
    add(Kind::integer, number_end()).scalar.integer = v;
    return true;
  }
  bool number_unsigned(std::uint64_t v) {
    add(Kind::unsigned_integer, number_end()).scalar.unsigned_integer = v;
    return true;
  }
  bool number_float(double v, const std::string&) {
    add(Kind::floating, number_end()).scalar.floating = v;
    return true;
  }
  bool string(std::string& v) {
    count_element();
    doc_.entries.push_back(string_entry(v));
    return true;
  }
  bool binary(nlohmann::json::binary_t&) { return true; }  // never produced from text

  bool start_object(std::size_t) { return open(Kind::object); }
  bool key(std::string& k) {
    ++doc_.entries[open_.back()].count;
    doc_.entries.push_back(string_entry(k));
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Kind::array); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    const bool in_array = !open_.empty() && doc_.entries[open_.back()].kind == Kind::array;
    Syntax syntax = describe_syntax_error(e, in_array);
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
    if (!error_) error_ = Error{std::move(message) + position_suffix(doc_.text, at)};
    return false;
  }

  std::optional<Error>& error() { return error_; }

 private:
  std::uint32_t token_end() const { return progress_.last + 1; }
  std::uint32_t number_end() const {
    return progress_.reached_end ? static_cast<std::uint32_t>(doc_.text.size()) : progress_.last;
  }

  Entry& add(Kind kind, std::uint32_t end) {
    count_element();
    Entry& e = doc_.entries.emplace_back();
    e.kind = kind;
    e.end = end;
    e.next = static_cast<std::uint32_t>(doc_.entries.size());
    return e;
  }

  Entry string_entry(const std::string& s) {
    Entry e;
    e.kind = Kind::string;
    e.count = static_cast<std::uint32_t>(s.size());
    e.scalar.unsigned_integer = doc_.strings.size();
    e.end = token_end();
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
    if (open_.size() >= max_depth) return fail(token_end(), "recursion limit exceeded");
    Entry& e = add(kind, token_end());
    e.scalar.unsigned_integer = progress_.last;
    open_.push_back(static_cast<std::uint32_t>(doc_.entries.size() - 1));
    return true;
  }

  bool close() {
    Entry& e = doc_.entries[open_.back()];
    open_.pop_back();
    e.end = token_end();
    e.next = static_cast<std::uint32_t>(doc_.entries.size());
    return true;
  }

  Document& doc_;
  const Progress& progress_;
  std::vector<std::uint32_t> open_;
  std::optional<Error> error_;
};

template <class J>
class Converter {
 public:
  explicit Converter(Document& document) : doc_(document) {}

  bool add(const J& v, std::size_t depth) {
    using nlohmann::detail::value_t;
    const std::size_t index = doc_.entries.size();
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
        for (const std::uint8_t byte : v.get_binary()) {
          Entry& element = doc_.entries.emplace_back();
          element.kind = Kind::unsigned_integer;
          element.scalar.unsigned_integer = byte;
          element.next = static_cast<std::uint32_t>(doc_.entries.size());
          ++doc_.entries[index].count;
        }
        break;
      case value_t::array:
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
  if (!Converter<J>(document).add(value, 0)) return std::unexpected(Error{"recursion limit exceeded"});
  return document;
}

}  // namespace

std::expected<Document, Error> parse(std::string_view text) {
  Document document;
  document.text = text;
  document.positioned = true;
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(Error{"input too large"});
  }
  // nlohmann skips a leading byte-order mark; a BOM is not whitespace, so it cannot start a value.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(Error{"expected value" + position_suffix(text, 1)});

  document.entries.reserve(text.size() / 8 + 4);
  document.strings.reserve(text.size() / 2);
  Progress progress;
  Builder builder(document, progress);
  const TrackingIterator first(text.data(), text.data(), &progress);
  const TrackingIterator last(text.data(), text.data() + text.size(), &progress);
  const bool ok = nlohmann::json::sax_parse(first, last, &builder);
  if (!ok || builder.error()) {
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
  if (doc.positioned) message += position_suffix(doc.text, offset_);
  return Error{std::move(message)};
}

}  // namespace tolvi::json::detail
