/*
 * Turns a fixed catalogue of shell commands and a short list of grants into the table of commands
 * allowed or denied per window. Each catalogue group becomes a manifest holding an allow and a
 * deny permission per command; the grants name these by reference, and the resolver unfolds every
 * reference down to single permissions. Those are then merged under full names such as
 * "plugin:window|close", each with the labels of the windows it is granted to. No state is shared
 * between calls, and a reference that leads nowhere panics instead of quietly granting nothing.
 */
#include "context/permissions.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "platform/panic/panic.hpp"

namespace tolvi::context {
namespace {

// Raw material of one manifest. Command names keep their underscores here; the dashed spelling
// exists only in permission identifiers.
struct Group {
  std::string key;
  std::vector<std::string> commands;
  // The commands a plain "key:default" grants; none listed: every command of the group.
  std::vector<std::string> default_commands;
};

// Each default list must be a subset of its group's commands: manifest_of turns it into references
// unchecked, and one without a permission panics when it is expanded. Where the default list is
// empty, a newly added command is granted along with the group's default. A new "core:menu"
// command, for example, would reach every window through "core:default".
std::vector<Group> groups() {
  return {
      {"autostart", {"disable", "enable", "is_enabled"}, {}},
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers", "identifier",
        "name", "register_listener", "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
        "shell_version", "supports_multiple_windows", "version"},
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
        "supports_multiple_windows", "version"}},
      {"core:event", {"emit", "emit_to", "listen", "unlisten"}, {}},
      {"core:image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
      {"core:menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"},
       {}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
       {}},
      {"core:resources", {"close"}, {}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
       {}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
        "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
        "webview_hide", "webview_position", "webview_show", "webview_size"},
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"core:window",
       {"activity_name",
        "available_monitors",
        "center",
        "close",
        "create",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "request_user_attention",
        "scale_factor",
        "scene_identifier",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize",
        "unminimize"},
       // What a page may ask of its window without changing it, and the drag regions' maximize.
       {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
        "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
        "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
        "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
        "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
        "scale_factor",       "scene_identifier",   "theme",           "title"}},
      {"deep-link", {"get_current", "is_registered", "register", "unregister"}, {"get_current"}},
      {"log", {"log"}, {}},
      {"opener", {"open_path", "open_url", "reveal_item_in_dir"}, {"open_url", "reveal_item_in_dir"}},
      {"os",
       {"arch", "exe_extension", "family", "hostname", "locale", "os_type", "platform", "version"},
       {"arch", "exe_extension", "family", "locale", "os_type", "platform", "version"}},
      {"positioner", {"move_window", "move_window_constrained", "set_tray_icon_state"}, {}},
      {"updater", {"cancel", "check", "download", "download_and_install", "install"}, {}},
  };
}

// Works on its own copy, so the catalogue's spelling survives: "is_enabled" gives "is-enabled" for
// the identifier while the permission still lists "is_enabled".
std::string dashed(std::string name) {
  std::ranges::replace(name, '_', '-');
  return name;
}

// "plugin:", the group ("core:window" gives "window"), "|", the command.
std::string command_name(std::string_view key, std::string_view command) {
  // Only a leading "core:" (5 characters) is dropped. "updater" with "check" stays whole and gives
  // "plugin:updater|check".
  if (key.starts_with("core:")) key.remove_prefix(5);
  return fmt::format("plugin:{}|{}", key, command);
}

// The group "log" with its one command "log" yields the permissions "allow-log" and "deny-log" and
// the default set {"allow-log"}.
PermissionManifest manifest_of(const Group& group) {
  PermissionManifest m{.key = group.key};
  for (const auto& command : group.commands) {
    // The map key repeats the identifier because expand looks permissions up by it. A command
    // listed twice in a group changes nothing, as emplace keeps the first entry.
    m.permissions.emplace("allow-" + dashed(command),
                          Permission{.identifier = "allow-" + dashed(command), .allow = {command}});
    m.permissions.emplace("deny-" + dashed(command),
                          Permission{.identifier = "deny-" + dashed(command), .deny = {command}});
  }
  // These references carry no key, so expand resolves them inside this manifest. Deny permissions
  // never enter a default set here; they take effect only when a grant names them.
  for (const auto& command : group.default_commands.empty() ? group.commands : group.default_commands)
    m.default_set.push_back("allow-" + dashed(command));
  return m;
}

