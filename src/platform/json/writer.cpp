/*
 * Produces JSON from one sequence of calls, either as text or as a Value tree; a non-null text_
 * selects text. Text output keeps a stack of levels for commas and indentation, while tree output
 * keeps pointers to the open containers and the key waiting for its value. Calls must nest: each
 * begin needs its end, and inside an object a key comes before its value. An existing JSON value
 * is written as text by replaying it through these same calls.
 */
#include "platform/json/writer.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "platform/json/detail/texts.hpp"
#include "platform/json/json.hpp"

namespace tolvi::json {

namespace {

template <class I>
void append_integer(std::string& out, I v) {
  // The longest 64-bit values, -9223372036854775808 and 18446744073709551615, take 20 characters,
  // so the conversion cannot run out of room and its error code is not checked.
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v);
  out.append(buffer.data(), result.ptr);
}

}  // namespace

void Writer::newline() {
  text_->push_back('\n');
  text_->append(levels_.size() * 2, ' ');
}

// Places the separator and line break that go before a value; inside an object, key() has done so.
void Writer::before_value() {
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.object) return;
  if (!level.empty) text_->push_back(',');
  level.empty = false;
  if (style_ == Style::pretty) newline();
}

// Where the next value goes when building a value. Only the innermost open container grows, so the
// pointers to the outer ones stay valid.
Value& Writer::slot() {
  if (open_.empty()) return *value_;
  Value& top = *open_.back();
  if (top.is_array()) {
    return top.get_ref<Value::array_t&>().emplace_back();
  }
  // Keys of a record are unique, so the linear search of ordered_map's own insert is not needed.
  auto& members = top.get_ref<Value::object_t&>();
  // The member starts as null and the caller assigns through the reference. The key is moved out,
  // so another key() must come before the next value.
  return members.emplace_back(std::move(pending_key_), nullptr).second;
}

template <class V, class Text>
void Writer::scalar(const V& v, Text text) {
  if (text_ != nullptr) {
    before_value();
    text(*text_);
  } else {
    // `text` is not called here; the tree takes `v` itself.
    slot() = v;
  }
}

void Writer::null() {
  scalar(nullptr, [](std::string& out) { out += std::string_view("null"); });
}

void Writer::boolean(bool v) {
  scalar(v, [v](std::string& out) { out += v ? "true" : "false"; });
}

void Writer::integer(std::int64_t v) {
  scalar(v, [v](std::string& out) { append_integer(out, v); });
}

void Writer::unsigned_integer(std::uint64_t v) {
  scalar(v, [v](std::string& out) { append_integer(out, v); });
}

void Writer::number(double v) {
  // JSON has no NaN or infinity. Testing before scalar() makes both outputs hold null.
  if (!std::isfinite(v)) return null();
  scalar(v, [v](std::string& out) { detail::append_number(out, v); });
}

void Writer::string(std::string_view v) {
  if (text_ != nullptr) {
    before_value();
    detail::append_string(*text_, v);
  } else {
    slot() = std::string(v);
  }
}

void Writer::open(bool object) {
  if (text_ != nullptr) {
    // Must run before the push, because the comma and line break belong to the enclosing level.
    before_value();
    text_->push_back(object ? '{' : '[');
    levels_.push_back({.object = object, .empty = true});
  } else {
    Value& v = slot();
    v = object ? Value::object() : Value::array();
    open_.push_back(&v);
  }
}

void Writer::close(char bracket) {
  if (text_ != nullptr) {
    const bool empty = levels_.back().empty;
    // Popped before the line break so that the bracket is indented like the line that opened it.
    // An empty container gets no break and stays `[]` or `{}`.
    levels_.pop_back();
    if (style_ == Style::pretty && !empty) newline();
    text_->push_back(bracket);
  } else {
    open_.pop_back();
  }
}

void Writer::begin_object() { open(true); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open(false); }
void Writer::end_array() { close(']'); }

// After a key: a string_view, so the choice costs no strlen on every key.
std::string_view Writer::key_separator() const {
  return style_ == Style::pretty ? std::string_view(": ") : std::string_view(":");
}

void Writer::before_key() {
  Level& level = levels_.back();
  if (!level.empty) text_->push_back(',');
  level.empty = false;
  if (style_ == Style::pretty) newline();
}

void Writer::key(std::string_view k) {
  if (text_ != nullptr) {
    before_key();
    detail::append_string(*text_, k, key_separator());
  } else {
    // Held until slot() creates the member for the next value.
    pending_key_.assign(k);
  }
}

// `k` must need no escaping: it is copied between the quotes unchecked, and a quote or backslash
// in it would corrupt the text.
void Writer::plain_key(std::string_view k) {
  if (text_ != nullptr) {
    before_key();
    detail::append_plain_string(*text_, k, key_separator());
  } else {
    pending_key_.assign(k);
  }
}

template <class J>
void Writer::embed(const J& v) {
  using nlohmann::detail::value_t;
  switch (v.type()) {
    case value_t::null:
    case value_t::discarded: return null();
    case value_t::boolean: return boolean(v.template get<bool>());
    case value_t::number_integer: return integer(v.template get<std::int64_t>());
    case value_t::number_unsigned: return unsigned_integer(v.template get<std::uint64_t>());
    case value_t::number_float: return number(v.template get<double>());
    case value_t::string: return string(v.template get_ref<const typename J::string_t&>());
    case value_t::array:
      begin_array();
      for (const auto& element : v) embed(element);
      return end_array();
    case value_t::object:
      begin_object();
      for (auto it = v.begin(); it != v.end(); ++it) {
        // These keys can hold anything, so they take the escaping path and not plain_key().
        key(it.key());
        embed(it.value());
      }
      return end_object();
    // JSON has no binary type: the bytes 1 and 255 become [1,255], and a subtype is dropped.
    case value_t::binary:
      begin_array();
      for (const std::uint8_t byte : v.get_binary()) unsigned_integer(byte);
      return end_array();
  }
}

void Writer::value(const Value& v) {
  if (text_ != nullptr) return embed(v);
  slot() = v;
}

void Writer::value(const nlohmann::json& v) {
  if (text_ != nullptr) return embed(v);
  slot() = Value(v);
}

// Unlike nlohmann's own dump(), which by default throws on invalid UTF-8, this puts the
// replacement character in place of the bad bytes.
std::string dump(const Value& v) {
  std::string out;
  Writer writer(out, Writer::Style::compact);
  writer.value(v);
  return out;
}

// {"a":[1,{}]} takes six lines: the outer braces unindented, the key and the closing square
// bracket at two spaces, and `1,` and `{}` at four.
std::string dump_pretty(const Value& v) {
  std::string out;
  Writer writer(out, Writer::Style::pretty);
  writer.value(v);
  return out;
}

}  // namespace tolvi::json
