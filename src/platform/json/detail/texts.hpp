#pragma once
// Text forms of numbers and strings shared by the writer, the error texts and the description texts.

#include <string>
#include <string_view>

namespace tolvi::json::detail {

// The shortest digits that read back to `v`, laid out as JSON output wants them: 10.0, 0.1, 0.00001,
// 1e-6, 1e16, 1.2345678901234568e20, -0.0. `v` must be finite.
void append_number(std::string& out, double v);
// The same digits laid out as a Rust debug text does: exponents below 1e-4 (1e-5) and from 1e16; NaN,
// inf and -inf for values that are not finite.
void append_debug_number(std::string& out, double v);
// A JSON string literal, then `tail` as it is (the writer's ":" after a key).
void append_string(std::string& out, std::string_view s, std::string_view tail = {});

// A byte that a JSON string holds as it is: printable ASCII but the quote and the backslash.
constexpr bool is_plain_byte(unsigned char b) { return b >= 0x20 && b < 0x80 && b != '"' && b != '\\'; }
constexpr bool is_plain(std::string_view s) {
  for (const char c : s)
    if (!is_plain_byte(static_cast<unsigned char>(c))) return false;
  return true;
}
// append_string for an `s` known to be plain: nothing to look at.
void append_plain_string(std::string& out, std::string_view s, std::string_view tail = {});
// A Rust debug string: in double quotes, with \" \\ \n \r \t \0 and \u{..} for other control and
// invisible characters.
void append_debug_string(std::string& out, std::string_view s);

}  // namespace tolvi::json::detail
