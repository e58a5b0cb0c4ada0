/*
 * Pins what build_app_context returns: identity, windows, plug-in settings and default icon, and
 * which version texts parse. The tests share no state, since each one that needs a context builds
 * its own. The updater key gets the deepest check: its text is base64-decoded twice with the local
 * decoder, and the key id found in the bytes is compared with the one in the comment line.
 */
#include "context/app_context.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace tolvi::context {
namespace {

// Gathers six bits a character and emits a byte once eight are waiting. "TWE=" gives 6 bits, then
// 12 (one byte out, 4 left), then 10 (one byte out, 2 left), and stops at the padding with "Ma".
std::string base64_decode(std::string_view text) {
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char ch : text) {
    if (ch == '=') break;
    auto at = alphabet.find(ch);
    if (at == std::string_view::npos) return "<invalid>";
    // Bits already emitted move up and fall off the 32-bit word; the mask below drops those still
    // in it.
    bits = (bits << 6) | static_cast<std::uint32_t>(at);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

TEST(AppContext, IdentityAndVersion) {
  auto c = build_app_context();
  EXPECT_EQ(c.identity.product_name, "Tolvi");
  EXPECT_EQ(c.identity.version, (Version{1, 3, 2}));
  EXPECT_EQ(c.identity.version.text(), "1.3.2");
  EXPECT_EQ(c.identity.identifier, "io.tolviapp.breathe.app");
  EXPECT_EQ(c.identity.identifier.size(), 23u);
  EXPECT_EQ(c.shell_context().version, "1.3.2");
  EXPECT_EQ(c.build.dev_url, "http://localhost:1420/");
  EXPECT_EQ(c.bundle_icons.size(), 5u);
}

TEST(AppContext, VersionTextsThatDoNotParseAreFaults) {
  // In order: empty, a part short, a part too many, a prefix, a leading zero, a letter, an empty
  // part.
  for (auto bad : {"", "1.3", "1.3.2.4", "v1.3.2", "1.03.2", "1.3.x", "1..2"}) {
    EXPECT_THROW(parse_version(bad), Panic) << bad;
  }
  // A lone zero and two-digit parts are accepted, so 03 above fails for its leading zero.
  EXPECT_EQ(parse_version("10.0.12"), (Version{10, 0, 12}));
}

TEST(AppContext, FourWindowsInOrderWithTheirDeclaredValues) {
  auto c = build_app_context();
  // Must stop the test on failure: the loop and the checks by index below would read past the end
  // of a shorter list.
  ASSERT_EQ(c.windows.size(), 4u);
  struct Expected {
    std::string label, title;
    double width, height;
    bool resizable, focusable, always_on_top, center;
    // Only the settings window is a desktop window of its own; the card never takes the keyboard.
    bool focus, skip_taskbar;
    shell::WindowType type;
  };
  using enum shell::WindowType;
  std::vector<Expected> expected = {
      {"settings", "Tolvi", 1224, 880, true, true, false, false, true, false, Normal},
      {"micro_breath_reminders", "Tolvi \xE2\x80\x94 Micro Breath", 220, 220, false, false, true, false, true, true,
       Utility},
      {"breathing_prompt", "Tolvi \xE2\x80\x94 Breathe", 480, 480, false, true, true, true, true, true, Normal},
      {"notification", "Tolvi \xE2\x80\x94 Notification", 432, 140, false, true, true, false, false, true,
       Notification},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& w = c.windows[i];
    const auto& e = expected[i];
    EXPECT_EQ(w.label, e.label);
    EXPECT_EQ(w.title, e.title);
    EXPECT_EQ(w.width, e.width);
    EXPECT_EQ(w.height, e.height);
    EXPECT_EQ(w.resizable, e.resizable) << w.label;
    EXPECT_EQ(w.focusable, e.focusable) << w.label;
    EXPECT_EQ(w.always_on_top, e.always_on_top) << w.label;
    EXPECT_EQ(w.center, e.center) << w.label;
    EXPECT_EQ(w.focus, e.focus) << w.label;
    EXPECT_EQ(w.skip_taskbar, e.skip_taskbar) << w.label;
    EXPECT_EQ(w.type, e.type) << w.label;
    EXPECT_FALSE(w.visible) << w.label;
    EXPECT_TRUE(w.create);
    EXPECT_FALSE(w.decorations);
    EXPECT_TRUE(w.transparent);
    EXPECT_FALSE(w.shadow);
    EXPECT_EQ(w.url, "index.html");
  }
  EXPECT_EQ(c.windows[0].min_width, 800);
  EXPECT_EQ(c.windows[0].max_height, 1490);
  EXPECT_EQ(c.windows[2].x, 20);
  EXPECT_EQ(c.windows[2].y, 60);
  EXPECT_EQ(c.windows[2].min_width, 480);
  EXPECT_FALSE(c.windows[2].min_height.has_value());
}

TEST(AppContext, PluginSettingsKeepDeepLinkBeforeUpdater) {
  auto c = build_app_context();
  ASSERT_EQ(c.plugin_settings.size(), 2u);
  EXPECT_EQ(c.plugin_settings[0].first, "deep-link");
  EXPECT_EQ(c.plugin_settings[1].first, "updater");
  EXPECT_EQ(c.plugin("deep-link")->dump(), R"({"desktop":{"schemes":["tolviapp-io"]}})");

  const auto& updater = *c.plugin("updater");
  auto endpoint = updater["endpoints"][0].get<std::string>();
  EXPECT_EQ(endpoint.size(), 47u);
  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_TRUE(endpoint.ends_with("/app/updates/latest.json"));

  auto key = updater["pubkey"].get<std::string>();
  EXPECT_EQ(key.size(), 152u);
  auto file = base64_decode(key);
  // 152 base64 characters are 38 groups of four, and 38 * 3 = 114 bytes, so there is no padding.
  ASSERT_EQ(file.size(), 114u);
  auto newline = file.find('\n');
  ASSERT_EQ(newline, 56u);
  EXPECT_TRUE(file.starts_with("untrusted comment: minisign public key: "));
  // Takes bytes 57 to 112, between the two newlines; the decoder would refuse a newline as
  // invalid.
  auto key_line = file.substr(57, 56);
  EXPECT_EQ(file[113], '\n');
  auto raw = base64_decode(key_line);
  ASSERT_EQ(raw.size(), 42u) << "algorithm, key id, Ed25519 key";
  EXPECT_EQ(raw.substr(0, 2), "Ed");
  // The comment names the key id the key line carries.
  std::uint64_t id = 0;
  // The id is stored lowest byte first in bytes 2 to 9, so it is read from byte 9 down. The cast
  // keeps a byte of 0x80 or more from being sign-extended over the digits already gathered.
  for (int i = 7; i >= 0; --i) id = (id << 8) | static_cast<unsigned char>(raw[2 + i]);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(id));
  EXPECT_EQ(file.substr(40, 16), hex);
}

TEST(AppContext, DefaultWindowIconIsAThirtyTwoPixelSquareWithATransparentEdge) {
  auto c = build_app_context();
  const auto& icon = c.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba->size(), 4096u);
  EXPECT_EQ((*icon.rgba)[3], 0) << "corner pixel is transparent";
  // Pixel (16, 16) at four bytes a pixel starts at byte 2112, with green at +1, blue at +2 and
  // alpha at +3.
  auto centre = (16 * 32 + 16) * 4;
  EXPECT_EQ((*icon.rgba)[centre + 3], 255);
  EXPECT_GT((*icon.rgba)[centre + 2], (*icon.rgba)[centre + 1]) << "violet: more blue than green";
}

}  // namespace
}  // namespace tolvi::context
