#pragma once
// The operations a window accepts, as values: the backend applies them, the headless backend
// records and can refuse them, and one description names each in logs and test expectations.
#include <string>
#include <variant>

#include "platform/shell/types.hpp"

namespace tolvi::shell {

namespace op {
struct Show {};
struct Hide {};
struct Focus {};
struct Minimize {};
struct ToggleMaximize {};
struct StartDragging {};
struct Close {};  // a close request, as the window manager's close button makes it
struct SetFocusable {
  bool on;
};
struct SetAlwaysOnTop {
  bool on;
};
struct SetFullscreen {
  bool on;
};
// Asked for before showing a prompt; has no effect on this platform, but is recorded.
struct SetSimpleFullscreen {
  bool on;
};
struct SetPosition {
  Position to;
};
}  // namespace op

using WindowOp =
    std::variant<op::Show, op::Hide, op::Focus, op::Minimize, op::ToggleMaximize, op::StartDragging, op::Close,
                 op::SetFocusable, op::SetAlwaysOnTop, op::SetFullscreen, op::SetSimpleFullscreen, op::SetPosition>;

// "show", "set_always_on_top true", "set_position 810 700", …
std::string describe(const WindowOp& op);
// The first word of the description: "show", "set_always_on_top", …
std::string op_name(const WindowOp& op);

}  // namespace tolvi::shell
