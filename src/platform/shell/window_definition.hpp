#pragma once
// A declared window: the shell creates one window from it when the event loop starts (when
// `create` is set) and again on request. Sizes are logical pixels, as declared.
#include <optional>
#include <string>

namespace tolvi::shell {

// What the window is to the window manager: it places, stacks, focuses and lists each kind in its
// own way (a notification is not activated when it appears, a utility window stays off the
// window lists).
enum class WindowType { Normal, Utility, Dialog, Notification };

struct WindowDefinition {
  std::string label;
  std::string title;
  std::string url = "index.html";
  bool create = true;
  double width = 800;
  double height = 600;
  std::optional<double> x, y;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool visible = true;
  bool focus = true;  // takes the focus when shown
  bool focusable = true;
  bool skip_taskbar = false;  // off the pager too
  WindowType type = WindowType::Normal;
  bool fullscreen = false;
  bool maximized = false;
  bool center = false;
  bool shadow = true;
  // The page draws a disc that fills the window: where no compositor makes the unpainted corners
  // see-through (X then shows them black), the window is cut to the disc.
  bool round = false;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;  // false: the page's storage persists between runs
};

}  // namespace tolvi::shell
