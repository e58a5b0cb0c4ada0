/*
 * Turns a window operation into the text that logs and test expectations use. `describe` builds
 * the whole line from the variant, and `op_name` cuts its result, so the operation's name must
 * stay the first word and hold no space.
 */
#include "platform/shell/window_op.hpp"

#include <fmt/format.h>

#include "platform/overloaded.hpp"

namespace tolvi::shell {
namespace {

std::string on_off(bool on) { return on ? "true" : "false"; }

}  // namespace

std::string describe(const WindowOp& o) {
  // One lambda per alternative: an operation added to the variant without one here does not
  // compile. The literals spell out `std::string` because `std::visit` needs one return type from
  // all the lambdas.
  return std::visit(Overloaded{
                        [](const op::Show&) -> std::string { return "show"; },
                        [](const op::Hide&) -> std::string { return "hide"; },
                        [](const op::Focus&) -> std::string { return "set_focus"; },
                        [](const op::Minimize&) -> std::string { return "minimize"; },
                        [](const op::ToggleMaximize&) -> std::string { return "toggle_maximize"; },
                        [](const op::StartDragging&) -> std::string { return "start_dragging"; },
                        [](const op::Close&) -> std::string { return "close"; },
                        [](const op::SetFocusable& v) { return "set_focusable " + on_off(v.on); },
                        [](const op::SetAlwaysOnTop& v) { return "set_always_on_top " + on_off(v.on); },
                        [](const op::SetFullscreen& v) { return "set_fullscreen " + on_off(v.on); },
                        [](const op::SetSimpleFullscreen& v) { return "set_simple_fullscreen " + on_off(v.on); },
                        [](const op::SetPosition& v) { return fmt::format("set_position {} {}", v.to.x, v.to.y); },
                    },
                    o);
}

std::string op_name(const WindowOp& o) {
  auto text = describe(o);
  // Without a space `find` gives `npos` and the whole text stays: "show" is kept, "set_position
  // 810 700" becomes "set_position".
  return text.substr(0, text.find(' '));
}

}  // namespace tolvi::shell
