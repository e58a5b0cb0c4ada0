#pragma once
// Values shared by the whole shell interface.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace tolvi::shell {

using Json = nlohmann::ordered_json;

// An error of the shell; `message` is its display text.
struct Error {
  std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }

// Physical pixels of the virtual desktop: x grows to the right, y downwards; monitors may lie at
// negative coordinates.
struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Position&) const = default;
};

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

// A monitor's whole area, taskbar included.
struct Monitor {
  std::optional<std::string> name;
  Position position;
  Size size;
  double scale_factor = 1.0;
  bool operator==(const Monitor&) const = default;
};

}  // namespace tolvi::shell
