#pragma once
// Table-driven cases carry a name; printing that name, rather than the case's bytes, keeps the
// test listings and failure reports readable. A test file opts in with `using tolvi::case_names::PrintTo;`
// in the namespace of its case types, where the test framework's printer looks for it.
#include <concepts>
#include <ostream>
#include <string_view>

namespace tolvi::case_names {

template <class Case>
  requires requires(const Case& c) { {std::string_view(c.name)}; }
void PrintTo(const Case& c, std::ostream* out) { *out << std::string_view(c.name); }

}  // namespace tolvi::case_names
