#pragma once
// The error of every repository operation.
//
//   NotFound(id)      "Entity with id {} not found"
//   Readonly(id)      "Entity with id {} is readonly"   (built-in presets only)
//   StorageError(e)   "Storage error: {}"               (a failed statement, or a stored row that
//                                                        cannot be read)
// The display text is what a page receives; the debug form (NotFound(7)) appears only in start-up
// failure messages.
#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "platform/sqlite/sqlite.hpp"

namespace tolvi::data {

struct NotFound {
  std::int32_t id = 0;
  friend bool operator==(const NotFound&, const NotFound&) = default;
};

struct Readonly {
  std::int32_t id = 0;
  friend bool operator==(const Readonly&, const Readonly&) = default;
};

// `failure.code` is SQLite's extended result code, or 0 when SQLite ran fine but a stored value could
// not be read as what the column must hold.
struct StorageError {
  sqlite::Error failure;
  friend bool operator==(const StorageError& a, const StorageError& b) {
    return a.failure.code == b.failure.code && a.failure.message == b.failure.message;
  }
};

class RepositoryError : public std::variant<NotFound, Readonly, StorageError> {
 public:
  using variant::variant;
};

template <class T = void>
using RepositoryResult = std::expected<T, RepositoryError>;

std::string to_string(const RepositoryError& error);
std::string debug_string(const RepositoryError& error);

inline std::unexpected<RepositoryError> storage_error(sqlite::Error failure) {
  return std::unexpected(RepositoryError(StorageError{std::move(failure)}));
}
// A stored value that cannot be read.
inline std::unexpected<RepositoryError> unreadable(std::string description) {
  return storage_error(sqlite::Error{0, std::move(description)});
}

}  // namespace tolvi::data

template <>
struct fmt::formatter<tolvi::data::RepositoryError> : fmt::formatter<std::string_view> {
  auto format(const tolvi::data::RepositoryError& error, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(tolvi::data::to_string(error), ctx);
  }
};
