#pragma once
// Reading the columns of a row by their storage class. A value of another class (a NULL included), an
// integer beyond the wanted width or a JSON text that does not read is a StorageError naming the
// column, so a damaged row fails the operation instead of yielding a made-up value.
#include <cstdint>
#include <string>
#include <string_view>

#include "data/repository_error.hpp"
#include "platform/json/json.hpp"
#include "platform/sqlite/sqlite.hpp"

namespace tolvi::data::columns {

RepositoryResult<std::int32_t> int32(const sqlite::Statement& row, int column);
// Any non-zero integer is true.
RepositoryResult<bool> boolean(const sqlite::Statement& row, int column);
RepositoryResult<std::string> text(const sqlite::Statement& row, int column);
// The same text without a copy, valid until the row's statement steps on.
RepositoryResult<std::string_view> text_view(const sqlite::Statement& row, int column);

// Fails unless the column holds a text value; the description names the column.
RepositoryResult<> expect_text(const sqlite::Statement& row, int column);

// A text column holding T's JSON (nothing but white space may follow the value).
template <class T>
RepositoryResult<T> json_text(const sqlite::Statement& row, int column) {
  if (auto is_text = expect_text(row, column); !is_text) return std::unexpected(std::move(is_text.error()));
  auto value = json::from_str<T>(row.column_text(column));
  if (!value) return unreadable(std::move(value.error().message));
  return std::move(*value);
}

}  // namespace tolvi::data::columns
