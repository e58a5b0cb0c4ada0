#pragma once
// The URL opener: web, mail and telephone links go to the desktop's default handler through GIO,
// never through a shell; every other link is refused.
#include <functional>
#include <string>
#include <string_view>

#include "platform/shell/services.hpp"

namespace tolvi::os {

// True for "http://…", "https://…", "mailto:…" and "tel:…" (the scheme in any case).
bool opener_allows(std::string_view url);

// Hands `uri` to the default handler of its scheme (g_app_info_launch_default_for_uri).
shell::Result<> launch_default_handler(const std::string& uri);

class Opener final : public shell::UrlOpener {
 public:
  using Launch = std::function<shell::Result<>(const std::string& uri)>;
  explicit Opener(Launch launch = launch_default_handler) : launch_(std::move(launch)) {}

  // Fails with "Not allowed to open url {url}" for a link of any other kind, launching nothing.
  shell::Result<> open_url(std::string_view url) override;

 private:
  Launch launch_;
};

}  // namespace tolvi::os
