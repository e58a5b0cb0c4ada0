// Tray icons: a StatusNotifierItem through AppIndicator, whose GtkMenu AppIndicator exports to the
// desktop's tray over D-Bus. Texts and enabled states change in place on the same menu.
//
// The picture goes over as an icon name with the folder holding it as the item's theme path: a
// tray host looks names up in its icon theme and in that path, and several (swaybar among them)
// draw nothing for a file path in the name.
#include <cctype>

#include "platform/shell/gtk/gtk_backend.hpp"
#include "platform/shell/gtk/log_target.hpp"
#include "platform/shell/gtk/main_loop.hpp"

namespace tolvi::shell::gtk {

NativeTray::~NativeTray() {
  if (indicator) app_indicator_set_status(indicator.get(), APP_INDICATOR_STATUS_PASSIVE);
  // Before the bindings go: the items, and their handlers, go with the menu.
  if (menu) gtk_widget_destroy(menu.get());
}

namespace {

void on_activate(GtkMenuItem*, gpointer data) {
  auto& binding = *static_cast<NativeTray::Binding*>(data);
  run_guarded([&] { binding.backend->app().dispatch_tray_item(binding.tray_id, binding.item_id); });
}

// The indicator's id names its D-Bus object, which takes only letters, digits and "_".
std::string indicator_id(std::string_view tray_id) {
  std::string id = "tolvi_";
  for (char c : tray_id) id.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return id;
}

struct IconRef {
  std::string name;        // the file's name without ".png"
  std::string theme_path;  // the folder it is in
};

Result<IconRef> check_image(const std::filesystem::path& image) {
  // Hosts find an icon by its name only with the extension of an image format they know.
  if (image.extension() != ".png") return fail("tray image " + image.string() + " is not a .png file");
  GError* error = nullptr;
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(image.c_str(), &error);
  if (!picture) {
    std::string reason = error ? error->message : "unknown error";
    g_clear_error(&error);
    return fail("cannot read tray image " + image.string() + ": " + reason);
  }
  g_object_unref(picture);
  return IconRef{image.stem().string(), image.parent_path().string()};
}

Result<NativeTray*> find_tray(const std::map<std::string, std::unique_ptr<NativeTray>, std::less<>>& trays,
                              std::string_view tray_id) {
  auto found = trays.find(tray_id);
  if (found == trays.end()) return fail("no tray " + std::string(tray_id));
  return found->second.get();
}

Result<GtkWidget*> find_item(NativeTray& tray, std::string_view item_id) {
  auto found = tray.items.find(item_id);
  if (found == tray.items.end()) return fail("no tray item " + std::string(item_id));
  return found->second;
}

// How long the bus may take to say whether a tray host is there; the bus daemon and the watcher
// answer within milliseconds unless something is wrong.
constexpr gint bus_timeout_ms = 1000;

// A StatusNotifierItem host has registered with the desktop's watcher.
bool status_notifier_host_present() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  auto call = [&](const char* destination, const char* path, const char* interface, const char* method,
                  GVariant* arguments, const char* reply_type) {
    return g_dbus_connection_call_sync(bus, destination, path, interface, method, arguments, G_VARIANT_TYPE(reply_type),
                                       G_DBUS_CALL_FLAGS_NO_AUTO_START, bus_timeout_ms, nullptr, nullptr);
  };
  bool present = false;
  if (GVariant* owned = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                             g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), "(b)")) {
    gboolean has_owner = FALSE;
    g_variant_get(owned, "(b)", &has_owner);
    g_variant_unref(owned);
    if (has_owner) {
      GVariant* reply =
          call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
               g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"), "(v)");
      // A watcher that does not answer the question is taken at its word that it is one.
      present = true;
      if (reply) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) present = g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(reply);
      }
    }
  }
  g_object_unref(bus);
  return present;
}

}  // namespace

bool GtkBackend::has_tray_host() const { return status_notifier_host_present() || compat::xembed_tray_present(); }

Result<> GtkBackend::create_tray(const std::string& tray_id, const std::filesystem::path& image, const TrayMenu& menu) {
  auto icon = check_image(std::filesystem::absolute(image));
  if (!icon) return std::unexpected(icon.error());
  auto tray = std::make_unique<NativeTray>();
  // AppIndicator asks for the session bus and for the watcher's name at once, and registers the
  // item only if the bus comes first; with no connection yet, the order is left to GLib's worker
  // threads and the item is, now and then, never registered. With the connection already made,
  // its answer comes first.
  GError* bus_error = nullptr;
  tray->bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &bus_error));
  if (!tray->bus) {
    log_shell.warn("no session bus for the tray: {}", bus_error ? bus_error->message : "unknown error");
    g_clear_error(&bus_error);
  }
  tray->indicator = Ref<AppIndicator>::adopt(
      app_indicator_new_with_path(indicator_id(tray_id).c_str(), icon->name.c_str(),
                                  APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon->theme_path.c_str()));
  app_indicator_set_title(tray->indicator.get(), app_->context().product_name.c_str());
  tray->menu = Ref<GtkWidget>::retain(gtk_menu_new());
  for (const auto& item : menu.items) {
    GtkWidget* entry =
        item.is_separator() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.text.c_str());
    if (!item.is_separator()) {
      gtk_widget_set_sensitive(entry, item.enabled);
      auto binding = std::make_unique<NativeTray::Binding>(NativeTray::Binding{this, tray_id, item.id});
      g_signal_connect(entry, "activate", G_CALLBACK(on_activate), binding.get());
      tray->bindings.push_back(std::move(binding));
      tray->items[item.id] = entry;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu.get()), entry);
  }
  gtk_widget_show_all(tray->menu.get());
  app_indicator_set_menu(tray->indicator.get(), GTK_MENU(tray->menu.get()));
  app_indicator_set_status(tray->indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
  trays_[tray_id] = std::move(tray);
  return {};
}

Result<> GtkBackend::set_tray_icon(std::string_view tray_id, const std::filesystem::path& image) {
  auto tray = find_tray(trays_, tray_id);
  if (!tray) return std::unexpected(tray.error());
  auto icon = check_image(std::filesystem::absolute(image));
  if (!icon) return std::unexpected(icon.error());
  AppIndicator* indicator = (*tray)->indicator.get();
  const char* theme_path = app_indicator_get_icon_theme_path(indicator);
  if (!theme_path || icon->theme_path != theme_path)
    app_indicator_set_icon_theme_path(indicator, icon->theme_path.c_str());
  app_indicator_set_icon_full(indicator, icon->name.c_str(), app_->context().product_name.c_str());
  return {};
}

Result<> GtkBackend::set_tray_item_text(std::string_view tray_id, std::string_view item_id, std::string_view text) {
  auto tray = find_tray(trays_, tray_id);
  if (!tray) return std::unexpected(tray.error());
  auto item = find_item(**tray, item_id);
  if (!item) return std::unexpected(item.error());
  gtk_menu_item_set_label(GTK_MENU_ITEM(*item), std::string(text).c_str());
  return {};
}

Result<> GtkBackend::set_tray_item_enabled(std::string_view tray_id, std::string_view item_id, bool enabled) {
  auto tray = find_tray(trays_, tray_id);
  if (!tray) return std::unexpected(tray.error());
  auto item = find_item(**tray, item_id);
  if (!item) return std::unexpected(item.error());
  gtk_widget_set_sensitive(*item, enabled);
  return {};
}

}  // namespace tolvi::shell::gtk
