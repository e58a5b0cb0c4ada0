#pragma once
// The two small types every part of the JSON module shares.

#include <cstdint>
#include <string>

namespace tolvi::json {

// A failed read. `message` is the display text, for example
// "missing field `countdown_seconds` at line 3 column 5" (text readers add the position; readers of an
// already parsed value cannot, and leave it off).
struct Error {
  std::string message;
  friend bool operator==(const Error&, const Error&) = default;
};

// The kind of a JSON value being read. Negative integers are `integer`; integers read from JSON text
// that are not negative are `unsigned_integer`. A number with a fraction or an exponent, or one too
// large for 64 bits, is `floating`.
enum class Kind : std::uint8_t { null, boolean, integer, unsigned_integer, floating, string, array, object };

}  // namespace tolvi::json
