/*
 * Builds description texts from parts that are already text. Strings and numbers go through the
 * JSON module's append functions, and the wrappers join finished pieces without escaping them
 * again. Struct::field keeps one growing text across chained calls, while duration works in whole
 * nanoseconds, so no rounding occurs.
 */
#include "platform/describe/describe.hpp"

#include <cstdint>

#include <fmt/ranges.h>

#include "platform/json/detail/texts.hpp"

namespace tolvi::describe {

std::string quoted(std::string_view text) {
  std::string out;
  json::detail::append_debug_string(out, text);
  return out;
}

std::string number(double value) {
  std::string out;
  json::detail::append_debug_number(out, value);
  return out;
}

std::string some(std::string_view described) { return tuple("Some", described); }

std::string none() { return "None"; }

std::string tuple(std::string_view name, std::string_view described) { return fmt::format("{}({})", name, described); }

std::string list(const std::vector<std::string>& described) { return fmt::format("[{}]", fmt::join(described, ", ")); }

std::string duration(std::chrono::nanoseconds span) {
  const std::uint64_t nanos = span.count() < 0 ? 0 : static_cast<std::uint64_t>(span.count());
  struct Unit {
    std::uint64_t size;
    std::string_view suffix;
  };
  constexpr Unit units[] = {{1'000'000'000, "s"}, {1'000'000, "ms"}, {1'000, "\u00b5s"}, {1, "ns"}};
  // Zero is below every unit's size, so the loop picks nothing and this default gives 0ns.
  const Unit* unit = &units[3];
  for (const Unit& u : units) {
    if (nanos >= u.size) {
      unit = &u;
      break;
    }
  }
  std::string text = fmt::format("{}", nanos / unit->size);
  std::uint64_t rest = nanos % unit->size;
  if (rest != 0) {
    text += '.';
    // Long division, one decimal place per turn, which keeps leading zeros: 1,000,001 ns leaves
    // rest 1 of a millisecond, and digits 100,000 down to 1 write 000001. Nanoseconds leave no
    // rest, so digit never starts at 0.
    for (std::uint64_t digit = unit->size / 10; rest != 0; digit /= 10) {
      text += static_cast<char>('0' + rest / digit);
      rest %= digit;
    }
  }
  text += unit->suffix;
  return text;
}

Struct& Struct::field(std::string_view name, std::string_view described) {
  text_ += has_fields_ ? ", " : " { ";
  has_fields_ = true;
  text_ += name;
  text_ += ": ";
  text_ += described;
  return *this;
}

}  // namespace tolvi::describe
