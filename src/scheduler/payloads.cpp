/*
 * Renders a notification action as short text by visiting the alternative it holds.
 */
#include "scheduler/payloads.hpp"

#include <fmt/format.h>

#include "platform/overloaded.hpp"

namespace tolvi::scheduler {

std::string NotificationAction::fmt_debug() const {
  // The literal branches spell out their return type because std::visit needs the same one from
  // each, and a bare literal would give const char*.
  return std::visit(Overloaded{
                        [](const StartNow&) -> std::string { return "StartNow"; },
                        [](const Skip&) -> std::string { return "Skip"; },
                        [](const Snooze& s) { return fmt::format("Snooze({})", s.seconds); },
                        [](const Finished&) -> std::string { return "Finished"; },
                    },
                    static_cast<const variant&>(*this));
}

}  // namespace tolvi::scheduler
