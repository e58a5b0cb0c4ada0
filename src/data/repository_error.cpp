/*
 * Turns a repository error into text in two forms, a sentence for display and a debug form that
 * create_tables puts into its failure message.
 */
#include "data/repository_error.hpp"

#include "platform/describe/describe.hpp"
#include "platform/overloaded.hpp"

namespace tolvi::data {

// Overloaded has one lambda for each alternative, so a new kind of error does not compile until it
// gets a text here and in debug_string. For a storage failure only the message is shown, without
// its code.
std::string to_string(const RepositoryError& error) {
  return std::visit(Overloaded{
                        [](const NotFound& e) { return fmt::format("Entity with id {} not found", e.id); },
                        [](const Readonly& e) { return fmt::format("Entity with id {} is readonly", e.id); },
                        [](const StorageError& e) { return fmt::format("Storage error: {}", e.failure.message); },
                    },
                    static_cast<const RepositoryError::variant&>(error));
}

std::string debug_string(const RepositoryError& error) {
  return std::visit(Overloaded{
                        [](const NotFound& e) { return fmt::format("NotFound({})", e.id); },
                        [](const Readonly& e) { return fmt::format("Readonly({})", e.id); },
                        [](const StorageError& e) {
                          // Keeps the code beside the message, so a start-up failure still tells
                          // SQLite's own errors from a stored value that could not be read (code
                          // 0).
                          const std::string failure = describe::Struct("Error")
                                                          .field("code", e.failure.code)
                                                          .field("message", describe::quoted(e.failure.message))
                                                          .str();
                          return describe::tuple("StorageError", failure);
                        },
                    },
                    static_cast<const RepositoryError::variant&>(error));
}

}  // namespace tolvi::data
