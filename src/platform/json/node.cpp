/*
 * Turns nodes of a parsed document into C++ values, or records why that failed and where. The read
 * functions check a node's kind before they touch its scalar, since the accessors are valid only
 * for the matching kind. On a mismatch they return the result of invalid_type, invalid_value or
 * fail, which hand message and offset to the shared Reading, so one return statement both records
 * the failure and stops the caller. The tag readers find an enum's variant by name and leave its
 * payload to their caller.
 */
#include <cmath>
#include <span>
#include <string>

#include <fmt/format.h>

#include "platform/json/detail/failures.hpp"
#include "platform/json/detail/texts.hpp"
#include "platform/json/form.hpp"

namespace tolvi::json {

namespace {

// How a value is named when it is not what was expected ("integer `-1`", "string \"abc\"", ...).
std::string unexpected_text(Node n) {
  std::string out;
  switch (n.kind()) {
    case Kind::null: return "null";
    case Kind::boolean: return n.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::integer: return fmt::format("integer `{}`", n.as_int());
    case Kind::unsigned_integer: return fmt::format("integer `{}`", n.as_uint());
    case Kind::floating:
      out = "floating point `";
      // A NaN or infinity must not reach append_number: it scans for the `e` of the scientific
      // form, which std::to_chars does not write for them.
      if (std::isfinite(n.as_double())) {
        detail::append_number(out, n.as_double());
      } else {
        detail::append_debug_number(out, n.as_double());
      }
      out += '`';
      return out;
    case Kind::string:
      out = "string ";
      detail::append_debug_string(out, n.as_string());
      return out;
    case Kind::array: return "sequence";
    case Kind::object: return "map";
  }
  return out;
}

// A scalar (or key) is blamed just past it, an array or object at its opening bracket.
std::uint32_t blame_offset(Node n) {
  const detail::Entry& e = n.entry();
  return e.kind == Kind::array || e.kind == Kind::object ? detail::Document::begin_of(e) : e.end;
}

// Needs at least one name; unknown_variant handles an empty list itself. Names a, b and c give
// "one of `a`, `b`, `c`": the joiner carries the inner backticks, the format string the outer two.
std::string one_of(std::span<const std::string_view> names) {
  switch (names.size()) {
    case 1: return fmt::format("`{}`", names[0]);
    case 2: return fmt::format("`{}` or `{}`", names[0], names[1]);
    default: return fmt::format("one of `{}`", fmt::join(names, "`, `"));
  }
}

bool unknown_variant(Node name, std::span<const std::string_view> names) {
  if (names.empty()) {
    return name.fail(fmt::format("unknown variant `{}`, there are no variants", name.as_string()));
  }
  return name.fail(fmt::format("unknown variant `{}`, expected {}", name.as_string(), one_of(names)));
}

// Sets `index` to the position of the first byte-for-byte match; without one, `index` stays as it
// was.
bool find_variant(Node name, std::span<const std::string_view> names, std::size_t& index) {
  const std::string_view text = name.as_string();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) {
      index = i;
      return true;
    }
  }
  return unknown_variant(name, names);
}

}  // namespace

bool Node::invalid_type(std::string_view expected) const {
  return reading_->fail(blame_offset(*this),
                        fmt::format("invalid type: {}, expected {}", unexpected_text(*this), expected));
}

bool Node::invalid_value(std::string_view expected) const {
  return reading_->fail(blame_offset(*this),
                        fmt::format("invalid value: {}, expected {}", unexpected_text(*this), expected));
}

// Takes the end even of an array or object, unlike the two above; missing_field relies on this to
// point past the closing brace.
bool Node::fail(std::string_view message) const { return reading_->fail(entry().end, std::string(message)); }

