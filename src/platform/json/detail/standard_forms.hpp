/*
 * Ties each standard type to a small stateless form object that reads it from a Node and writes it
 * to a Writer. The json_form overloads pick the form from the type alone, and the container forms
 * hand their elements back to Node::read and Writer::write, so nested types such as a vector of
 * optionals work by recursion. A read returns false at the first failure and passes it straight
 * up; the output may then be partly filled.
 */
#pragma once
// The forms of the standard types (see form.hpp, which includes this header).

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/json/detail/failures.hpp"
#include "platform/json/form.hpp"

namespace tolvi::json {

namespace detail {

// Matches std::optional itself only; a const or reference type around it gives false.
template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// Leaves out bool, which has its own form, and the character types. signed char and unsigned char
// stay in, so 8-bit integers are covered.
template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
                  !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

// The name depends on width and sign alone, so two distinct types of equal size share it: a signed
// type of 2 bytes has 16 bits and gives "i16".
template <class I>
constexpr std::string_view integer_name() {
  constexpr std::size_t bits = sizeof(I) * 8;
  if constexpr (std::is_signed_v<I>) {
    return bits == 8 ? "i8" : bits == 16 ? "i16" : bits == 32 ? "i32" : "i64";
  } else {
    return bits == 8 ? "u8" : bits == 16 ? "u16" : bits == 32 ? "u32" : "u64";
  }
}

struct BoolForm {
  bool read(Node n, bool& out) const { return read_bool(n, out); }
  void write(bool v, Writer& w) const { w.boolean(v); }
};

template <class I>
struct IntegerForm {
  bool read(Node n, I& out) const {
    if constexpr (std::is_signed_v<I>) {
      std::int64_t v = 0;
      // The value arrives in 64 bits along with the limits of I, -128 and 127 for an 8-bit type,
      // and is narrowed only after the read succeeds. On failure `out` keeps its old value.
      if (!read_signed(n, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), integer_name<I>(), v)) {
        return false;
      }
      out = static_cast<I>(v);
    } else {
      std::uint64_t v = 0;
      if (!read_unsigned(n, std::numeric_limits<I>::max(), integer_name<I>(), v)) return false;
      out = static_cast<I>(v);
    }
    return true;
  }
  void write(I v, Writer& w) const {
    if constexpr (std::is_signed_v<I>) {
      w.integer(v);
    } else {
      w.unsigned_integer(v);
    }
  }
};

struct DoubleForm {
  bool read(Node n, double& out) const { return read_double(n, out); }
  void write(double v, Writer& w) const { w.number(v); }
};

struct StringForm {
  bool read(Node n, std::string& out) const { return read_string(n, out); }
  void write(std::string_view v, Writer& w) const { w.string(v); }
};

template <class T>
struct OptionalForm {
  bool read(Node n, std::optional<T>& out) const {
    // Null is taken here before T sees it, so an optional holding an empty optional is written as
    // null and reads back as an empty outer one.
    if (n.is_null()) {
      out.reset();
      return true;
    }
    // The value is created before it is read, so after a failure `out` holds a T rather than being
    // empty.
    return n.read(out.emplace());
  }
  void write(const std::optional<T>& v, Writer& w) const {
    if (v) {
      w.write(*v);
    } else {
      w.null();
    }
  }
};

template <class T>
struct VectorForm {
  bool read(Node n, std::vector<T>& out) const {
    // The kind is checked before clearing, so a value of the wrong kind leaves `out` as it was.
    if (n.kind() != Kind::array) return n.invalid_type("a sequence");
    out.clear();
    out.reserve(n.size());
    for (Node element : n.elements()) {
      // Each element is read in place at the back; one that fails stays there as the last element.
      if (!element.read(out.emplace_back())) return false;
    }
    return true;
  }
  void write(const std::vector<T>& v, Writer& w) const {
    w.begin_array();
    for (const T& element : v) w.write(element);
    w.end_array();
  }
};

// The bodies stand further down, after NamedKey, which they use.
template <class K, class V, class C>
struct MapForm {
  bool read(Node n, std::map<K, V, C>& out) const;
  void write(const std::map<K, V, C>& v, Writer& w) const;
};

struct ValueForm {
  bool read(Node n, Value& out) const;
  void write(const Value& v, Writer& w) const { w.value(v); }
};

}  // namespace detail

constexpr detail::BoolForm json_form(For<bool>) { return {}; }
template <detail::Integer I>
constexpr detail::IntegerForm<I> json_form(For<I>) {
  return {};
}
constexpr detail::DoubleForm json_form(For<double>) { return {}; }
constexpr detail::StringForm json_form(For<std::string>) { return {}; }
template <class T>
constexpr detail::OptionalForm<T> json_form(For<std::optional<T>>) {
  return {};
}
template <class T>
constexpr detail::VectorForm<T> json_form(For<std::vector<T>>) {
  return {};
}
template <class K, class V, class C>
constexpr detail::MapForm<K, V, C> json_form(For<std::map<K, V, C>>) {
  return {};
}
constexpr detail::ValueForm json_form(For<Value>) { return {}; }

namespace detail {

// Map keys are strings in JSON; other key types must have a form that reads from a string and names a
// value (a unit enum).
template <class K>
concept NamedKey = requires(const K& k) {
  { form_of<K>.name(k) } -> std::convertible_to<std::string_view>;
};

// Every key and value is read into fresh objects, so nothing carries over from one member to the
// next, and a member enters the map only once both have been read.
template <class K, class V, class C>
bool MapForm<K, V, C>::read(Node n, std::map<K, V, C>& out) const {
  static_assert(std::same_as<K, std::string> || NamedKey<K>, "map keys are strings or unit enums");
  if (n.kind() != Kind::object) return n.invalid_type("a map");
  out.clear();
  for (auto [key_node, value_node] : n.members()) {
    K key{};
    if (!key_node.read(key)) return false;
    V value{};
    if (!value_node.read(value)) return false;
    // The last value wins when a key comes twice: {"a":1,"a":2} gives a = 2.
    out.insert_or_assign(std::move(key), std::move(value));
  }
  return true;
}

// Members come out in the map's own order, by C, not in the order they were read. Enum keys are
// written by the name their form gives.
template <class K, class V, class C>
void MapForm<K, V, C>::write(const std::map<K, V, C>& v, Writer& w) const {
  w.begin_object();
  for (const auto& [key, value] : v) {
    if constexpr (std::same_as<K, std::string>) {
      w.key(key);
    } else {
      w.key(form_of<K>.name(key));
    }
    w.write(value);
  }
  w.end_object();
}

}  // namespace detail

}  // namespace tolvi::json
