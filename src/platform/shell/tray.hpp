#pragma once
// A tray icon with a menu. Create it on the main thread; every change goes to the main thread
// too. A selected item calls the tray's handler on the main thread with the item's id.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/shell/types.hpp"

namespace tolvi::shell {

class App;

struct TrayItem {
  std::string id;  // empty for a separator
  std::string text;
  bool enabled = true;

  static TrayItem separator() { return TrayItem{}; }
  bool is_separator() const { return id.empty(); }
};

struct TrayMenu {
  std::vector<TrayItem> items;
};

using TrayItemHandler = std::function<void(App&, const std::string& item_id)>;

// A handle to a created tray; cheap to copy. Main thread only.
class Tray {
 public:
  Tray(App& app, std::string id) : app_(&app), id_(std::move(id)) {}
  const std::string& id() const { return id_; }
  Result<> set_icon(const std::filesystem::path& image) const;
  Result<> set_item_text(std::string_view item_id, std::string_view text) const;
  Result<> set_item_enabled(std::string_view item_id, bool enabled) const;

 private:
  App* app_;
  std::string id_;
};

}  // namespace tolvi::shell
