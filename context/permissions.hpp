#pragma once
// The shell's permission vocabulary, the program's grants written in it, and the table that
// follows from them (what the shell's command router enforces).
//
// A manifest per plug-in key ("core:window", "updater", …) names its commands; each command has an
// "allow-…" and a "deny-…" permission (the command's name with "_" written as "-"), and a default
// set lists the permissions a plain "key:default" reference grants. A reference is "key:identifier";
// inside a manifest's own default set a bare identifier names a permission of that manifest.
#include <map>
#include <string>
#include <vector>

#include "platform/shell/permissions.hpp"
#include "windows/app_window.hpp"

namespace tolvi::context {

struct Permission {
  std::string identifier;
  std::vector<std::string> allow;  // command names, without "plugin:" and group
  std::vector<std::string> deny;
  std::vector<shell::Json> scope_allow;
  std::vector<shell::Json> scope_deny;
};

struct PermissionManifest {
  std::string key;
  std::vector<std::string> default_set;           // references
  std::map<std::string, Permission> permissions;  // by identifier
};

// One grant of the program: references, for the windows named.
struct WindowGrant {
  std::vector<AppWindow> windows;
  std::vector<std::string> references;
};

// The 17 manifests, ordered by key.
std::vector<PermissionManifest> permission_manifests();
// The program's grants: one for every window, one for all but the notification window.
std::vector<WindowGrant> program_grants();

// Resolves the grants: sets are replaced by their members recursively, every allowed command gets
// one grant of the granted windows, scope-only permissions add to their plug-in's scope. Panics on
// a reference that names nothing (a fault of the constants above) or on a set that contains itself.
shell::PermissionTable resolve_permissions(const std::vector<PermissionManifest>& manifests,
                                           const std::vector<WindowGrant>& grants);

// The resolved table of this program.
shell::PermissionTable build_permission_table();

}  // namespace tolvi::context
