#pragma once
// Enums, in the three shapes JSON gives them here.
//
// Unit enums (a C++ enum): written as the bare name; read from the name, or from {"Name": null}.
//   constexpr auto json_form(json::For<Mode>) {
//     return json::unit_enum<Mode>({{Mode::Default, "Default"}, {Mode::Uneven, "Uneven"}});
//   }
//
// Externally tagged (a std::variant, or a class derived from one): a variant with data as an object
// with exactly one key, its name, holding the data ({"Static": {...}}, {"CompletionRate": 0.7}); a
// variant without data as its bare name. An alternative is "without data" when its type is empty and
// has no form of its own (std::monostate, or a tag struct such as `struct Skip {};`); an empty record
// with a form is data ({"Orb3DVisualization": {}}). Names go by alternative index, so two alternatives
// may share a type.
//   constexpr auto json_form(json::For<Pattern>) {
//     return json::externally_tagged<Pattern>({"Static", "Playlist"});
//   }
//
// Internally tagged (a std::variant of records): one object holding the tag key next to the variant's
// fields, written first, read wherever it stands.
//   constexpr auto json_form(json::For<IntervalMode>) {
//     return json::internally_tagged<IntervalMode>("IntervalMode", "mode", {"fixed", "random"});
//   }
//
// Failures: "unknown variant `Fixed`, expected `Static` or `Playlist`" (one name: "expected `A`", three
// or more: "expected one of `A`, `B`, `C`"); a bare name of a variant with data: "invalid type: unit
// variant, expected newtype variant"; an object without exactly one key: "invalid value: map, expected
// map with a single key"; another kind: "invalid type: ..., expected string or map" (internally tagged:
// "expected internally tagged enum IntervalMode"); an absent tag: "missing field `mode`".

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/json/form.hpp"

namespace tolvi::json {

namespace detail {

template <class... A>
std::variant<A...>& variant_base(std::variant<A...>& v);
template <class V>
using VariantBase = std::remove_reference_t<decltype(variant_base(std::declval<V&>()))>;

template <class A>
inline constexpr bool is_unit_alternative = std::is_empty_v<A> && !HasForm<A>;

// Calls f(std::integral_constant<std::size_t, I>{}) for the I equal to `index`.
template <std::size_t N, class F>
bool with_index(std::size_t index, F&& f) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    bool ok = false;
    (void)((I == index ? (ok = f(std::integral_constant<std::size_t, I>{}), true) : false) || ...);
    return ok;
  }
  (std::make_index_sequence<N>{});
}

}  // namespace detail

template <class E, std::size_t N>
class UnitEnumForm {
 public:
  constexpr explicit UnitEnumForm(const std::array<std::pair<E, std::string_view>, N>& names) {
    for (std::size_t i = 0; i < N; ++i) {
      values_[i] = names[i].first;
      names_[i] = names[i].second;
    }
  }

  bool read(Node n, E& out) const {
    detail::ExternalTag tag;
    if (!detail::read_external_tag(n, names_, tag)) return false;
    if (tag.payload && !detail::read_unit_payload(*tag.payload)) return false;
    out = values_[tag.index];
    return true;
  }

  // A value that is not listed is written as null.
  void write(E v, Writer& w) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (values_[i] == v) return w.string(names_[i]);
    }
    w.null();
  }

  std::string_view name(E v) const noexcept {
    for (std::size_t i = 0; i < N; ++i) {
      if (values_[i] == v) return names_[i];
    }
    return {};
  }

 private:
  std::array<E, N> values_{};
  std::array<std::string_view, N> names_{};
};

template <class E, std::size_t N>
constexpr UnitEnumForm<E, N> unit_enum(const std::pair<E, std::string_view> (&names)[N]) {
  return UnitEnumForm<E, N>(std::to_array(names));
}
// An enum without values reads nothing ("unknown variant `X`, there are no variants").
template <class E>
constexpr UnitEnumForm<E, 0> unit_enum() {
  return UnitEnumForm<E, 0>(std::array<std::pair<E, std::string_view>, 0>{});
}

template <class V, std::size_t N>
class ExternallyTaggedForm {
  using Base = detail::VariantBase<V>;
  static_assert(std::variant_size_v<Base> == N, "one name per alternative");

 public:
  constexpr explicit ExternallyTaggedForm(const std::string_view (&names)[N]) {
    for (std::size_t i = 0; i < N; ++i) names_[i] = names[i];
  }

  bool read(Node n, V& out) const {
    detail::ExternalTag tag;
    if (!detail::read_external_tag(n, names_, tag)) return false;
    return detail::with_index<N>(tag.index, [&](auto i) {
      using A = std::variant_alternative_t<i, Base>;
      auto& alternative = static_cast<Base&>(out).template emplace<i>();
      if constexpr (detail::is_unit_alternative<A>) {
        (void)alternative;
        return !tag.payload || detail::read_unit_payload(*tag.payload);
      } else {
        if (!tag.payload) return detail::unit_variant_for_newtype(n);
        return tag.payload->read(alternative);
      }
    });
  }

  void write(const V& v, Writer& w) const {
    const Base& base = v;
    if (base.valueless_by_exception()) return w.null();
    detail::with_index<N>(base.index(), [&](auto i) {
      using A = std::variant_alternative_t<i, Base>;
      if constexpr (detail::is_unit_alternative<A>) {
        w.string(names_[i]);
      } else {
        w.begin_object();
        w.key(names_[i]);
        w.write(std::get<i>(base));
        w.end_object();
      }
      return true;
    });
  }

 private:
  std::array<std::string_view, N> names_{};
};

template <class V, std::size_t N>
constexpr ExternallyTaggedForm<V, N> externally_tagged(const std::string_view (&names)[N]) {
  return ExternallyTaggedForm<V, N>(names);
}

template <class V, std::size_t N>
class InternallyTaggedForm {
  using Base = detail::VariantBase<V>;
  static_assert(std::variant_size_v<Base> == N, "one tag text per alternative");

 public:
  constexpr InternallyTaggedForm(std::string_view name, std::string_view tag, const std::string_view (&names)[N])
      : name_(name), tag_(tag) {
    for (std::size_t i = 0; i < N; ++i) names_[i] = names[i];
  }

  bool read(Node n, V& out) const {
    std::size_t index = 0;
    if (!detail::read_internal_tag(n, name_, tag_, names_, index)) return false;
    return detail::with_index<N>(index, [&](auto i) {
      using A = std::variant_alternative_t<i, Base>;
      auto& alternative = static_cast<Base&>(out).template emplace<i>();
      if (form_of<A>.read_fields(n, alternative, tag_)) return true;
      detail::move_failure_to_end(n);
      return false;
    });
  }

  void write(const V& v, Writer& w) const {
    const Base& base = v;
    if (base.valueless_by_exception()) return w.null();
    w.begin_object();
    w.key(tag_);
    detail::with_index<N>(base.index(), [&](auto i) {
      w.string(names_[i]);
      using A = std::variant_alternative_t<i, Base>;
      form_of<A>.write_fields(std::get<i>(base), w);
      return true;
    });
    w.end_object();
  }

 private:
  std::string_view name_;
  std::string_view tag_;
  std::array<std::string_view, N> names_{};
};

template <class V, std::size_t N>
constexpr InternallyTaggedForm<V, N> internally_tagged(std::string_view name, std::string_view tag,
                                                       const std::string_view (&names)[N]) {
  return InternallyTaggedForm<V, N>(name, tag, names);
}

}  // namespace tolvi::json
