#pragma once
// Whether a capture device is in use, read from the privacy consent store of the Windows registry,
// where Windows records, per application, when it last started and stopped using the camera or
// microphone. Written over an abstract key tree so the rules are tested here; only a Windows build
// supplies the registry itself. Keys or values that cannot be opened or read count as not in use.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvi::capture::consent {

// Counts of 100 ns since 1601-01-01 UTC (a Windows FILETIME).
using FileTime = std::uint64_t;

enum class ReadFailure {
  missing,  // no value of that name
  other,    // any other failure (wrong type, no access)
};

// A key opened for reading; it is closed when destroyed.
class Key {
 public:
  virtual ~Key() = default;
  // A key below this one by its path (names joined by backslashes); null when it cannot be opened.
  virtual std::unique_ptr<Key> open(std::string_view path) const = 0;
  // The names of the keys directly below, in the tree's own order; empty when they cannot be listed.
  virtual std::vector<std::string> subkeys() const = 0;
  virtual std::expected<std::uint64_t, ReadFailure> read_u64(std::string_view name) const = 0;
};

// The two trees searched, in this order; a null root is passed over.
struct Roots {
  const Key* current_user = nullptr;
  const Key* local_machine = nullptr;
};

// Uses that started before the later of the last boot and one day ago, less 60 seconds, are stale
// records: a session that ended without Windows writing its stop time.
FileTime in_use_threshold(std::chrono::system_clock::time_point now, std::uint64_t milliseconds_since_boot);

// True when the entry records a use that started at or after `threshold` and has not stopped (its
// stop time missing or 0).
bool consent_entry_in_use(const Key& entry, FileTime threshold);

// `kind` names the device's key under the consent store: "microphone" or "webcam". Store
// applications' entries are directly below it, desktop programs' below its "NonPackaged" key.
bool is_device_in_use(const Roots& roots, std::string_view kind, std::chrono::system_clock::time_point now,
                      std::uint64_t milliseconds_since_boot);

}  // namespace tolvi::capture::consent
