/*
 * Builds description texts for the JSON module: some is tuple with a fixed name, and Struct::field
 * extends one text and returns the same object, so calls chain in the order the fields appear.
 */
#include "platform/json/describe.hpp"

#include "platform/json/detail/texts.hpp"

namespace tolvi::json::describe {

std::string quoted(std::string_view text) {
  std::string out;
  detail::append_debug_string(out, text);
  return out;
}

std::string number(double value) {
  std::string out;
  detail::append_debug_number(out, value);
  return out;
}

std::string some(std::string_view described) { return tuple("Some", described); }

std::string none() { return "None"; }

std::string tuple(std::string_view name, std::string_view described) {
  return fmt::format("{}({})", name, described);
}

Struct& Struct::field(std::string_view name, std::string_view described) {
  // Only the first field opens the brace; the closing one is not written here, so more fields can
  // follow.
  text_ += has_fields_ ? ", " : " { ";
  has_fields_ = true;
  text_ += name;
  text_ += ": ";
  text_ += described;
  return *this;
}

}  // namespace tolvi::json::describe
