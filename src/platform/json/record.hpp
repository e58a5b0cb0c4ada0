#pragma once
// Records: structs that travel as JSON objects keyed by their field names.
//
//   struct ActiveHours {
//     std::uint32_t start = 0;
//     std::uint32_t end = 0;
//   };
//   constexpr auto json_form(json::For<ActiveHours>) {
//     return json::record<ActiveHours>("ActiveHours", json::field("start", &ActiveHours::start),
//                                      json::field("end", &ActiveHours::end));
//   }
//
// Reading takes an object only (anything else: "invalid type: ..., expected struct ActiveHours").
// Keys match byte for byte; keys that are not fields are skipped; a field given twice fails with
// "duplicate field `start`"; at the end of the object the first absent required field, in declared
// order, fails with "missing field `end`". A std::optional member may be absent or null: none. A field
// declared json::defaulted may be absent and then keeps the value its member has in a
// default-constructed record (so defaults live in the member initialisers); null is no absence.
// Writing gives every field in declared order, an empty optional as null.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/json/detail/texts.hpp"
#include "platform/json/form.hpp"

namespace tolvi::json {

enum class Presence : std::uint8_t { required, defaulted };
inline constexpr Presence defaulted = Presence::defaulted;

template <class C, class M>
struct Field {
  std::string_view key;
  M C::*member;
  Presence presence;
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view key, M C::*member, Presence presence = Presence::required) {
  return {key, member, presence};
}

template <class T, class... F>
class RecordForm {
  static_assert(sizeof...(F) <= 64, "a record has at most 64 fields");

 public:
  constexpr RecordForm(std::string_view name, F... fields)
      : name_(name), fields_(fields...), plain_keys_(plain_mask(fields...)) {}

  bool read(Node n, T& out) const {
    if (n.kind() != Kind::object) return n.invalid_type(detail::struct_expectation(name_));
    return read_fields(n, out, std::nullopt);
  }

  void write(const T& v, Writer& w) const {
    w.begin_object();
    write_fields(v, w);
    w.end_object();
  }

  // The members of `object` as this record's fields, leaving out the key `skip` (the tag of an
  // internally tagged enum).
  bool read_fields(Node object, T& out, std::optional<std::string_view> skip) const {
    std::uint64_t seen = 0;
    for (auto [key, value] : object.members()) {
      const std::string_view name = key.as_string();
      if (skip && name == *skip) continue;
      const std::size_t i = find(name);
      if (i == npos) continue;
      const std::uint64_t bit = std::uint64_t{1} << i;
      if ((seen & bit) != 0) return detail::duplicate_field(key);
      seen |= bit;
      if (!read_field(i, value, out)) return false;
    }
    clear_absent_optionals(seen, out);
    return check_present(seen, object);
  }

  void write_fields(const T& v, Writer& w) const {
    std::apply(
        [&](const auto&... f) {
          std::size_t i = 0;
          ((write_key(w, f.key, i++), w.write(v.*f.member)), ...);
        },
        fields_);
  }

  std::string_view name() const noexcept { return name_; }

 private:
  static constexpr std::size_t npos = sizeof...(F);

  // Bit i: field i's key needs no escape, so writing it need not look at it.
  static constexpr std::uint64_t plain_mask(const F&... fields) {
    std::uint64_t mask = 0;
    std::uint64_t bit = 1;
    ((mask |= detail::is_plain(fields.key) ? bit : 0, bit <<= 1), ...);
    return mask;
  }

  void write_key(Writer& w, std::string_view key, std::size_t i) const {
    if ((plain_keys_ >> i) & 1) {
      w.plain_key(key);
    } else {
      w.key(key);
    }
  }
  using Indices = std::index_sequence_for<F...>;

  std::size_t find(std::string_view name) const noexcept {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      std::size_t found = npos;
      (void)((std::get<I>(fields_).key == name ? (found = I, true) : false) || ...);
      return found;
    }
    (Indices{});
  }

  bool read_field(std::size_t i, Node value, T& out) const {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      bool ok = true;
      (void)((I == i ? (ok = value.read(out.*std::get<I>(fields_).member), true) : false) || ...);
      return ok;
    }
    (Indices{});
  }

  // An absent optional is none, whatever its member starts as, unless it is declared defaulted.
  void clear_absent_optionals(std::uint64_t seen, T& out) const {
    [&]<std::size_t... I>(std::index_sequence<I...>) { (clear_if_absent<I>(seen, out), ...); }
    (Indices{});
  }

  template <std::size_t I>
  void clear_if_absent(std::uint64_t seen, T& out) const {
    const auto& f = std::get<I>(fields_);
    using M = std::remove_cvref_t<decltype(out.*f.member)>;
    if constexpr (detail::is_optional<M>) {
      if (f.presence == Presence::required && (seen & (std::uint64_t{1} << I)) == 0) (out.*f.member).reset();
    }
  }

  bool check_present(std::uint64_t seen, Node object) const {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      bool ok = true;
      (void)((!is_present<I>(seen) ? (ok = detail::missing_field(object, std::get<I>(fields_).key), true) : false) ||
             ...);
      return ok;
    }
    (Indices{});
  }

  template <std::size_t I>
  bool is_present(std::uint64_t seen) const noexcept {
    const auto& f = std::get<I>(fields_);
    using M = std::remove_cvref_t<decltype(std::declval<T&>().*f.member)>;
    if constexpr (detail::is_optional<M>) return true;
    return f.presence == Presence::defaulted || (seen & (std::uint64_t{1} << I)) != 0;
  }

  std::string_view name_;
  std::tuple<F...> fields_;
  std::uint64_t plain_keys_;
};

// T is named explicitly so that a record may have no fields at all.
template <class T, class... F>
constexpr RecordForm<T, F...> record(std::string_view name, F... fields) {
  return RecordForm<T, F...>(name, fields...);
}

}  // namespace tolvi::json
