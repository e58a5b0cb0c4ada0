#pragma once
// The constant application context: everything the shell is built from, fixed when the program
// is built. Nothing here reads a file or the environment.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/app.hpp"
#include "platform/shell/permissions.hpp"
#include "platform/shell/types.hpp"
#include "platform/shell/window_definition.hpp"

namespace tolvi::context {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string text() const;
  bool operator==(const Version&) const = default;
};

// "1.3.2" and the like; panics on anything else (a build-time constant that does not parse is a
// fault of the build).
Version parse_version(std::string_view text);

struct PackageIdentity {
  std::string product_name;
  Version version;
  std::string identifier;
  std::string description;
  std::string package_name;
  std::string authors;
};

struct BuildSettings {
  std::string dev_url;        // where a development build loads its pages from
  std::string frontend_dist;  // the front end's build output, relative to the native project
};

// One service's settings as JSON, in the order the services are given them.
using PluginSettings = std::vector<std::pair<std::string, shell::Json>>;

struct WindowIcon {
  const std::array<std::uint8_t, 32 * 32 * 4>* rgba;  // refers to the constant pixels
  std::uint32_t width = 32;
  std::uint32_t height = 32;
};

struct AppContext {
  PackageIdentity identity;
  BuildSettings build;
  std::vector<shell::WindowDefinition> windows;
  std::vector<std::string> bundle_icons;
  PluginSettings plugin_settings;
  WindowIcon default_window_icon;
  shell::PermissionTable permissions;

  // The settings of one service (null when it has none).
  const shell::Json* plugin(std::string_view name) const;
  // What the shell takes from the context.
  shell::Context shell_context() const;
};

AppContext build_app_context();

}  // namespace tolvi::context
