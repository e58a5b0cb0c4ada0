#pragma once
// Launch at login as an XDG autostart entry: $XDG_CONFIG_HOME/autostart/<identifier>.desktop
// (~/.config/autostart when the variable is unset). Enabled means the entry exists.
#include <filesystem>
#include <string>

#include "platform/shell/services.hpp"

namespace tolvi::os {

class XdgAutostart final : public shell::LaunchAtLogin {
 public:
  XdgAutostart(std::string identifier, std::string product_name, std::filesystem::path executable);

  shell::Result<> enable() override;   // writes the entry, replacing an older one whole
  shell::Result<> disable() override;  // an entry that is not there is no failure
  shell::Result<bool> is_enabled() const override;

  shell::Result<std::filesystem::path> entry_path() const;
  // Fails for an executable path no desktop entry can hold (a line break in it).
  shell::Result<std::string> entry_text() const;

 private:
  std::string identifier_;
  std::string product_name_;
  std::filesystem::path executable_;
};

}  // namespace tolvi::os
