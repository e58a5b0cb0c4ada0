#pragma once
// What the pages and the start line learn of the operating system the program was built for.
#include <string_view>

namespace tolvi::os {

struct OsFacts {
  std::string_view platform;  // "linux"
  std::string_view family;    // "unix"
  std::string_view arch;      // "x86_64", "aarch64", …
};

OsFacts current_os();

}  // namespace tolvi::os
