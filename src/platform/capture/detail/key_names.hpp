#pragma once
// Registry names compare without regard to ASCII letter case; paths join names with backslashes.
#include <algorithm>
#include <string_view>
#include <vector>

namespace tolvi::capture::consent::detail {

inline bool same_key_name(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

inline std::vector<std::string_view> key_path_names(std::string_view path) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('\\', start), path.size());
    names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace tolvi::capture::consent::detail