namespace detail {

bool missing_field(Node object, std::string_view key) { return object.fail(fmt::format("missing field `{}`", key)); }

bool duplicate_field(Node key) { return key.fail(fmt::format("duplicate field `{}`", key.as_string())); }

bool unit_variant_for_newtype(Node name) { return name.fail("invalid type: unit variant, expected newtype variant"); }

std::string struct_expectation(std::string_view name) { return fmt::format("struct {}", name); }

bool read_bool(Node n, bool& out) {
  if (n.kind() != Kind::boolean) return n.invalid_type("a boolean");
  out = n.as_bool();
  return true;
}

bool read_signed(Node n, std::int64_t min, std::int64_t max, std::string_view name, std::int64_t& out) {
  switch (n.kind()) {
    case Kind::integer:
      if (n.as_int() < min || n.as_int() > max) return n.invalid_value(name);
      out = n.as_int();
      return true;
    case Kind::unsigned_integer:
      // Only `max` is tested here, so `min` must not be above zero nor `max` below it. Comparing
      // as unsigned, before the cast, keeps 2^63 from turning negative and slipping under `max`.
      if (n.as_uint() > static_cast<std::uint64_t>(max)) return n.invalid_value(name);
      out = static_cast<std::int64_t>(n.as_uint());
      return true;
    default: return n.invalid_type(name);
  }
}

bool read_unsigned(Node n, std::uint64_t max, std::string_view name, std::uint64_t& out) {
  switch (n.kind()) {
    case Kind::integer:
      // The sign is tested first: -1 cast to unsigned is 18446744073709551615, which would pass if
      // `max` were the full 64-bit range.
      if (n.as_int() < 0 || static_cast<std::uint64_t>(n.as_int()) > max) return n.invalid_value(name);
      out = static_cast<std::uint64_t>(n.as_int());
      return true;
    case Kind::unsigned_integer:
      if (n.as_uint() > max) return n.invalid_value(name);
      out = n.as_uint();
      return true;
    default: return n.invalid_type(name);
  }
}

bool read_double(Node n, double& out) {
  switch (n.kind()) {
    // Integers are accepted but may round: beyond 2^53 not all have a double, so 9007199254740993
    // is read as 9007199254740992.
    case Kind::integer: out = static_cast<double>(n.as_int()); return true;
    case Kind::unsigned_integer: out = static_cast<double>(n.as_uint()); return true;
    case Kind::floating: out = n.as_double(); return true;
    default: return n.invalid_type("f64");
  }
}

bool read_string(Node n, std::string& out) {
  if (n.kind() != Kind::string) return n.invalid_type("a string");
  out.assign(n.as_string());
  return true;
}

// The string "a" yields an index and no payload, the object {"a": 5} an index and the node of 5.
// Whether the variant wants a payload is left to the caller.
bool read_external_tag(Node n, std::span<const std::string_view> names, ExternalTag& out) {
  if (n.kind() == Kind::string) {
    out.payload.reset();
    return find_variant(n, names, out.index);
  }
  if (n.kind() != Kind::object) return n.invalid_type("string or map");
  // Must come before the first member is taken, as an empty object has none.
  if (n.size() != 1) {
    if (n.size() == 0) return n.fail("invalid value: map, expected map with a single key");
    // Reading stops where the second key begins, past the first member.
    Member first = *n.members().begin();
    return first.value.fail("invalid value: map, expected map with a single key");
  }
  const Member member = *n.members().begin();
  if (!find_variant(member.key, names, out.index)) return false;
  out.payload = member.value;
  return true;
}

bool read_unit_payload(Node payload) { return payload.is_null() || payload.invalid_type("unit"); }

bool read_internal_tag(Node n, std::string_view type_name, std::string_view tag,
                       std::span<const std::string_view> names, std::size_t& index) {
  if (n.kind() != Kind::object) return n.invalid_type(fmt::format("internally tagged enum {}", type_name));
  bool found = false;
  // The walk goes on after the tag is found, so the tag may stand anywhere and a second one is
  // caught: {"t":"a","x":1,"t":"b"} fails as a duplicate of `t`. By then `index` is already set,
  // so it means nothing when the result is false.
  for (auto [key, value] : n.members()) {
    if (key.as_string() != tag) continue;
    if (found) return duplicate_field(key);
    found = true;
    if (value.kind() != Kind::string) return value.invalid_type("variant identifier");
    if (!find_variant(value, names, index)) return false;
  }
  return found || missing_field(n, tag);
}

void move_failure_to_end(Node object) { object.reading().move_failure(object.entry().end); }

bool ValueForm::read(Node n, Value& out) const {
  switch (n.kind()) {
    case Kind::null: out = nullptr; return true;
    case Kind::boolean: out = n.as_bool(); return true;
    case Kind::integer: out = n.as_int(); return true;
    case Kind::unsigned_integer: out = n.as_uint(); return true;
    case Kind::floating: out = n.as_double(); return true;
    case Kind::string: out = std::string(n.as_string()); return true;
    case Kind::array:
      // Starting from a fresh array drops what `out` held, so the later value of a repeated key
      // replaces the earlier one instead of adding to it. Each element is read completely before
      // the next is appended, so growth cannot invalidate a reference still in use.
      out = Value::array();
      for (Node element : n.elements()) {
        if (!element.read(out.emplace_back())) return false;
      }
      return true;
    case Kind::object:
      out = Value::object();
      for (auto [key, value] : n.members()) {
        // A key given twice keeps its later value, as in nlohmann's own parser.
        if (!value.read(out[std::string(key.as_string())])) return false;
      }
      return true;
  }
  return true;
}

}  // namespace detail
}  // namespace tolvi::json
