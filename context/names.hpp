#pragma once
// The names the program is known by outside itself, fixed when it is built: the identifier (its
// folders, its socket, its desktop entry) and the files it is installed as. The launcher reads them
// without the rest of the context.
#include <string_view>

namespace tolvi::context {

inline constexpr std::string_view app_identifier = "io.tolviapp.breathe.app";

// The command people, desktop entries, links and the login entry start is a small launcher: it
// hands a launch to the running program, or else starts the full program, which is installed beside
// it under the second name (src/CMakeLists.txt names the two files so).
inline constexpr std::string_view launcher_file = "tolvi";
inline constexpr std::string_view program_file = "tolvi-app";

}  // namespace tolvi::context
