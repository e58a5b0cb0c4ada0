#pragma once
// The breathing presets in the table `breath_cycle_presets`: three built-in presets (ids 1 to 3,
// which can be neither changed nor deleted) and the user's own. No cache: every operation reads or
// writes the database, holding the connection's mutex for its whole run.
//
// Thread safety: calls must not overlap; the program keeps the one instance behind an async mutex.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "data/breathing_patterns/records.hpp"
#include "data/database.hpp"
#include "data/repository_error.hpp"

namespace tolvi::data::breathing_patterns {

class BreathCyclePresetRepository {
 public:
  explicit BreathCyclePresetRepository(SharedConnection connection) : connection_(std::move(connection)) {}

  // NotFound(id) when no row has the id.
  RepositoryResult<BreathCyclePreset> find_by_id(std::int32_t id) const;
  // In row order (ascending id).
  RepositoryResult<std::vector<BreathCyclePreset>> find_all() const;
  // Stored as a user preset; the result carries the new id and is not read back.
  RepositoryResult<BreathCyclePreset> create(BreathCyclePresetCreatePayload payload);
  // Writes label, description and pattern. The stored row decides what may change, not the record's
  // `is_builtin`: NotFound(id) without a row, Readonly(id) for a built-in preset.
  RepositoryResult<> update(const BreathCyclePreset& preset);
  // NotFound(id) without a row, Readonly(id) for a built-in preset. The playlist sections that use
  // the preset go with it (the foreign key cascades).
  RepositoryResult<> remove(std::int32_t id);

 private:
  SharedConnection connection_;
};

// The built-in presets, in id order.
std::span<const BreathCyclePreset> builtin_presets();

// Creates the table when missing and inserts each built-in preset whose id is free, in one
// transaction. The error is the text start-up stops with: "Could not instantiate table:
// breath_cycle_presets: …" or "Could not initialize built-in breath cycle presets: …".
std::expected<BreathCyclePresetRepository, std::string> init_breath_cycle_presets(SharedConnection connection);

}  // namespace tolvi::data::breathing_patterns
