/*
 * Measures, checks and decodes UTF-8 one sequence at a time. prefix_at reads the lead byte and
 * counts how many of the bytes it calls for are present and fit; is_valid steps through a text by
 * those lengths, and code_point turns one measured sequence into its value without checking it
 * again.
 */
#include "platform/utf8/utf8.hpp"

namespace tolvi::utf8 {

// The second byte's range rules out overlong forms, surrogates and values past U+10FFFF; every
// later byte is a plain continuation byte.
Prefix prefix_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {1, 1};
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  std::size_t valid = 1;
  // Also stops at the end of the text: a final E2 82 gives length 3 and valid 2, a sequence cut
  // short.
  while (valid < length && at + valid < text.size()) {
    const unsigned char next = byte(at + valid);
    if (next < (valid == 1 ? low : 0x80) || next > (valid == 1 ? high : 0xBF)) break;
    ++valid;
  }
  return {length, valid};
}

char32_t code_point(std::string_view sequence) {
  static constexpr unsigned char lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // The mask is picked by length, so the sequence must hold 1 to 4 bytes. E2 82 AC keeps 0x2 of
  // its lead, then grows to 0x82 and 0x20AC.
  char32_t cp = static_cast<unsigned char>(sequence[0]) & lead_bits[sequence.size()];
  for (std::size_t k = 1; k < sequence.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3Fu);
  return cp;
}

bool is_valid(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = sequence_length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace tolvi::utf8
