/*
 * Checks the permissions from three sides: the resolved table, the manifests it is resolved from,
 * and the calls a page gets through. The name lists here sort the known commands into refused
 * everywhere, open to three working windows, and open to all four. The counts tie the groups
 * together: 74 refused and 116 allowed make 190 known, and 12 for the working windows and 104 for
 * all four make 116. A command added to the table or moved between groups therefore fails a test
 * until these lists and counts follow.
 */
#include "context/permissions.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>

#include "context/app_context.hpp"
#include "platform/panic/panic.hpp"
#include "platform/shell/headless/headless.hpp"

namespace tolvi::context {
namespace {

using Names = std::set<std::string>;

// Sorted by name, the order in which a grant lists its windows. The vectors are compared element
// by element, so another order here would fail.
const std::vector<std::string> labels = {"breathing_prompt", "micro_breath_reminders", "notification", "settings"};

// Every window but the notification window may call these.
const Names working_window_commands = {"plugin:autostart|disable",      "plugin:autostart|enable",
                                       "plugin:autostart|is_enabled",   "plugin:deep-link|get_current",
                                       "plugin:updater|cancel",         "plugin:updater|check",
                                       "plugin:updater|download",       "plugin:updater|download_and_install",
                                       "plugin:updater|install",        "plugin:window|maximize",
                                       "plugin:window|toggle_maximize", "plugin:window|unmaximize"};

// No window may call these.
Names refused_everywhere() {
  Names out;
  // Builds the full command name: group "os" with "hostname" becomes "plugin:os|hostname". A name
  // listed twice is kept once in the set, which the size check of 74 would show.
  auto add = [&](const std::string& group, std::initializer_list<const char*> commands) {
    for (const char* c : commands) out.insert("plugin:" + group + "|" + c);
  };
  add("app", {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers", "remove_data_store",
              "set_app_theme", "set_dock_visibility"});
  add("webview",
      {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
       "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus", "set_webview_position",
       "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_show"});
  add("window", {"center",
                 "create",
                 "destroy",
                 "hide",
                 "minimize",
                 "request_user_attention",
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
                 "start_resize_dragging",
                 "unminimize"});
  add("deep-link", {"is_registered", "register", "unregister"});
  add("opener", {"open_path"});
  add("os", {"hostname"});
  add("positioner", {"move_window", "move_window_constrained", "set_tray_icon_state"});
  return out;
}

TEST(Permissions, TheTableHasOneGrantACommandForItsWindowGroup) {
  auto table = build_permission_table();
  EXPECT_EQ(table.known_commands.size(), 190u);
  EXPECT_EQ(table.allowed.size(), 116u);
  EXPECT_TRUE(table.denied.empty());
  auto refused = refused_everywhere();
  ASSERT_EQ(refused.size(), 74u);

  std::size_t every_window = 0;
  for (const auto& [name, grants] : table.allowed) {
    // Ends the test on an empty list, because grants[0] is read below.
    ASSERT_EQ(grants.size(), 1u) << name;
    EXPECT_TRUE(table.knows(name)) << name;
    EXPECT_FALSE(refused.contains(name)) << name;
    if (working_window_commands.contains(name)) {
      EXPECT_EQ(grants[0].windows, (std::vector<std::string>{"breathing_prompt", "micro_breath_reminders", "settings"}))
          << name;
    } else {
      EXPECT_EQ(grants[0].windows, labels) << name;
      ++every_window;
    }
  }
  // The 116 allowed commands less the 12 in working_window_commands. A name in that list that the
  // table does not allow would push this count up.
  EXPECT_EQ(every_window, 104u);
  // The loop above showed that allowed names are known and not refused. With the refused names
  // known too, 74 + 116 = 190 leaves no known command outside both groups.
  for (const auto& name : refused) EXPECT_TRUE(table.knows(name)) << name;
  // Names some allowed commands outright, since the counts would still add up if one of them were
  // exchanged for a new name.
  for (const char* name :
       {"plugin:window|close", "plugin:window|start_dragging", "plugin:window|internal_toggle_maximize",
        "plugin:app|version", "plugin:event|listen", "plugin:log|log", "plugin:opener|open_url", "plugin:os|platform",
        "plugin:webview|internal_toggle_devtools", "plugin:app|shell_version"})
    EXPECT_TRUE(table.allowed.contains(name)) << name;
}

TEST(Permissions, TheOpenersScopeAllowsMailPhoneAndWebUrlsInOrder) {
  auto table = build_permission_table();
  ASSERT_EQ(table.plugin_scopes.size(), 1u);
  const auto& scope = table.plugin_scope("opener");
  // The dump keeps the array's order, so a reordered scope fails just as a changed one does.
  EXPECT_EQ(shell::Json(scope.allow).dump(),
            R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])");
  EXPECT_TRUE(scope.deny.empty());
  // The opener's scope is the only entry, so looking up a plug-in without one must give an empty
  // scope.
  EXPECT_TRUE(table.plugin_scope("os").allow.empty());
}

TEST(Permissions, TheVocabularyHasAnAllowAndADenyForEveryCommand) {
  auto manifests = permission_manifests();
  ASSERT_EQ(manifests.size(), 17u);
  EXPECT_EQ(manifests.front().key, "autostart");
  EXPECT_EQ(manifests.back().key, "updater");
  std::size_t permissions = 0;
  for (const auto& m : manifests) permissions += m.permissions.size();
  EXPECT_EQ(permissions, 381u);

  // Looked up by key because only the first and last manifests have their positions pinned above.
  auto window = std::ranges::find(manifests, std::string("core:window"), &PermissionManifest::key);
  ASSERT_NE(window, manifests.end());
  EXPECT_EQ(window->permissions.size(), 156u);
  EXPECT_EQ(window->default_set.size(), 28u);
  // Permission names are written with hyphens and the commands they hold with underscores; at()
  // throws when the name is missing, which fails the test.
  EXPECT_EQ(window->permissions.at("allow-toggle-maximize").allow, std::vector<std::string>{"toggle_maximize"});
  EXPECT_EQ(window->permissions.at("deny-toggle-maximize").deny, std::vector<std::string>{"toggle_maximize"});
  auto core = std::ranges::find(manifests, std::string("core"), &PermissionManifest::key);
  // With no permissions of its own, the core manifest serves through its default set, whose nine
  // entries have to lead to other manifests.
  EXPECT_TRUE(core->permissions.empty());
  EXPECT_EQ(core->default_set.size(), 9u);
}

TEST(Permissions, GrantsThatNameNothingOrContainThemselvesAreFaults) {
  auto manifests = permission_manifests();
  // Here the manifest exists but the permission does not; on the next line the manifest itself is
  // unknown.
  EXPECT_THROW(resolve_permissions(manifests, {{{AppWindow::Settings}, {"core:window:allow-fly"}}}), Panic);
  EXPECT_THROW(resolve_permissions(manifests, {{{AppWindow::Settings}, {"teleport:default"}}}), Panic);
  // A default set that lists itself. Resolving it must end in a Panic and not in endless
  // expansion.
  manifests.push_back(PermissionManifest{.key = "loop", .default_set = {"loop:default"}});
  EXPECT_THROW(resolve_permissions(manifests, {{{AppWindow::Settings}, {"loop:default"}}}), Panic);

  // A denial reached by a grant wins over an allowance for the same windows.
  auto table = resolve_permissions(permission_manifests(),
                                   {{{AppWindow::Settings}, {"core:window:allow-close", "core:window:deny-close"}}});
  EXPECT_FALSE(table.allows("plugin:window|close", "settings"));
}

// Every command of the vocabulary, served by a probe, called from each window's page: the table
// decides alone which of them run.
TEST(Permissions, EachWindowRunsExactlyItsGrantedShellCommands) {
  auto context = build_app_context().shell_context();
  // A window that no grant names. It shows that being a window of the app is not enough to run a
  // command.
  context.windows.push_back({.label = "stranger", .visible = false});
  shell::headless::Harness h(context);
  std::vector<std::string> ran;
  // Each probe records the calling window's label and its own command, so a reply can be matched
  // with what really ran. The name is captured by value because the probe outlives the loop pass;
  // `ran` is shared by reference so the checks below can read it.
  for (const auto& name : context.permissions.known_commands)
    h.app().commands().add_shell_command(name,
                                         [&ran, name](shell::App&, const shell::Invocation& call) -> shell::Outcome {
                                           ran.push_back(call.window_label + " " + name);
                                           return shell::Json();
                                         });
  ASSERT_TRUE(h.start().has_value());

  auto refused = refused_everywhere();
  for (const auto& window : {"settings", "breathing_prompt", "micro_breath_reminders", "notification", "stranger"}) {
    const std::string label = window;
    for (const auto& name : context.permissions.known_commands) {
      // For "plugin:updater|check" this is true for settings, false for notification because the
      // command is in the working set, and false for stranger as for every command. Five windows
      // and 190 commands make 950 calls.
      bool expected = label != "stranger" && !refused.contains(name) &&
                      (label != "notification" || !working_window_commands.contains(name));
      // Cleared before each call, or an entry left by an earlier one could pass for this call's
      // run.
      ran.clear();
      auto reply = h.page(label).invoke(name);
      EXPECT_EQ(reply.ok, expected) << label << " " << name;
      if (expected) {
        // Comparing the whole list also catches a probe that ran twice or was told another
        // window's label.
        EXPECT_EQ(ran, std::vector<std::string>{fmt::format("{} {}", label, name)});
      } else {
        EXPECT_EQ(reply.value, shell::Json("Command " + name + " not allowed by ACL")) << label;
        EXPECT_TRUE(ran.empty()) << "a refused call runs nothing: " << label << " " << name;
      }
    }
  }
}

}  // namespace
}  // namespace tolvi::context
