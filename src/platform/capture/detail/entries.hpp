#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tolvi::capture::detail {

// The names in `folder`; empty when it cannot be read. Entries that vanish while it is read are
// simply missing from the list.
std::vector<std::string> entry_names(const std::filesystem::path& folder);

}  // namespace tolvi::capture::detail
