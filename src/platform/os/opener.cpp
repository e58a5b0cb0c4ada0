#include "platform/os/opener.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <gio/gio.h>

namespace tolvi::os {

bool opener_allows(std::string_view url) {
  static constexpr std::array<std::string_view, 4> prefixes{"http://", "https://", "mailto:", "tel:"};
  return std::ranges::any_of(prefixes, [url](std::string_view prefix) {
    return url.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), url.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
  });
}

shell::Result<> launch_default_handler(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  std::string message = error ? error->message : "unknown error";
  g_clear_error(&error);
  return shell::fail("failed to open " + uri + ": " + message);
}

shell::Result<> Opener::open_url(std::string_view url) {
  if (!opener_allows(url)) return shell::fail("Not allowed to open url " + std::string(url));
  return launch_(std::string(url));
}

}  // namespace tolvi::os
