/*
 * Decides which links may be opened and hands those to the desktop through GIO. url_scope turns
 * plug-in scope entries into pattern lists, and Opener::open_url checks a link against them before
 * its launch function runs.
 */
#include "platform/os/opener.hpp"

#include <algorithm>
#include <cctype>

#include <gio/gio.h>

namespace tolvi::os {
namespace {

std::vector<std::string> url_patterns(const std::vector<shell::Json>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries)
    if (entry.is_object() && entry.contains("url") && entry["url"].is_string())
      out.push_back(entry["url"].get<std::string>());
  return out;
}

// The text before the first ":" in lower case, the rest as it stands.
std::string with_lower_case_scheme(std::string_view url) {
  std::string out(url);
  auto colon = out.find(':');
  if (colon == std::string::npos) return out;
  // Only the scheme changes: "MAILTO:Info" becomes "mailto:Info", as the rest of a URL can be
  // case-sensitive.
  std::transform(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(colon), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view url) {
  return std::ranges::any_of(patterns, [url](const std::string& p) { return shell::matches_pattern(p, url); });
}

}  // namespace

UrlScope url_scope(const shell::PluginScope& scope) { return {url_patterns(scope.allow), url_patterns(scope.deny)}; }

bool opener_allows(const UrlScope& scope, std::string_view url) {
  auto normalised = with_lower_case_scheme(url);
  // A denied pattern wins over an allowed one, and an empty allow list refuses every link.
  return any_matches(scope.allow, normalised) && !any_matches(scope.deny, normalised);
}

shell::Result<> launch_default_handler(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  // Copied before g_clear_error frees the error that owns the text.
  std::string message = error ? error->message : "unknown error";
  g_clear_error(&error);
  return shell::fail("failed to open " + uri + ": " + message);
}

shell::Result<> Opener::open_url(std::string_view url) {
  if (!allows(url)) return shell::fail("Not allowed to open url " + std::string(url));
  // Launches the link as it was given; the lower-case scheme served only the comparison.
  return launch_(std::string(url));
}

}  // namespace tolvi::os
