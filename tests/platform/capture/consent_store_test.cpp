/*
 * Checks how the Windows consent store is read to tell whether a camera or microphone is in use.
 * Each case fills registry trees held in memory, passes them as Roots with a fixed clock and
 * uptime, and compares the verdict of is_device_in_use. An entry counts when it has a start time,
 * no stop time and a start that is not older than in_use_threshold, which has a test of its own.
 * Anything missing or unreadable has to end in "not in use" or be passed over.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "platform/capture/consent_memory.hpp"
#include "platform/capture/consent_store.hpp"

namespace tolvi::capture::consent {
namespace {

using namespace std::chrono;

// 2024-05-01 10:00:00 UTC, and the same instant as a FILETIME.
const system_clock::time_point now = sys_days(year(2024) / May / 1) + hours(10);
// A FILETIME counts steps of 100 nanoseconds, so a minute is 600,000,000 of them. The value must
// stay the same instant as now, because the cases derive start times from it and pass now as the
// clock.
constexpr FileTime now_ft = 133'590'312'000'000'000;
constexpr std::uint64_t three_days_ms = 3ull * 24 * 3600 * 1000;
constexpr FileTime minute = 600'000'000;

constexpr std::string_view store =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\";

struct ThresholdCase {
  const char* name;
  system_clock::time_point now;
  std::uint64_t uptime_ms;
  FileTime threshold;
};

// The threshold is max(boot, now less a day) less a minute. With three days of uptime the day
// decides: 133,590,312,000,000,000 less 864,000,000,000 less 600,000,000 gives
// 133,589,447,400,000,000. After ten minutes of uptime the boot decides, 6,000,000,000 before now,
// and the same minute comes off.
TEST(ConsentStore, ThresholdIsTheLaterOfBootAndADayAgoLessAMinute) {
  const ThresholdCase cases[] = {
      {"up three days: a day ago", now, three_days_ms, 133'589'447'400'000'000},
      {"booted ten minutes ago: the boot", now, 10 * 60 * 1000, 133'590'305'400'000'000},
      {"fractions of a second are dropped", now + milliseconds(999), three_days_ms, 133'589'447'400'000'000},
      {"a tick count that overflows means no boot time", now, std::numeric_limits<std::uint64_t>::max(),
       133'589'447'400'000'000},
      {"a clock before 1970 reads as 0", system_clock::time_point{} - seconds(1), three_days_ms, 0},
      // 9,223,372,036 s after 1970: within the FILETIME range.
      {"the latest clock reading", system_clock::time_point::max(), 0, 208'678'455'760'000'000},
  };
  for (const auto& c : cases) EXPECT_EQ(in_use_threshold(c.now, c.uptime_ms), c.threshold) << c.name;
}

// The two registry roots of one case. Roots gets pointers to them, so a Trees must outlive the
// call that reads it.
struct Trees {
  MemoryKey current_user, local_machine;
  // Returns the key by value, yet the cases rely on entries added through it appearing in
  // current_user, so the returned key has to share its contents with the tree.
  MemoryKey webcam() { return current_user.add(std::string(store) + "webcam"); }
};

// One registry state and its expected verdict. The last two fields have defaults, so a case names
// an uptime or a device kind just when it matters.
struct DeviceCase {
  const char* name;
  std::function<void(Trees&)> fill;
  bool in_use;
  std::uint64_t uptime_ms = three_days_ms;
  std::string_view kind = "webcam";
};

TEST(ConsentStore, FindsAUseThatHasNotStopped) {
  // Five minutes ago lies after the threshold both for three days and for ten minutes of uptime,
  // so in cases that use it the age of the entry never decides.
  const FileTime recent = now_ft - 5 * minute;
  const DeviceCase cases[] = {
      {"stop time missing", [&](Trees& t) { t.webcam().add("App").set("LastUsedTimeStart", recent); }, true},
      {"stop time 0",
       [&](Trees& t) { t.webcam().add("App").set("LastUsedTimeStart", recent).set("LastUsedTimeStop", 0); }, true},
      {"stopped",
       [&](Trees& t) { t.webcam().add("App").set("LastUsedTimeStart", recent).set("LastUsedTimeStop", recent + 1); },
       false},
      {"stop time unreadable",
       [&](Trees& t) { t.webcam().add("App").set("LastUsedTimeStart", recent).set_unreadable("LastUsedTimeStop"); },
       false},
      {"start time missing", [&](Trees& t) { t.webcam().add("App").set("LastUsedTimeStop", 0); }, false},
      {"start time 0", [&](Trees& t) { t.webcam().add("App").set("LastUsedTimeStart", 0); }, false},
      {"start time unreadable", [&](Trees& t) { t.webcam().add("App").set_unreadable("LastUsedTimeStart"); }, false},
      {"started more than a minute before the boot",
       [&](Trees& t) {
         // Ten minutes of uptime put the threshold 11 minutes back. A start 12 minutes ago is
         // older, so this is a use left open by an earlier run of the machine.
         t.webcam().add("App").set("LastUsedTimeStart", now_ft - 12 * minute).set("LastUsedTimeStop", 0);
       },
       false, 10 * 60 * 1000},
      {"started within the minute before the boot",
       [&](Trees& t) {
         // One step before the boot itself, but still inside the minute of tolerance that ends 11
         // minutes back.
         t.webcam().add("App").set("LastUsedTimeStart", now_ft - 10 * minute - 1).set("LastUsedTimeStop", 0);
       },
       true, 10 * 60 * 1000},
      {"started two days ago on a machine up three days",
       [&](Trees& t) {
         // This start lies after the boot, so the day limit alone rules it out: with three days of
         // uptime the threshold is one day and one minute back.
         t.webcam().add("App").set("LastUsedTimeStart", now_ft - 2 * 24 * 60 * minute).set("LastUsedTimeStop", 0);
       },
       false},
      {"a desktop program below NonPackaged, in other letter case",
       [&](Trees& t) { t.webcam().add("nONpACKAGED\\C:#Tools#call.exe").set("LastUsedTimeStart", recent); }, true},
      {"only NonPackaged is searched a level down",
       [&](Trees& t) { t.webcam().add("Packages\\C:#Tools#call.exe").set("LastUsedTimeStart", recent); }, false},
      {"no deeper than one level below NonPackaged",
       [&](Trees& t) { t.webcam().add("NonPackaged\\Group\\call.exe").set("LastUsedTimeStart", recent); }, false},
      {"an entry that cannot be opened is passed over",
       [&](Trees& t) {
         // The refusal must skip this entry and not end the search, since the running use in Open
         // still has to be found.
         t.webcam().add("Locked").set("LastUsedTimeStart", recent).refuse_open();
         t.webcam().add("Open").set("LastUsedTimeStart", recent);
       },
       true},
      {"the machine's tree when the user's has no store",
       [&](Trees& t) { t.local_machine.add(std::string(store) + "webcam\\App").set("LastUsedTimeStart", recent); },
       true},
      {"a stopped entry first, a running one later",
       [&](Trees& t) {
         // A finished use settles nothing about the device; the search has to go on to the next
         // entry.
         t.webcam().add("First").set("LastUsedTimeStart", recent).set("LastUsedTimeStop", recent + 1);
         t.webcam().add("Second").set("LastUsedTimeStart", recent);
       },
       true},
      {"the microphone's key is another key", [&](Trees& t) { t.webcam().add("App").set("LastUsedTimeStart", recent); },
       false, three_days_ms, "microphone"},
  };
  for (const auto& c : cases) {
    // Fresh trees for each case, so that no entry leaks into the next one.
    Trees trees;
    c.fill(trees);
    const Roots roots{&trees.current_user, &trees.local_machine};
    EXPECT_EQ(is_device_in_use(roots, c.kind, now, c.uptime_ms), c.in_use) << c.name;
  }
}

TEST(ConsentStore, MissingRootsAndStoresCountAsNotInUse) {
  // Default Roots hold no trees at all, and a tree without the store path is treated the same way.
  EXPECT_FALSE(is_device_in_use(Roots{}, "webcam", now, three_days_ms));
  MemoryKey empty;
  EXPECT_FALSE(is_device_in_use(Roots{&empty, &empty}, "webcam", now, three_days_ms));
  MemoryKey locked;
  // The entry below is a running use, so the refusal to open the webcam key is what makes the
  // answer false. The other root is null and must be tolerated next to a filled one.
  locked.add(std::string(store) + "webcam\\App").set("LastUsedTimeStart", now_ft);
  locked.add(std::string(store) + "webcam").refuse_open();
  EXPECT_FALSE(is_device_in_use(Roots{&locked, nullptr}, "webcam", now, three_days_ms));
}

}  // namespace
}  // namespace tolvi::capture::consent
