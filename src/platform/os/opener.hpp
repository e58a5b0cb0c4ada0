#pragma once
// The URL opener: links its scope allows go to the desktop's default handler through GIO, never
// through a shell; every other link is refused.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/permissions.hpp"
#include "platform/shell/services.hpp"

namespace tolvi::os {

// The opener's URL patterns, from the entries {"url": pattern} of its plug-in scope (entries of
// any other shape allow or deny nothing).
struct UrlScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};
UrlScope url_scope(const shell::PluginScope& scope);

// True when `url` matches an allowed pattern and no denied one. The scheme is compared in lower
// case, as schemes are case-insensitive ("HTTPS://…" is an https link).
bool opener_allows(const UrlScope& scope, std::string_view url);

// Hands `uri` to the default handler of its scheme (g_app_info_launch_default_for_uri).
shell::Result<> launch_default_handler(const std::string& uri);

class Opener final : public shell::UrlOpener {
 public:
  using Launch = std::function<shell::Result<>(const std::string& uri)>;
  explicit Opener(UrlScope scope, Launch launch = launch_default_handler)
      : scope_(std::move(scope)), launch_(std::move(launch)) {}

  bool allows(std::string_view url) const override { return opener_allows(scope_, url); }
  // Fails with "Not allowed to open url {url}" for a link the scope does not allow, launching nothing.
  shell::Result<> open_url(std::string_view url) override;

 private:
  UrlScope scope_;
  Launch launch_;
};

}  // namespace tolvi::os
