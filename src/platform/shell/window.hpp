#pragma once
// A window, by label. Cheap to copy; every operation goes to the backend on the main thread and
// fails with an error when the window no longer exists. Call only on the main thread.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/shell/types.hpp"
#include "platform/shell/window_op.hpp"

namespace tolvi::shell {

class App;

class Window {
 public:
  Window(App& app, std::string label) : app_(&app), label_(std::move(label)) {}

  const std::string& label() const { return label_; }

  Result<> apply(const WindowOp& op) const;
  Result<> show() const { return apply(op::Show{}); }
  Result<> hide() const { return apply(op::Hide{}); }
  Result<> set_focus() const { return apply(op::Focus{}); }
  Result<> set_focusable(bool on) const { return apply(op::SetFocusable{on}); }
  Result<> set_always_on_top(bool on) const { return apply(op::SetAlwaysOnTop{on}); }
  Result<> set_fullscreen(bool on) const { return apply(op::SetFullscreen{on}); }
  Result<> set_simple_fullscreen(bool on) const { return apply(op::SetSimpleFullscreen{on}); }
  Result<> set_position(Position to) const { return apply(op::SetPosition{to}); }

  Result<Size> outer_size() const;
  Result<Position> outer_position() const;
  Result<bool> is_visible() const;
  // None when the window lies on no monitor the shell knows (no display attached).
  Result<std::optional<Monitor>> current_monitor() const;
  Result<std::vector<Monitor>> available_monitors() const;

  // Emits to this window's page listeners only.
  void emit(std::string_view event, const Json& payload) const;

 private:
  App* app_;
  std::string label_;
};

namespace window_event {
struct Moved {
  Position to;
};
struct Resized {
  Size to;
};
struct Focused {
  bool focused;
};
// The hook may refuse the close; a refused close leaves the window and its page as they were.
struct CloseRequested {
  bool prevented = false;
  void prevent_close() { prevented = true; }
};
}  // namespace window_event

using WindowEvent =
    std::variant<window_event::Moved, window_event::Resized, window_event::Focused, window_event::CloseRequested>;

}  // namespace tolvi::shell
