#pragma once
// JSON for the whole program: strict reading into C++ types, writing in declared order.
//
// A type is given a form once (form.hpp; records in record.hpp, enums in enums.hpp) and then reads
// and writes through these functions. Reading yields the whole value or an Error and nothing else.
// Its texts are a compatibility surface, fixed by tests: the pages show them as command errors and
// the log lines about stored files quote them ("missing field `x`", "duplicate field `x`",
// "invalid type: floating point `8.0`, expected u32", ...); reading from text adds
// " at line L column C". Reading from an already parsed value cannot see keys given twice (the value
// has merged them) and has no position. Writing never fails.
//
// Thread safety: none of this keeps state; any number of reads and writes may run at once.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/json/basics.hpp"
#include "platform/json/detail/document.hpp"
#include "platform/json/enums.hpp"
#include "platform/json/form.hpp"
#include "platform/json/node.hpp"
#include "platform/json/record.hpp"
#include "platform/json/writer.hpp"

namespace tolvi::json {

namespace detail {

template <class T>
std::string write_text(const T& v, Writer::Style style, std::size_t expected_size = 0) {
  std::string out;
  out.reserve(expected_size);
  Writer writer(out, style);
  writer.write(v);
  return out;
}

template <class T>
std::expected<T, Error> read_document(std::expected<Document, Error> document) {
  if (!document) return std::unexpected(std::move(document.error()));
  Reading reading(*document);
  T out{};
  if (!Node(reading, 0).read(out)) return std::unexpected(reading.error());
  return out;
}

}  // namespace detail

// One JSON value; only space, tab, line feed and carriage return may stand around it.
template <class T>
std::expected<T, Error> from_str(std::string_view text) {
  return detail::read_document<T>(detail::parse(text));
}

template <class T>
std::expected<T, Error> from_value(const nlohmann::json& value) {
  return detail::read_document<T>(detail::from_value(value));
}

template <class T>
std::expected<T, Error> from_value(const nlohmann::ordered_json& value) {
  return detail::read_document<T>(detail::from_value(value));
}

template <class T>
Value to_value(const T& v) {
  Value out;
  Writer writer(out);
  writer.write(v);
  return out;
}

// Without any whitespace.
template <class T>
std::string to_string(const T& v) {
  return detail::write_text(v, Writer::Style::compact);
}

// The same, laid out in room made for `expected_size` characters at once: a large text that grows
// by doubling spends more on its copies and fresh pages than on its writing.
template <class T>
std::string to_string(const T& v, std::size_t expected_size) {
  return detail::write_text(v, Writer::Style::compact, expected_size);
}

// Two spaces a level, one member or element a line, no final line feed.
template <class T>
std::string to_string_pretty(const T& v) {
  return detail::write_text(v, Writer::Style::pretty);
}

std::string dump(const Value& v);
std::string dump_pretty(const Value& v);

}  // namespace tolvi::json
