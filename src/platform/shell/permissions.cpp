/*
 * Decides whether a window's page may call a command by matching the window's label against glob
 * patterns. Allowed and denied grants go through the same lookup, and the table is only read here.
 */
#include "platform/shell/permissions.hpp"

#include <fnmatch.h>

#include <algorithm>

#include <fmt/format.h>

namespace tolvi::shell {
namespace {

bool any_grant_matches(const std::map<std::string, std::vector<CommandGrant>, std::less<>>& grants,
                       std::string_view command, std::string_view window_label) {
  auto found = grants.find(command);
  if (found == grants.end()) return false;
  // One matching pattern in one grant is enough; a grant with no windows matches nothing.
  return std::ranges::any_of(found->second, [window_label](const CommandGrant& grant) {
    return std::ranges::any_of(
        grant.windows, [window_label](const std::string& pattern) { return matches_pattern(pattern, window_label); });
  });
}

}  // namespace

bool PermissionTable::allows(std::string_view command, std::string_view window_label) const {
  // A denial outweighs any grant: with "*" allowed and "settings" denied, only "settings" is
  // refused.
  return any_grant_matches(allowed, command, window_label) && !any_grant_matches(denied, command, window_label);
}

const PluginScope& PermissionTable::plugin_scope(std::string_view plugin) const {
  // Static, so the reference returned for an unknown plug-in outlives the call.
  static const PluginScope none;
  auto found = plugin_scopes.find(plugin);
  return found == plugin_scopes.end() ? none : found->second;
}

bool matches_pattern(std::string_view pattern, std::string_view text) {
  // Both sides may hold bytes fnmatch would read as the end of the text.
  if (pattern.find('\0') != std::string_view::npos || text.find('\0') != std::string_view::npos) return false;
  // Without FNM_PATHNAME "*" also crosses "/", and FNM_NOESCAPE makes a backslash an ordinary
  // character. The copies supply the terminating null a view may lack.
  return fnmatch(std::string(pattern).c_str(), std::string(text).c_str(), FNM_NOESCAPE) == 0;
}

std::string not_allowed_error(std::string_view command) {
  return fmt::format("Command {} not allowed by ACL", command);
}

}  // namespace tolvi::shell
