#pragma once
// Per-user directories, named after the application identifier:
//   data: $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>
//   logs: $XDG_STATE_HOME/<identifier>/logs, else ~/.local/state/<identifier>/logs
//   user configuration (not the program's own): $XDG_CONFIG_HOME, else ~/.config
// Only absolute XDG values count, as the XDG rules say. Fails when neither the variable nor
// HOME gives an absolute path.
#include <filesystem>
#include <string_view>

#include "platform/shell/types.hpp"

namespace tolvi::shell {

Result<std::filesystem::path> data_dir_for(std::string_view identifier);
Result<std::filesystem::path> log_dir_for(std::string_view identifier);
Result<std::filesystem::path> config_home();

}  // namespace tolvi::shell