// Finds manifests by key and unfolds references. It keeps pointers into the caller's vector, which
// must outlive it and must not be changed or reordered meanwhile.
class Resolver {
 public:
  explicit Resolver(const std::vector<PermissionManifest>& manifests) {
    // With two manifests of the same key the first one wins, since emplace does not replace.
    for (const auto& m : manifests) manifests_.emplace(m.key, &m);
  }

  // The permissions a reference stands for, with the key of the manifest each belongs to.
  void expand(std::string_view reference, std::string_view within,
              std::vector<std::pair<std::string, const Permission*>>& out, std::set<std::string>& visiting) const {
    // The last colon splits, because keys may hold one themselves: "core:window:allow-close" gives
    // the key "core:window" and the identifier "allow-close". Without a colon the whole reference
    // is the identifier and `within` supplies the key.
    auto colon = reference.rfind(':');
    std::string key(colon == std::string_view::npos ? within : reference.substr(0, colon));
    std::string identifier(colon == std::string_view::npos ? reference : reference.substr(colon + 1));
    auto manifest = manifests_.find(key);
    // The iterator is dereferenced further down, so this and the check of the permission below
    // rely on panic not returning.
    if (manifest == manifests_.end()) panic(fmt::format("permission {:?} names no plug-in", reference));
    // "default" is reserved for the set and is tested first, so a permission with that identifier
    // could not be reached.
    if (identifier == "default") {
      auto full = key + ":default";
      // `visiting` holds the sets open on the current path, not every set seen so far. Meeting one
      // of them again means a cycle, which would otherwise recurse without end.
      if (!visiting.insert(full).second) panic(fmt::format("permission set {:?} contains itself", full));
      // The manifest's own key is handed down for bare members. Members with a key of their own,
      // such as "core:path:default" in the set of "core", ignore it.
      for (const auto& member : manifest->second->default_set) expand(member, key, out, visiting);
      // Closing the set again lets it be reached a second time by another path, which is a
      // repetition and not a cycle.
      visiting.erase(full);
      return;
    }
    auto permission = manifest->second->permissions.find(identifier);
    if (permission == manifest->second->permissions.end())
      panic(fmt::format("permission {:?} does not exist", reference));
    // The same permission may be added more than once when references overlap; resolve_permissions
    // drops the repetitions as it merges.
    out.emplace_back(key, &permission->second);
  }

 private:
  std::map<std::string, const PermissionManifest*, std::less<>> manifests_;
};

// A command collects one grant per distinct set of windows. An equal grant is skipped, so
// overlapping references within one grant leave a single entry.
void add_grant(std::map<std::string, std::vector<shell::CommandGrant>, std::less<>>& to, const std::string& command,
               const shell::CommandGrant& grant) {
  auto& grants = to[command];
  if (std::ranges::find(grants, grant) == grants.end()) grants.push_back(grant);
}

}  // namespace

// Sixteen manifests come straight from the catalogue. "core" is added by hand because it has no
// commands of its own, and "opener" is extended with a permission that is no command.
std::vector<PermissionManifest> permission_manifests() {
  std::vector<PermissionManifest> out;
  for (const auto& group : groups()) out.push_back(manifest_of(group));
  // The core default set stands for the default sets of every shell command group.
  out.push_back(
      PermissionManifest{.key = "core",
                         .default_set = {"core:path:default", "core:event:default", "core:window:default",
                                         "core:webview:default", "core:app:default", "core:image:default",
                                         "core:resources:default", "core:menu:default", "core:tray:default"}});
  // The result is used unchecked, so the catalogue must contain "opener". The reference points
  // into `out`: nothing may be appended or sorted until the last use of it, which is why the sort
  // comes at the end.
  auto& opener = *std::ranges::find(out, std::string("opener"), &PermissionManifest::key);
  // This permission names no commands, only URL patterns, and so resolve_permissions adds it to
  // the scope of "opener" instead of allowing a command.
  opener.permissions.emplace(
      "allow-default-urls",
      Permission{
          .identifier = "allow-default-urls",
          .scope_allow = {{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}}});
  // Makes a plain "opener:default" bring the URL patterns along with its two commands; manifest_of
  // knows only of commands.
  opener.default_set.push_back("allow-default-urls");
  // Plain string order puts "core" ahead of "core:app".
  std::ranges::sort(out, {}, &PermissionManifest::key);
  return out;
}

