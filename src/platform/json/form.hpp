#pragma once
// A type's form: how it is read from and written as JSON. The form of T is whatever
//   json_form(json::For<T>)
// returns, found by argument-dependent lookup, so it is declared next to T (in T's namespace, or as a
// hidden friend). It must be constexpr and give an object with
//   bool read(json::Node n, T& out) const;        // out holds a default-constructed T
//   void write(const T& v, json::Writer& w) const;
// record.hpp and enums.hpp build forms for records and enums; a type with a shape of its own writes
// its form by hand. This header gives the forms of the standard types:
//   bool ("a boolean"), integers (range-checked, "u32", "i64", ...), double ("f64", integers accepted),
//   std::string ("a string"), std::optional<T> (null is none), std::vector<T> ("a sequence"),
//   std::map<K, V> ("a map"; K is std::string or a unit enum; a key given twice keeps the later
//   value), and Value (any JSON, kept as it is).

#include "platform/json/node.hpp"
#include "platform/json/writer.hpp"

namespace tolvi::json {

template <class T>
struct For {};

template <class T>
concept HasForm = requires {
  json_form(For<T>{});
};

template <HasForm T>
inline constexpr auto form_of = json_form(For<T>{});

template <class T>
bool Node::read(T& out) const {
  static_assert(HasForm<T>, "no json_form(json::For<T>) declared for this type");
  return form_of<T>.read(*this, out);
}

template <class T>
bool Node::try_read(T& out) const {
  if (read(out)) return true;
  reading_->clear();
  return false;
}

template <class T>
void Writer::write(const T& v) {
  static_assert(HasForm<T>, "no json_form(json::For<T>) declared for this type");
  form_of<T>.write(v, *this);
}

}  // namespace tolvi::json

// The forms of the standard types need form_of above; they are part of this header.
#include "platform/json/detail/standard_forms.hpp"
