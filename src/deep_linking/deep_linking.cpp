/*
 * Turns a delivered list of link texts into a queued breathing pattern and a fired breathing
 * prompt. The event's payload is parsed into URLs, the first one with the start-breathing host is
 * picked, and its two form values are decoded from JSON and clamped. They then part ways: the
 * pattern goes into the mutex-guarded queue, where the page takes it, while the notification
 * travels inside a callback to the scheduler. Input that cannot be used is dropped, with a log
 * line once the list itself has been read.
 */
#include "deep_linking/deep_linking.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/describe/describe.hpp"
#include "platform/json/json.hpp"
#include "platform/log/log.hpp"
#include "platform/sync/mutex.hpp"
#include "platform/url/url.hpp"
#include "scheduler/prompt.hpp"
#include "scheduler/scheduler.hpp"
#include "settings/json.hpp"
#include "windows/app_window.hpp"

namespace tolvi::deep_linking {
namespace {

const log::Target log_links{"tolvi_lib::deep_linking"};

constexpr std::uint32_t max_rounds = 1'000;
constexpr double max_countdown_seconds = 3'600.0;
constexpr std::uint64_t max_preamble_seconds = 3'600;

// All or nothing: one item that is not a string or does not parse discards the whole list, good
// links beside it included. An empty array is still a list, so it gets as far as the caller's "no
// recognised host" warning.
std::optional<std::vector<url::Url>> read_urls(const shell::Json& payload) {
  if (!payload.is_array()) return std::nullopt;
  std::vector<url::Url> urls;
  for (const auto& item : payload) {
    if (!item.is_string()) return std::nullopt;
    auto parsed = url::Url::parse(item.get<std::string>());
    if (!parsed) return std::nullopt;
    urls.push_back(std::move(*parsed));
  }
  return urls;
}

std::optional<std::string> first_value(const url::FormPairs& pairs, std::string_view key) {
  for (const auto& [name, value] : pairs)
    if (name == key) return value;
  return std::nullopt;
}

// A missing and an unreadable argument both give nullopt, but only the unreadable one is logged.
std::optional<settings::Notification> read_notification(const url::FormPairs& pairs) {
  auto text = first_value(pairs, "notification");
  if (!text) return std::nullopt;
  auto notification = json::from_str<settings::Notification>(*text);
  if (!notification) {
    log_links.warn("deep link: failed to parse notification arg, ignoring: {}", notification.error().message);
    return std::nullopt;
  }
  return clamp_link_notification(*notification);
}

void queue_pattern(Mutex<QueuedPattern>& queue, const url::FormPairs& pairs) {
  auto text = first_value(pairs, "pattern");
  // Both early returns come before the lock is taken, so a pattern left by an earlier link stays
  // queued.
  if (!text) return;
  auto pattern = json::from_str<settings::BreathingPatternConfig>(*text);
  if (!pattern) {
    log_links.error("deep link: failed to parse pattern arg, using current settings pattern: {}",
                    pattern.error().message);
    return;
  }
  const auto clamped = clamp_link_pattern(*pattern);
  // The level is asked first so that the debug text is built only when it will be written.
  if (log_links.enabled(log::Level::info))
    log_links.info("deep link: queued breathing pattern {}", clamped.fmt_debug());
  queue.lock()->pattern = clamped;
}

}  // namespace

settings::BreathingPatternConfig clamp_link_pattern(settings::BreathingPatternConfig pattern) {
  // Only the static alternative has limits; a pattern of another kind passes through unchanged.
  if (auto* fixed = std::get_if<settings::BreathingPatternConfigStatic>(&pattern)) {
    // Rounds are unsigned, so only the upper end needs a check: 5,000 becomes 1,000 and 0 stays 0.
    // For the countdown below, 7,200 becomes 3,600 and -5 becomes 0.
    fixed->rounds = std::min(fixed->rounds, max_rounds);
    // Written so that -0.0 also becomes 0.0.
    fixed->countdown_seconds =
        fixed->countdown_seconds > 0.0 ? std::min(fixed->countdown_seconds, max_countdown_seconds) : 0.0;
  }
  return pattern;
}

settings::Notification clamp_link_notification(settings::Notification notification) {
  notification.duration = std::min(notification.duration, max_preamble_seconds);
  return notification;
}

void register_deep_link_handler(shell::EventBus& events, std::shared_ptr<Mutex<QueuedPattern>> queue,
                                std::shared_ptr<scheduler::Scheduler> scheduler, PageWaiter wait) {
  // The listener owns its captures, so the queue and the scheduler live at least as long as it
  // does.
  events.listen(std::string(new_url_event),
                [wait = std::move(wait), queue = std::move(queue), scheduler = std::move(scheduler)](
                    const shell::Event& event) { handle_deep_link_urls(wait, *queue, scheduler, event); });
}

void handle_deep_link_urls(const PageWaiter& wait, Mutex<QueuedPattern>& queue,
                           const std::shared_ptr<scheduler::Scheduler>& scheduler, const shell::Event& event) {
  const auto urls = read_urls(event.payload);
  if (!urls) return;
  if (log_links.enabled(log::Level::info)) {
    std::vector<std::string> described;
    for (const auto& u : *urls) described.push_back(u.description());
    log_links.info("deep link received urls={}", describe::list(described));
  }

  const auto link = std::ranges::find_if(*urls, [](const url::Url& u) { return u.host() == start_breathing_host; });
  if (link == urls->end()) {
    log_links.warn("deep link: no recognised host in urls, ignoring");
    return;
  }
  const auto pairs = link->query_pairs();
  const auto notification = read_notification(pairs);
  // Queued before the wait begins, so the pattern is already there when the prompt fires. If the
  // page gives up, the callback below only logs, and the pattern stays for the next taker.
  queue_pattern(queue, pairs);

  log_links.info("deep link: firing breathing prompt");
  // A link handed over at start-up can arrive before the prompt page listens; the prompt then fires
  // once it does, so the page is there to play it. It fires over any open prompt, and is marked
  // open itself, so no scheduled prompt or micro breath opens over it.
  wait(
      std::string(label(AppWindow::BreathingPrompt)), scheduler::triggered_event,
      [scheduler, notification] {
        (void)scheduler->try_claim_prompt(scheduler::Asker::link, AppWindow::BreathingPrompt);
        scheduler->fire(AppWindow::BreathingPrompt, notification);
      },
      [] {
        log_links.warn("deep link: the page of window {} did not listen within {}s, prompt given up",
                       label(AppWindow::BreathingPrompt), shell::page_listen_limit.count());
      });
}

}  // namespace tolvi::deep_linking
