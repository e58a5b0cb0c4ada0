/*
 * Reads row columns only after checking their storage class, because SQLite would otherwise
 * convert silently and turn a NULL into 0. Numbers pass through integer() and texts through
 * expect_text(); a mismatch in either becomes the error built by wrong_type().
 */
#include "data/columns.hpp"

#include <limits>
#include <string_view>

#include <fmt/format.h>

namespace tolvi::data::columns {
namespace {

std::string_view type_name(sqlite::ColumnType type) {
  switch (type) {
    case sqlite::ColumnType::integer: return "Integer";
    case sqlite::ColumnType::floating: return "Real";
    case sqlite::ColumnType::text: return "Text";
    case sqlite::ColumnType::blob: return "Blob";
    case sqlite::ColumnType::null: return "Null";
  }
  // Reached only by a value outside the enumerators.
  return "Null";
}

// Names the class that was found, not the one wanted: a NULL label gives "invalid column type Null
// at index 2, name label".
std::unexpected<RepositoryError> wrong_type(const sqlite::Statement& row, int column) {
  return unreadable(fmt::format("invalid column type {} at index {}, name {}", type_name(row.column_type(column)),
                                column, row.column_name(column)));
}

// A real is refused even when it is whole, such as 1.0.
RepositoryResult<std::int64_t> integer(const sqlite::Statement& row, int column) {
  if (row.column_type(column) != sqlite::ColumnType::integer) return wrong_type(row, column);
  return row.column_int64(column);
}

}  // namespace

RepositoryResult<std::int32_t> int32(const sqlite::Statement& row, int column) {
  auto value = integer(row, column);
  if (!value) return std::unexpected(std::move(value.error()));
  // Compared in 64 bits before the cast, which would alter the value: 2147483647 passes,
  // 2147483648 is an error.
  if (*value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max())
    return unreadable(
        fmt::format("integral value out of range at index {}, name {}: {}", column, row.column_name(column), *value));
  return static_cast<std::int32_t>(*value);
}

RepositoryResult<bool> boolean(const sqlite::Statement& row, int column) {
  auto value = integer(row, column);
  if (!value) return std::unexpected(std::move(value.error()));
  return *value != 0;
}

RepositoryResult<> expect_text(const sqlite::Statement& row, int column) {
  if (row.column_type(column) != sqlite::ColumnType::text) return wrong_type(row, column);
  return {};
}

RepositoryResult<std::string_view> text_view(const sqlite::Statement& row, int column) {
  if (auto is_text = expect_text(row, column); !is_text) return std::unexpected(std::move(is_text.error()));
  return row.column_text(column);
}

RepositoryResult<std::string> text(const sqlite::Statement& row, int column) {
  auto view = text_view(row, column);
  if (!view) return std::unexpected(std::move(view.error()));
  // Copies the text, so the result outlives the statement's next step.
  return std::string(*view);
}

}  // namespace tolvi::data::columns
