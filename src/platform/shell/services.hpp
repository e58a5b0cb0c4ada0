#pragma once
// Platform services the program finds in the state registry.
#include <string_view>

#include "platform/shell/types.hpp"

namespace tolvi::shell {

// Starting the program when the user logs in.
class LaunchAtLogin {
 public:
  virtual ~LaunchAtLogin() = default;
  virtual Result<> enable() = 0;
  virtual Result<> disable() = 0;
  virtual Result<bool> is_enabled() const = 0;
};

// Handing a link to the desktop's default handler (a browser, a mail program). Only links the
// opener's scope allows (web, mail and telephone links) are handed on; anything else fails with
// "Not allowed to open url {url}".
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual bool allows(std::string_view url) const = 0;
  virtual Result<> open_url(std::string_view url) = 0;
};

}  // namespace tolvi::shell
