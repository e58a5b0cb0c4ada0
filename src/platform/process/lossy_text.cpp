#include "platform/process/process.hpp"

#include "platform/utf8/utf8.hpp"

namespace tolvi::process {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

}  // namespace

// Each maximal prefix of a valid sequence that breaks off becomes one U+FFFD, the common practice
// that keeps the number of replacements independent of how the bytes were cut.
std::string decode_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const utf8::Prefix prefix = utf8::prefix_at(bytes, i);
    if (prefix.complete()) {
      text.append(bytes.substr(i, prefix.length));
      i += prefix.length;
    } else {
      text += replacement;
      i += prefix.valid == 0 ? 1 : prefix.valid;
    }
  }
  return text;
}

}  // namespace tolvi::process
