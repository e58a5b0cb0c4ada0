/*
 * Forwards calls on window and tray handles to the app they point to, adding the handle's label or
 * id. The handles cache no state, so each query asks the backend anew, and the app must outlive
 * them.
 */
#include "platform/shell/window.hpp"

#include "platform/shell/app.hpp"

namespace tolvi::shell {

// Window changes pass through the app, whereas the queries below go straight to the backend.
Result<> Window::apply(const WindowOp& op) const { return app_->apply_window_op(label_, op); }
Result<Size> Window::outer_size() const { return app_->backend().outer_size(label_); }
Result<Position> Window::outer_position() const { return app_->backend().outer_position(label_); }
Result<bool> Window::is_visible() const { return app_->backend().is_visible(label_); }
Result<std::optional<Monitor>> Window::current_monitor() const { return app_->backend().current_monitor(label_); }
// No label is passed, so the list does not depend on this window.
Result<std::vector<Monitor>> Window::available_monitors() const { return app_->backend().monitors(); }
void Window::emit(std::string_view event, const Json& payload) const { app_->events().emit_to(label_, event, payload); }

// Tray changes skip the app's window operation path and return the backend's result unchanged.
Result<> Tray::set_icon(const std::filesystem::path& image) const { return app_->backend().set_tray_icon(id_, image); }

Result<> Tray::set_item_text(std::string_view item_id, std::string_view text) const {
  return app_->backend().set_tray_item_text(id_, item_id, text);
}

Result<> Tray::set_item_enabled(std::string_view item_id, bool enabled) const {
  return app_->backend().set_tray_item_enabled(id_, item_id, enabled);
}

}  // namespace tolvi::shell
