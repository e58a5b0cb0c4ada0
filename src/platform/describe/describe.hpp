#pragma once
// Description texts for log lines, in one fixed layout that log readers and tests match:
//   describe::Struct("Random").field("min_minutes", 10).field("max_minutes", 30).str()
//       -> Random { min_minutes: 10, max_minutes: 30 }
//   describe::tuple("Static", describe::Struct("BreathingPatternConfigStatic")
//                                 .field("countdown_seconds", 10.0).str())
//       -> Static(BreathingPatternConfigStatic { countdown_seconds: 10.0 })
//   describe::some(describe::quoted("breathing_prompt"))  -> Some("breathing_prompt")
//   describe::none()                                      -> None
//   describe::list({"\"a\"", "\"b\""})                     -> ["a", "b"]
//   describe::duration(1500ms)                             -> 1.5s
// A Struct without fields is its bare name. Integers are decimal, booleans true/false, numbers as
// describe::number. A text argument (std::string_view, const char*) is taken as an already
// described value and written as it is; pass strings through describe::quoted.

#include <chrono>
#include <concepts>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace tolvi::describe {

// In double quotes, with \" \\ \n \r \t \0 and \u{..} for other control and invisible characters.
std::string quoted(std::string_view text);
// The shortest digits that read back to the value: 10.0, 0.0001, 1e-5, 1e16, NaN, inf.
std::string number(double value);
std::string some(std::string_view described);
std::string none();
// name(described)
std::string tuple(std::string_view name, std::string_view described);
// [a, b] from already described values.
std::string list(const std::vector<std::string>& described);
// In the largest unit that keeps a whole part (s, ms, µs, ns), with the fraction's digits up to
// the last one that is not zero: 2s, 1.5s, 300ms, 1.000001ms, 0ns. A negative span reads as 0ns.
std::string duration(std::chrono::nanoseconds span);

class Struct {
 public:
  explicit Struct(std::string_view name) : text_(name) {}

  Struct& field(std::string_view name, std::string_view described);
  Struct& field(std::string_view name, const char* described) { return field(name, std::string_view(described)); }
  Struct& field(std::string_view name, bool value) { return field(name, std::string_view(value ? "true" : "false")); }
  Struct& field(std::string_view name, double value) { return field(name, std::string_view(number(value))); }
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
  Struct& field(std::string_view name, I value) { return field(name, std::string_view(fmt::format("{}", value))); }

  std::string str() const { return has_fields_ ? text_ + " }" : text_; }

 private:
  std::string text_;
  bool has_fields_ = false;
};

}  // namespace tolvi::describe
