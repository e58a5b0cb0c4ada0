/*
 * Turns launch at login on and off by writing, removing and looking for one desktop entry under
 * the user's configuration directory. The object keeps no enabled flag, so is_enabled also sees
 * changes made outside the program. enable works out both the path and the text before it touches
 * the disk, so a failure in either leaves an existing entry as it was.
 */
#include "platform/os/autostart.hpp"

#include <fmt/format.h>

#include "platform/fs/files.hpp"
#include "platform/shell/paths.hpp"

namespace tolvi::os {
namespace {

// The Exec key's quoting: inside double quotes, `"`, `` ` ``, `$` and `\` take a backslash;
// then the value itself escapes every backslash once more, and `%` (a field code) is doubled.
std::string exec_value(const std::string& path) {
  // An empty path or one with a character outside this list, such as a space, gets quoted.
  bool plain =
      !path.empty() && path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-") ==
                           std::string::npos;
  std::string quoted;
  if (plain) {
    quoted = path;
  } else {
    quoted = "\"";
    for (char c : path) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
      quoted.push_back(c);
    }
    quoted.push_back('"');
  }
  std::string value;
  // The second pass runs over the quoted text, so it also doubles the backslashes the first pass
  // added: a$b becomes "a\$b" and then "a\\$b", and a single backslash in the path ends up as
  // four.
  for (char c : quoted) {
    if (c == '\\')
      value += "\\\\";
    else if (c == '%')
      value += "%%";
    else
      value.push_back(c);
  }
  return value;
}

}  // namespace

XdgAutostart::XdgAutostart(std::string identifier, std::string product_name, std::filesystem::path executable)
    : identifier_(std::move(identifier)), product_name_(std::move(product_name)), executable_(std::move(executable)) {}

shell::Result<std::filesystem::path> XdgAutostart::entry_path() const {
  auto config = shell::config_home();
  if (!config) return std::unexpected(config.error());
  return *config / "autostart" / (identifier_ + ".desktop");
}

shell::Result<std::string> XdgAutostart::entry_text() const {
  const std::string path = executable_.string();
  // A line break would end the Exec line early, and the rest of the path would be read as a line
  // of its own.
  if (path.find_first_of("\n\r") != std::string::npos)
    return shell::fail("the executable path holds a line break: " + path);
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name={}\n"
      "Comment={} startup script\n"
      "Exec={}\n"
      "StartupNotify=false\n"
      "Terminal=false\n",
      product_name_, product_name_, exec_value(path));
}

shell::Result<> XdgAutostart::enable() {
  auto path = entry_path();
  if (!path) return std::unexpected(path.error());
  auto text = entry_text();
  if (!text) return std::unexpected(text.error());
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  if (ec) return shell::fail(fmt::format("cannot create {}: {}", path->parent_path().string(), ec.message()));
  // Written beside the entry and renamed over it, so the session never reads half an entry.
  if (auto written = fs::write_atomically(*path, *text); !written)
    return shell::fail(fmt::format("cannot write {}: {}", path->string(), written.error()));
  return {};
}

shell::Result<> XdgAutostart::disable() {
  auto path = entry_path();
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  // For a missing file remove returns false and leaves ec clear, so disabling twice succeeds.
  std::filesystem::remove(*path, ec);
  if (ec) return shell::fail(fmt::format("cannot remove {}: {}", path->string(), ec.message()));
  return {};
}

shell::Result<bool> XdgAutostart::is_enabled() const {
  auto path = entry_path();
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  // A missing entry gives false with ec clear. ec is set when the answer cannot be found out, for
  // instance when a parent directory may not be searched.
  bool exists = std::filesystem::exists(*path, ec);
  if (ec) return shell::fail(fmt::format("cannot inspect {}: {}", path->string(), ec.message()));
  return exists;
}

}  // namespace tolvi::os
