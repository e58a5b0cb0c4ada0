/*
 * Lists a folder through the non-throwing iterator calls, so a folder that fails to open gives no
 * names and a failed step ends the list with the names gathered so far.
 */
#include "platform/capture/detail/entries.hpp"

#include <system_error>

namespace tolvi::capture::detail {

std::vector<std::string> entry_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
    names.push_back(it->path().filename().string());
  return names;
}

}  // namespace tolvi::capture::detail
