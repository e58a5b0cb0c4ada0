/*
 * Decides whether a device is in use from the start and stop times recorded under the consent
 * store's keys. `is_device_in_use` computes one threshold, then searches the current user's tree
 * and the machine's, stopping at the first entry that started recently enough and has not stopped.
 * Times are 100-nanosecond ticks since 1601, and arithmetic that would wrap is clamped to zero or
 * to the largest value.
 */
#include "platform/capture/consent_store.hpp"

#include <algorithm>
#include <limits>

#include "platform/capture/detail/key_names.hpp"

namespace tolvi::capture::consent {
namespace {

constexpr FileTime largest = std::numeric_limits<FileTime>::max();
constexpr std::uint64_t seconds_from_1601_to_1970 = 11'644'473'600;
constexpr FileTime ticks_per_second = 10'000'000;
constexpr FileTime ticks_per_millisecond = 10'000;
constexpr FileTime one_day = 864'000'000'000;
constexpr FileTime grace = 600'000'000;  // 60 s

constexpr std::string_view store_path =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\";

FileTime minus_or_zero(FileTime a, FileTime b) { return a > b ? a - b : 0; }

FileTime file_time(std::chrono::system_clock::time_point now) {
  // A negative count would turn into a huge number in the unsigned cast below.
  if (now < std::chrono::system_clock::time_point{}) return 0;
  const auto seconds =
      static_cast<std::uint64_t>(std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count());
  FileTime since_1601 = 0, ticks = 0;
  if (__builtin_add_overflow(seconds, seconds_from_1601_to_1970, &since_1601) ||
      __builtin_mul_overflow(since_1601, ticks_per_second, &ticks))
    return largest;
  return ticks;
}

bool any_subkey_in_use(const Key& parent, FileTime threshold, bool search_non_packaged) {
  for (const std::string& name : parent.subkeys()) {
    const std::unique_ptr<Key> entry = parent.open(name);
    if (!entry) continue;
    if (consent_entry_in_use(*entry, threshold)) return true;
    // Entries below "NonPackaged" sit one level deeper. Passing false ends the descent there, so
    // the recursion goes no further than that level.
    if (search_non_packaged && detail::same_key_name(name, "NonPackaged") &&
        any_subkey_in_use(*entry, threshold, false))
      return true;
  }
  return false;
}

}  // namespace

FileTime in_use_threshold(std::chrono::system_clock::time_point now, std::uint64_t milliseconds_since_boot) {
  const FileTime current = file_time(now);
  FileTime uptime = 0;
  if (__builtin_mul_overflow(milliseconds_since_boot, ticks_per_millisecond, &uptime)) uptime = largest;
  const FileTime boot = minus_or_zero(current, uptime);
  const FileTime day_ago = minus_or_zero(current, one_day);
  // The later bound wins, less 60 s. Two hours after boot the threshold is now minus 2 h 1 min;
  // after three days of uptime it is now minus 24 h 1 min. An older start is ignored even if no
  // stop was recorded.
  return minus_or_zero(std::max(boot, day_ago), grace);
}

bool consent_entry_in_use(const Key& entry, FileTime threshold) {
  const auto start = entry.read_u64("LastUsedTimeStart");
  if (!start || *start == 0 || *start < threshold) return false;
  const auto stop = entry.read_u64("LastUsedTimeStop");
  // A missing stop time means still in use, but one that exists and cannot be read counts as not
  // in use.
  if (!stop) return stop.error() == ReadFailure::missing;
  return *stop == 0;
}

bool is_device_in_use(const Roots& roots, std::string_view kind, std::chrono::system_clock::time_point now,
                      std::uint64_t milliseconds_since_boot) {
  const FileTime threshold = in_use_threshold(now, milliseconds_since_boot);
  const std::string path = std::string(store_path) + std::string(kind);
  for (const Key* root : {roots.current_user, roots.local_machine}) {
    // Either root may be null and is then skipped.
    if (!root) continue;
    const std::unique_ptr<Key> device = root->open(path);
    if (device && any_subkey_in_use(*device, threshold, true)) return true;
  }
  return false;
}

}  // namespace tolvi::capture::consent
