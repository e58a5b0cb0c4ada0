#include "platform/process/process.hpp"

namespace tolvi::process {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

struct Sequence {
  std::size_t length = 0;  // 0: the byte cannot start a sequence
  unsigned char second_low = 0x80, second_high = 0xBF;
};

// The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
Sequence sequence_starting_with(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

}  // namespace

// Each maximal prefix of a valid sequence that breaks off becomes one U+FFFD, the common practice
// that keeps the number of replacements independent of how the bytes were cut.
std::string decode_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      text += bytes[i++];
      continue;
    }
    const Sequence sequence = sequence_starting_with(lead);
    std::size_t valid = sequence.length == 0 ? 0 : 1;  // bytes of the sequence that fit so far
    while (valid != 0 && valid < sequence.length && i + valid < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i + valid]);
      const bool fits = valid == 1 ? b >= sequence.second_low && b <= sequence.second_high : b >= 0x80 && b <= 0xBF;
      if (!fits) break;
      ++valid;
    }
    if (valid != 0 && valid == sequence.length) {
      text.append(bytes.substr(i, valid));
      i += valid;
    } else {
      text += replacement;
      i += valid == 0 ? 1 : valid;
    }
  }
  return text;
}

}  // namespace tolvi::process
