#pragma once
// What the fuzz targets share. Each target is one `LLVMFuzzerTestOneInput`; the fuzz build links
// it to AFL++'s driver, every other build to the replay driver that runs its corpus as a test.
// A property that does not hold aborts, so the engine keeps the input as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string_view>
#include <vector>

namespace tolvi::fuzz {

inline void check(bool holds, const char* property, std::source_location where = std::source_location::current()) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property does not hold: %s (%s:%u)\n", property, where.file_name(),
               static_cast<unsigned>(where.line()));
  std::abort();
}

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at NUL bytes, which none of the texts read here may hold: one input carries several
// texts (a signature and its data). Always `count` parts, the missing ones empty.
inline std::vector<std::string_view> parts(std::string_view input, std::size_t count) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < count) {
    const auto cut = input.find('\0');
    if (cut == std::string_view::npos) break;
    out.push_back(input.substr(0, cut));
    input.remove_prefix(cut + 1);
  }
  out.push_back(input);
  out.resize(count);
  return out;
}

}  // namespace tolvi::fuzz
