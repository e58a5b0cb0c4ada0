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
// A JSON string literal.
void append_string(std::string& out, std::string_view s);
// A Rust debug string: in double quotes, with \" \\ \n \r \t \0 and \u{..} for other control and
// invisible characters.
void append_debug_string(std::string& out, std::string_view s);

}  // namespace tolvi::json::detail