// Grants add up: a window in both lists holds the references of both. Closing, dragging and
// maximizing are named one by one because the default set of "core:window" holds none of these
// commands, only the queries and internal_toggle_maximize.
std::vector<WindowGrant> program_grants() {
  // Every window's page hears events, logs and reads facts; only the windows a person works in may
  // change launch at login and the installed version, read links or maximize their window.
  const std::vector<AppWindow> every_window(all_windows.begin(), all_windows.end());
  // A window left out here keeps just the first grant. "updater:default" covers all five updater
  // commands, whereas "deep-link:default" is get_current alone.
  const std::vector<AppWindow> working_windows = {AppWindow::BreathingPrompt, AppWindow::MicroBreath,
                                                  AppWindow::Settings};
  return {
      {every_window,
       {"core:default", "core:window:allow-close", "core:window:allow-start-dragging", "log:default", "opener:default",
        "os:default"}},
      {working_windows,
       {"autostart:default", "deep-link:default", "updater:default", "core:window:allow-maximize",
        "core:window:allow-toggle-maximize", "core:window:allow-unmaximize"}},
  };
}

shell::PermissionTable resolve_permissions(const std::vector<PermissionManifest>& manifests,
                                           const std::vector<WindowGrant>& grants) {
  shell::PermissionTable table;
  // Known commands come from all manifests, granted or not. "plugin:positioner|move_window" is
  // therefore known although no grant of the program allows it. Reading the allow lists is enough,
  // as manifest_of gives every command an allow permission.
  for (const auto& m : manifests)
    for (const auto& [identifier, permission] : m.permissions)
      for (const auto& command : permission.allow) table.known_commands.insert(command_name(m.key, command));

  Resolver resolver(manifests);
  for (const auto& grant : grants) {
    shell::CommandGrant command_grant;
    for (AppWindow window : grant.windows) command_grant.windows.emplace_back(label(window));
    // add_grant compares whole grants, so two grants naming the same windows in a different order
    // must end up equal.
    std::ranges::sort(command_grant.windows);
    std::vector<std::pair<std::string, const Permission*>> permissions;
    for (const auto& reference : grant.references) {
      std::set<std::string> visiting;
      // `within` is empty, so a grant has to write out the key; a bare "allow-close" would find no
      // manifest and panic.
      resolver.expand(reference, {}, permissions, visiting);
    }
    // The key travels beside the permission because the permission itself does not know its group,
    // and the full command name needs it.
    for (const auto& [key, permission] : permissions) {
      // Traced for "core:default": it leads to "core:window:default", then to "allow-title", and
      // ends as "plugin:window|title" allowed for every window.
      for (const auto& command : permission->allow) add_grant(table.allowed, command_name(key, command), command_grant);
      // The program's own grants reach no deny permission, so this fills nothing for them. Which
      // side prevails when a command is in both maps is not decided here.
      for (const auto& command : permission->deny) add_grant(table.denied, command_name(key, command), command_grant);
      // Scopes are taken from permissions without commands. They are stored under the plug-in's
      // key, "opener" for instance, with no windows recorded, so the windows of the grant do not
      // narrow them.
      if (permission->allow.empty() && permission->deny.empty()) {
        auto& scope = table.plugin_scopes[key];
        // Values keep the order in which they are first met; the search drops repeats when several
        // grants bring the same permission.
        for (const auto& value : permission->scope_allow)
          if (std::ranges::find(scope.allow, value) == scope.allow.end()) scope.allow.push_back(value);
        for (const auto& value : permission->scope_deny)
          if (std::ranges::find(scope.deny, value) == scope.deny.end()) scope.deny.push_back(value);
      }
    }
  }
  return table;
}

// The manifests are temporaries that last until the call returns, which covers the resolver's
// pointers into them. Each call resolves everything again.
shell::PermissionTable build_permission_table() {
  return resolve_permissions(permission_manifests(), program_grants());
}

}  // namespace tolvi::context
