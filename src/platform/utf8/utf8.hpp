#pragma once
// UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing above U+10FFFF. What the
// file reader, the JSON reader and writer and the child processes' lossy texts agree on.
#include <cstddef>
#include <string_view>

namespace tolvi::utf8 {

// The sequence whose lead byte is text[at]: how long it must be (1 to 4; 0 when the byte cannot
// lead one) and how many of its bytes are there and fit (at most `length`; 0 for a byte that
// cannot lead, at least 1 otherwise).
struct Prefix {
  std::size_t length = 0;
  std::size_t valid = 0;
  bool complete() const { return length != 0 && valid == length; }
};
Prefix prefix_at(std::string_view text, std::size_t at);

// The length of the well-formed sequence at text[at] (1 for ASCII), or 0 when it is ill-formed.
inline std::size_t sequence_length(std::string_view text, std::size_t at) {
  const Prefix prefix = prefix_at(text, at);
  return prefix.complete() ? prefix.length : 0;
}

// The code point of one well-formed sequence (as `sequence_length` measured it).
char32_t code_point(std::string_view sequence);

bool is_valid(std::string_view text);

}  // namespace tolvi::utf8
