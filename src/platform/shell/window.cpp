#include "platform/shell/window.hpp"

#include "platform/shell/app.hpp"

namespace tolvi::shell {

Result<> Window::apply(const WindowOp& op) const { return app_->backend().apply(label_, op); }
Result<Size> Window::outer_size() const { return app_->backend().outer_size(label_); }
Result<Position> Window::outer_position() const { return app_->backend().outer_position(label_); }
Result<bool> Window::is_visible() const { return app_->backend().is_visible(label_); }
Result<std::optional<Monitor>> Window::current_monitor() const { return app_->backend().current_monitor(label_); }
Result<std::vector<Monitor>> Window::available_monitors() const { return app_->backend().monitors(); }
void Window::emit(std::string_view event, const Json& payload) const { app_->events().emit_to(label_, event, payload); }

}  // namespace tolvi::shell
