#pragma once
// Start-breathing links: tolviapp-io://start-breathing?pattern=…&notification=… queue the pattern
// for the breathing-prompt page and fire the breathing prompt at once, past the pause, the active
// hours, onboarding and an open prompt.
//
// The query is read as form data (percent escapes, "+" as a space); the first "pattern" and the
// first "notification" count. An unreadable pattern leaves the queue as it is, an unreadable
// notification means no preamble; the prompt fires in both cases. Numbers a link carries are held
// to sane bounds: rounds 0 to 1,000, countdown and preamble 0 to 3,600 s. Log target:
// `tolvi_lib::deep_linking`.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "deep_linking/queued_pattern.hpp"
#include "platform/shell/events.hpp"
#include "platform/sync/mutex.hpp"
#include "scheduler/scheduler.hpp"
#include "settings/pattern.hpp"
#include "settings/scheduler_config.hpp"

namespace tolvi::deep_linking {

inline constexpr std::string_view new_url_event = "deep-link://new-url";
inline constexpr std::string_view start_breathing_host = "start-breathing";

// How a link waits for the prompt's page to listen (start-up gives `shell::App::when_page_listens`,
// always): `ready` once it listens, or `gave_up` when it has not within the program's limit.
using PageWaiter = std::function<void(std::string label, std::string event, std::function<void()> ready,
                                      std::function<void()> gave_up)>;

// Once, at start-up: listens to "deep-link://new-url" on `events` for the life of the program. A
// link's pattern goes into `queue`; once the prompt's page listens (`wait`) its prompt is claimed
// and fired through `scheduler`. A page that does not listen in time gives the link's prompt up,
// with the Warn line "deep link: the page of window breathing_prompt did not listen within {}s,
// prompt given up".
void register_deep_link_handler(shell::EventBus& events, std::shared_ptr<Mutex<QueuedPattern>> queue,
                                std::shared_ptr<scheduler::Scheduler> scheduler, PageWaiter wait);

// One delivered list of links (a JSON array of URL texts; anything else is dropped silently). The
// first link whose host is exactly "start-breathing" is acted on; the others are not looked at.
void handle_deep_link_urls(const PageWaiter& wait, Mutex<QueuedPattern>& queue,
                           const std::shared_ptr<scheduler::Scheduler>& scheduler, const shell::Event& event);

settings::BreathingPatternConfig clamp_link_pattern(settings::BreathingPatternConfig pattern);
settings::Notification clamp_link_notification(settings::Notification notification);

}  // namespace tolvi::deep_linking
