#pragma once
// Platform services the program finds in the state registry.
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

}  // namespace tolvi::shell
