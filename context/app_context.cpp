/*
 * Assembles the application context from compiled-in constants. build_app_context() fills in the
 * identity, windows, service settings, permissions and icon, and parses the version text, which
 * must be valid or the program panics there. Each window starts from the defaults in declared(),
 * and window_definitions() then overrides what differs. Once the context is built, shell_context()
 * copies out the part the shell needs, while plugin() looks up one service's settings by name.
 */
#include "context/app_context.hpp"

#include <charconv>

#include <fmt/format.h>

#include "context/names.hpp"
#include "context/permissions.hpp"
#include "platform/panic/panic.hpp"

namespace tolvi::context {
namespace {

// The included file supplies the initializers, 4096 bytes for 32 by 32 pixels of four bytes. More
// values would not compile; fewer would leave the rest zero.
constexpr std::array<std::uint8_t, 32 * 32 * 4> default_icon_pixels = {
#include "context/default_window_icon_pixels.inc"
};

constexpr const char* update_endpoint = "https://api.tolviapp.io/app/updates/latest.json";

// The minisign public key that signs released packages (the secret half is never in the
// repository): the base64 text of the key file.
constexpr const char* updater_public_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDAzRDRGRjdDNTA0MzJBN0IKUldSN0trTlFmUC9VQTZhMEk0a2l3MnZ2"
    "ODd5NGptT0hnMWtTUitkMWZ5UTNDbVRya2lSOEY0QnoK";

// Sets what the windows have in common. Position, size limits, resizable, focusable and
// always_on_top are left to the caller, whose assignments must come after this call to take
// effect.
shell::WindowDefinition declared(std::string label, std::string title, double width, double height) {
  shell::WindowDefinition d;
  d.label = std::move(label);
  d.title = std::move(title);
  d.width = width;
  d.height = height;
  d.url = "index.html";
  d.create = true;
  // Together with create = true this declares a window that is made but starts hidden.
  d.visible = false;
  d.decorations = false;
  d.transparent = true;
  d.shadow = false;
  d.focus = true;
  d.maximizable = d.minimizable = d.closable = true;
  d.fullscreen = d.maximized = false;
  d.skip_taskbar = false;
  d.zoom_hotkeys_enabled = false;
  d.incognito = false;
  return d;
}

std::vector<shell::WindowDefinition> window_definitions() {
  auto settings = declared("settings", "Tolvi", 1224, 880);
  // The limits enclose the starting size of 1224 by 880; keep them so when changing either.
  settings.min_width = 800;
  settings.min_height = 760;
  settings.max_width = 1490;
  settings.max_height = 1490;
  settings.center = false;
  settings.resizable = true;
  settings.focusable = true;
  settings.always_on_top = false;

  auto micro = declared("micro_breath_reminders", "Tolvi \u2014 Micro Breath", 220, 220);
  micro.resizable = false;
  micro.focusable = false;
  micro.always_on_top = true;
  micro.skip_taskbar = true;
  micro.type = shell::WindowType::Utility;
  micro.round = true;

  auto prompt = declared("breathing_prompt", "Tolvi \u2014 Breathe", 480, 480);
  prompt.x = 20;
  prompt.y = 60;
  // Equal minimum and maximum fix the width at 480, while the height gets no limit here.
  prompt.min_width = 480;
  prompt.max_width = 480;
  prompt.center = true;
  prompt.resizable = false;
  prompt.focusable = true;
  prompt.always_on_top = true;
  prompt.skip_taskbar = true;
  prompt.type = shell::WindowType::Normal;  // window managers refuse full screen to the other kinds

  auto notification = declared("notification", "Tolvi \u2014 Notification", 432, 140);
  notification.resizable = false;
  notification.focusable = true;
  notification.always_on_top = true;
  // The card appears while the user works: it never takes the keyboard, a click on it still does.
  notification.focus = false;
  notification.skip_taskbar = true;
  notification.type = shell::WindowType::Notification;

  // A window reaches the context only through this list, which copies each definition.
  return {settings, micro, prompt, notification};
}

}  // namespace

// Gives back the exact text parse_version accepted, since that refuses leading zeros.
std::string Version::text() const { return fmt::format("{}.{}.{}", major, minor, patch); }

Version parse_version(std::string_view text) {
  Version v;
  // Pointers to the three fields let one loop fill them in order: "1.3.2" sets major 1, minor 3
  // and patch 2.
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      // The end is tested first, so that "1.3" panics here on the third pass instead of reading
      // past the text.
      if (at == end || *at != '.') panic(fmt::format("invalid version {:?}", text));
      ++at;
    }
    // Signs, spaces, an empty part and a number too large for 64 bits all come back as an error.
    // Since at still marks the first digit, next - at is the digit count: "0" passes with 1, "01"
    // is refused with 2.
    auto [next, ec] = std::from_chars(at, end, *parts[i]);
    // No leading zeros, as semantic versions say.
    if (ec != std::errc{} || (next - at > 1 && *at == '0')) panic(fmt::format("invalid version {:?}", text));
    at = next;
  }
  if (at != end) panic(fmt::format("invalid version {:?}", text));
  return v;
}

// Compares names exactly, and the first match wins. The pointer refers into plugin_settings, so it
// must not outlive this context or a change to that list.
const shell::Json* AppContext::plugin(std::string_view name) const {
  for (const auto& [key, value] : plugin_settings)
    if (key == name) return &value;
  return nullptr;
}

// The result holds the version as text. Service settings, bundle icons and the window icon are not
// passed on.
shell::Context AppContext::shell_context() const {
  return shell::Context{.product_name = identity.product_name,
                        .version = identity.version.text(),
                        .identifier = identity.identifier,
                        .windows = windows,
                        .permissions = permissions};
}

AppContext build_app_context() {
  AppContext c;
  c.identity.product_name = "Tolvi";
  c.identity.description = "Tolvi";
  c.identity.package_name = "tolvi";
  c.identity.authors = "The Tolvi developers";
  c.identity.identifier = std::string(app_identifier);
  c.windows = window_definitions();

  c.build.dev_url = "http://localhost:1420/";
  c.build.frontend_dist = "../dist";
  c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};

  // The names given here are the ones plugin() has to be asked for.
  c.plugin_settings.emplace_back("deep-link", shell::Json{{"desktop", {{"schemes", {"tolviapp-io"}}}}});
  c.plugin_settings.emplace_back("updater",
                                 shell::Json{{"endpoints", {update_endpoint}}, {"pubkey", updater_public_key}});

  // The build gives the version: the project's, which the release archive's name carries too.
  c.identity.version = parse_version(TOLVI_VERSION);
  c.permissions = build_permission_table();
  // The icon keeps only a pointer, which stays valid because the pixels have static storage. Width
  // and height must agree with the array's size.
  c.default_window_icon = WindowIcon{&default_icon_pixels, 32, 32};
  return c;
}

}  // namespace tolvi::context
