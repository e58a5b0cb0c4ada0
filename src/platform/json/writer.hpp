#pragma once
// Writes JSON token by token, either as text or as an nlohmann::ordered_json value; forms (form.hpp)
// write through it, so one form serves to_string, to_string_pretty and to_value alike.
//
// Text: compact (no whitespace at all) or pretty (two spaces a level, one member or element a line,
// "key": value, empty containers as {} and [], no final line feed). Strings are escaped as JSON
// requires (\", \\, \b \f \n \r \t, other control characters as \u00xx); other characters are written
// as they are, and bytes that are not UTF-8 as U+FFFD. Numbers take the shortest form that reads back
// to the same double: whole values with ".0" (10.0), exponents from 1e16 up and below 1e-5 (1e16,
// 1.5e-7), decimals in between (0.00001); a number that is not finite is written as null.
//
// The caller keeps the calls balanced (a key before each member value, an end for each begin).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolvi::json {

using Value = nlohmann::ordered_json;

class Writer {
 public:
  enum class Style : std::uint8_t { compact, pretty };

  // Appends text to `out`.
  Writer(std::string& out, Style style) noexcept : text_(&out), style_(style) {}
  // Builds a value into `out` (which is overwritten by the first value written).
  explicit Writer(Value& out) noexcept : value_(&out) {}

  void null();
  void boolean(bool v);
  void integer(std::int64_t v);
  void unsigned_integer(std::uint64_t v);
  void number(double v);
  void string(std::string_view v);
  void begin_object();
  void key(std::string_view k);
  // A key that detail::is_plain (a record's field names, checked when its form is made): written
  // without being looked at.
  void plain_key(std::string_view k);
  void end_object();
  void begin_array();
  void end_array();
  void value(const Value& v);
  void value(const nlohmann::json& v);

  // Writes `v` by T's form. Defined in form.hpp.
  template <class T>
  void write(const T& v);

 private:
  struct Level {
    bool object;
    bool empty;
  };
  void before_value();
  void before_key();
  std::string_view key_separator() const;
  void open(bool object);
  void close(char bracket);
  void newline();
  Value& slot();
  template <class V, class Text>
  void scalar(const V& v, Text text);
  template <class J>
  void embed(const J& v);

  std::string* text_ = nullptr;
  Style style_ = Style::compact;
  std::vector<Level> levels_;  // text: the open containers
  Value* value_ = nullptr;
  std::vector<Value*> open_;  // value: the open containers
  std::string pending_key_;
};

}  // namespace tolvi::json
