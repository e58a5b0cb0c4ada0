// A pointer for a Wayland compositor that has none (sway on its headless backend): a virtual
// pointer device (the wlr virtual-pointer protocol), driven by lines on standard input:
//   move X Y    the pointer to X, Y on the output layout
//   down / up   the primary button pressed / let go
// Each line is answered with "ok" once the compositor has handled it. Arguments: the layout's
// width and height. The protocol's two interfaces are written out here, as Debian ships no file
// of them to generate from.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

extern "C" {
extern const wl_interface tolvi_virtual_pointer_interface;

const wl_interface* create_types[] = {&wl_seat_interface, &tolvi_virtual_pointer_interface};
const wl_interface* no_types[] = {nullptr, nullptr, nullptr, nullptr, nullptr};

const wl_message manager_requests[] = {
    {"create_virtual_pointer", "?on", create_types},
    {"destroy", "", no_types},
};
const wl_interface tolvi_virtual_pointer_manager_interface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, manager_requests, 0, nullptr};

const wl_message pointer_requests[] = {
    {"motion", "uff", no_types},   {"motion_absolute", "uuuuu", no_types},
    {"button", "uuu", no_types},   {"axis", "uuf", no_types},
    {"frame", "", no_types},       {"axis_source", "u", no_types},
    {"axis_stop", "uu", no_types}, {"axis_discrete", "uufi", no_types},
    {"destroy", "", no_types},
};
const wl_interface tolvi_virtual_pointer_interface = {"zwlr_virtual_pointer_v1", 1, 9, pointer_requests, 0, nullptr};
}

namespace {

enum Request : uint32_t { create_virtual_pointer = 0, motion_absolute = 1, button = 2, frame = 4, destroy = 8 };

struct Found {
  wl_seat* seat = nullptr;
  wl_proxy* manager = nullptr;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto& found = *static_cast<Found*>(data);
  if (std::strcmp(interface, "wl_seat") == 0 && !found.seat)
    found.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  if (std::strcmp(interface, "zwlr_virtual_pointer_manager_v1") == 0)
    found.manager =
        static_cast<wl_proxy*>(wl_registry_bind(registry, name, &tolvi_virtual_pointer_manager_interface, 1));
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener listener{on_global, on_global_remove};

uint32_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

struct DisplayClose {
  void operator()(wl_display* d) const { wl_display_disconnect(d); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  const auto width = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const auto height = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  std::unique_ptr<wl_display, DisplayClose> display(wl_display_connect(nullptr));
  if (!display) {
    std::fputs("no Wayland display\n", stderr);
    return 1;
  }
  Found found;
  wl_registry* registry = wl_display_get_registry(display.get());
  wl_registry_add_listener(registry, &listener, &found);
  wl_display_roundtrip(display.get());
  if (!found.seat || !found.manager) {
    std::fputs("the compositor offers no seat or no virtual pointers\n", stderr);
    return 1;
  }
  auto* pointer = wl_proxy_marshal_constructor(found.manager, create_virtual_pointer, &tolvi_virtual_pointer_interface,
                                               found.seat, nullptr);
  wl_display_roundtrip(display.get());
  std::cout << "ready" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "move") {
      uint32_t x = 0, y = 0;
      words >> x >> y;
      wl_proxy_marshal(pointer, motion_absolute, now_ms(), x, y, width, height);
    } else if (verb == "down" || verb == "up") {
      wl_proxy_marshal(
          pointer, button, now_ms(), static_cast<uint32_t>(BTN_LEFT),
          static_cast<uint32_t>(verb == "down" ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED));
    } else {
      std::cout << "unknown " << verb << std::endl;
      continue;
    }
    wl_proxy_marshal(pointer, frame);
    if (wl_display_roundtrip(display.get()) < 0) return 1;
    std::cout << "ok" << std::endl;
  }
  wl_proxy_marshal(pointer, destroy);
  wl_proxy_destroy(pointer);
  wl_display_roundtrip(display.get());
  return 0;
}
