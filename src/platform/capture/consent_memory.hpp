#pragma once
// A key tree held in memory, for tests of the consent-store rules. Names are matched without regard
// to ASCII letter case, as the registry matches them; subkeys are listed in the order they were
// added. Copies of a MemoryKey share the same key.
#include <memory>

#include "platform/capture/consent_store.hpp"

namespace tolvi::capture::consent {

class MemoryKey final : public Key {
 public:
  MemoryKey();  // an empty root

  // The key at `path` below this one (names joined by backslashes), made where missing.
  MemoryKey add(std::string_view path);
  MemoryKey& set(std::string_view name, std::uint64_t value);
  // A value that exists but cannot be read as a 64-bit number.
  MemoryKey& set_unreadable(std::string_view name);
  // Opening this key fails from now on, as for a key the user may not read.
  MemoryKey& refuse_open();

  std::unique_ptr<Key> open(std::string_view path) const override;
  std::vector<std::string> subkeys() const override;
  std::expected<std::uint64_t, ReadFailure> read_u64(std::string_view name) const override;

  struct Node;
  explicit MemoryKey(std::shared_ptr<Node> node) : node_(std::move(node)) {}

 private:
  std::shared_ptr<Node> node_;
};

}  // namespace tolvi::capture::consent
