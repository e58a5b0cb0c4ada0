/*
 * Keeps a tree of named keys and numeric values in memory behind the `Key` interface. `add` walks
 * a path and creates what is missing, while `open` walks it without creating anything and can be
 * refused. Handles share their nodes, so a value set through one is seen through keys opened
 * earlier.
 */
#include "platform/capture/consent_memory.hpp"

#include <optional>
#include <utility>

#include "platform/capture/detail/key_names.hpp"

namespace tolvi::capture::consent {
using detail::same_key_name;

struct MemoryKey::Node {
  std::string name;
  bool refuses_open = false;
  std::vector<std::shared_ptr<Node>> children;
  std::vector<std::pair<std::string, std::optional<std::uint64_t>>> values;  // none: unreadable

  std::shared_ptr<Node> child(std::string_view child_name) const {
    for (const auto& c : children)
      if (same_key_name(c->name, child_name)) return c;
    return nullptr;
  }
  // One value per name: setting it again, in whatever letter case, replaces the value and keeps
  // the first spelling.
  void put(std::string_view value_name, std::optional<std::uint64_t> value) {
    for (auto& [n, v] : values) {
      if (same_key_name(n, value_name)) {
        v = value;
        return;
      }
    }
    values.emplace_back(std::string(value_name), value);
  }
};

MemoryKey::MemoryKey() : node_(std::make_shared<Node>()) {}

MemoryKey MemoryKey::add(std::string_view path) {
  std::shared_ptr<Node> node = node_;
  for (const std::string_view name : detail::key_path_names(path)) {
    std::shared_ptr<Node> next = node->child(name);
    // Since the look-up ignores case, siblings never differ by case alone; a new spelling reaches
    // the existing key.
    if (!next) {
      next = std::make_shared<Node>();
      next->name = std::string(name);
      node->children.push_back(next);
    }
    node = std::move(next);
  }
  return MemoryKey(std::move(node));
}

MemoryKey& MemoryKey::set(std::string_view name, std::uint64_t value) {
  node_->put(name, value);
  return *this;
}

MemoryKey& MemoryKey::set_unreadable(std::string_view name) {
  node_->put(name, std::nullopt);
  return *this;
}

MemoryKey& MemoryKey::refuse_open() {
  node_->refuses_open = true;
  return *this;
}

std::unique_ptr<Key> MemoryKey::open(std::string_view path) const {
  std::shared_ptr<Node> node = node_;
  for (const std::string_view name : detail::key_path_names(path)) {
    node = node->child(name);
    // Checked at each step, so a refusing key also blocks the paths through it. The starting key's
    // own flag is not consulted.
    if (!node || node->refuses_open) return nullptr;
  }
  return std::make_unique<MemoryKey>(std::move(node));
}

std::vector<std::string> MemoryKey::subkeys() const {
  std::vector<std::string> names;
  // Refusing keys are listed too, so a caller can receive a name whose `open` gives null.
  for (const auto& c : node_->children) names.push_back(c->name);
  return names;
}

std::expected<std::uint64_t, ReadFailure> MemoryKey::read_u64(std::string_view name) const {
  for (const auto& [n, v] : node_->values) {
    if (same_key_name(n, name)) {
      if (v) return *v;
      // A value that is present but unreadable must stay distinct from a missing one:
      // `consent_entry_in_use` treats the two differently for the stop time.
      return std::unexpected(ReadFailure::other);
    }
  }
  return std::unexpected(ReadFailure::missing);
}

}  // namespace tolvi::capture::consent
