// The pages' life: made again in a new web process, by the program's own choice or because they
// were lost; the waits for a page to listen or to call; and the watch over the pages of shown
// windows, which must go on answering.
#include <algorithm>
#include <memory>

#include <asio/experimental/awaitable_operators.hpp>

#include "platform/log/log.hpp"
#include "platform/runtime/notifier.hpp"
#include "platform/shell/app.hpp"

namespace tolvi::shell {

struct App::ListenWait {
  WaitId waiting;
  std::string label;
  std::function<void()> gave_up;
  std::shared_ptr<rt::Notifier> heard;  // notified on the main thread as the page listens
  rt::SteadyTime began;
  bool listened = false;
  bool given_up = false;
  bool waited_again = false;  // on pages made once more for it
};

namespace {

using namespace asio::experimental::awaitable_operators;

const log::Target log_pages{"tolvi_lib"};

long whole_seconds(rt::Duration d) { return static_cast<long>(std::chrono::ceil<std::chrono::seconds>(d).count()); }

asio::awaitable<void> on_main_after(App& app, rt::Duration wait, std::function<void()> work) {
  co_await app.runtime().sleep(wait);
  app.post_to_main(std::move(work));
}

// As `on_main_after`, unless `ended` is notified first.
asio::awaitable<void> on_main_after_unless(App& app, rt::Duration wait, std::shared_ptr<rt::Notifier> ended,
                                           std::function<void()> work) {
  auto first = co_await (app.runtime().sleep(wait) || ended->wait());
  if (first.index() == 1) co_return;
  app.post_to_main(std::move(work));
}

}  // namespace

Result<> App::renew_pages() {
  if (lost_pages_wait_) return fail("the lost pages are made again after a wait");
  return make_pages_again();
}

Result<> App::make_pages_again() {
  auto renewed = backend_->renew_pages();
  if (!renewed) return std::unexpected(renewed.error());
  ++pages_made_again_;
  pages_made_at_ = runtime_->clock().now();
  forget_page_watches([&](std::string_view label) { return std::ranges::find(*renewed, label) != renewed->end(); });
  for (const auto& label : *renewed) {
    bridge_.forget_page(label);
    // A window still shown shows its new page as soon as it has loaded.
    if (backend_->is_visible(label).value_or(false))
      shown_since_page_load_.emplace(label);
    else
      shown_since_page_load_.erase(label);
  }
  return {};
}

bool App::shown_since_page_load(std::string_view label) const { return shown_since_page_load_.contains(label); }

void App::web_process_ended(std::string_view how) {
  log_pages.error("the web process of the pages ended ({})", how);
  lose_pages("their web process ended");
}

void App::network_process_ended() {
  log_pages.error("the network process of the pages ended");
  lose_pages("their network process ended");
}

void App::forget_page_watches(const std::function<bool(std::string_view label)>& gone) {
  busy_until_.reset();
  std::erase_if(pings_, [&](const auto& ping) { return gone(ping.first); });
  std::erase_if(call_waits_, [&](const CallWait& wait) {
    if (!gone(wait.label)) return false;
    wait.ended->notify_one();
    return true;
  });
}

void App::lose_pages(std::string_view why) {
  if (lost_pages_wait_) return;
  // No answer or event reaches the old pages any more, and nothing waits on what they would say.
  for (const auto& definition : context_.windows)
    if (backend_->has_window(definition.label)) bridge_.forget_page(definition.label);
  forget_page_watches([](std::string_view) { return true; });
  if (pages_lost_hook_) pages_lost_hook_(*this);

  auto make = [this, why = std::string(why)] {
    lost_pages_wait_ = false;
    if (auto made = make_pages_again(); !made)
      log_pages.error("the pages could not be made again ({}): {}", why, made.error().message);
    else
      log_pages.info("the pages were made again ({})", why);
    // Waits that ran out while the pages were held back start over with the new pages.
    for (auto& wait : std::exchange(held_listen_waits_, {})) limit_listen_wait(std::move(wait), page_listen_limit);
  };
  const auto wait = page_losses_.note(runtime_->clock().now());
  if (wait == rt::Duration::zero()) {
    make();
    return;
  }
  log_pages.warn("the pages were lost {} times within a minute; they are made again in {}s", page_losses_.recent(),
                 whole_seconds(wait));
  // Ended now, not once the wait is over: a process that hangs would hold its memory, or a core.
  backend_->end_pages_process();
  lost_pages_wait_ = true;
  runtime_->spawn(on_main_after(*this, wait, std::move(make)));
}

void App::when_page_listens(std::string label, std::string event, PageWait wait, std::function<void()> ready,
                            std::function<void()> gave_up) {
  // A page whose process is gone would never listen: made again first, so this waits for the new one.
  (void)pages_served(label);
  auto listen = std::make_shared<ListenWait>();
  listen->label = label;
  listen->began = runtime_->clock().now();
  listen->gave_up = std::move(gave_up);
  listen->heard = std::make_shared<rt::Notifier>();
  auto on_ready = [listen, ready = std::move(ready)] {
    listen->listened = true;
    listen->heard->notify_one();
    ready();
  };
  auto waiting = wait == PageWait::always
                     ? events_.when_page_listens(std::move(label), std::move(event), std::move(on_ready))
                     : events_.when_page_listens_again(std::move(label), std::move(event), std::move(on_ready));
  if (!waiting) return;
  listen->waiting = *waiting;
  listen_waits_.push_back(listen);
  watch_pages();
  limit_listen_wait(std::move(listen), page_listen_limit);
}

void App::limit_listen_wait(std::shared_ptr<ListenWait> wait, rt::Duration limit) {
  if (wait->listened) return;
  auto heard = wait->heard;
  runtime_->spawn(on_main_after_unless(*this, limit, std::move(heard),
                                       [this, wait = std::move(wait)] { listen_wait_expired(wait); }));
}

void App::listen_wait_expired(std::shared_ptr<ListenWait> wait) {
  if (wait->listened) return;
  // Pages the program holds back cannot listen; the page gets its limit once they are back.
  if (lost_pages_wait_) {
    held_listen_waits_.push_back(std::move(wait));
    return;
  }
  const auto due = pages_made_at_ + page_listen_limit;
  if (const auto now = runtime_->clock().now(); now < due) {
    limit_listen_wait(std::move(wait), due - now);
    return;
  }
  const auto why =
      fmt::format("the page of window {} did not listen within {}s", wait->label, page_listen_limit.count());
  // A wait that outlived the pages it began on did nothing to fail the new ones (a page whose code
  // never came, say): they are made once more, and it waits for those.
  if (!wait->waited_again && wait->began < pages_made_at_) {
    wait->waited_again = true;
    log_pages.warn("{}; it is waited for once more, on new pages", why);
    lose_pages(why);
    if (lost_pages_wait_)
      held_listen_waits_.push_back(std::move(wait));
    else
      limit_listen_wait(std::move(wait), page_listen_limit);
    return;
  }
  wait->given_up = true;
  if (!events_.cancel_wait(wait->waiting)) return;
  if (wait->gave_up) wait->gave_up();
  lose_pages(why);
}

void App::when_page_calls(std::string label, std::string command, rt::Duration limit, std::function<void()> stalled) {
  note_page_call(label, command);
  auto ended = std::make_shared<rt::Notifier>();
  const auto id = next_call_wait_++;
  call_waits_.push_back(CallWait{id, std::move(label), std::move(command), std::move(stalled), ended});
  runtime_->spawn(on_main_after_unless(*this, limit, std::move(ended), [this, id] {
    auto found = std::ranges::find(call_waits_, id, &CallWait::id);
    if (found == call_waits_.end()) return;
    auto run = std::move(found->stalled);
    call_waits_.erase(found);
    if (run) run();
  }));
}

void App::note_page_call(std::string_view label, std::string_view command) {
  std::erase_if(call_waits_, [&](const CallWait& wait) {
    if (wait.label != label || wait.command != command) return false;
    wait.ended->notify_one();
    return true;
  });
}

bool App::pages_served(std::string_view label) {
  if (lost_pages_wait_ || backend_->pages_have_process()) return true;
  log_pages.warn("no web process serves the page of window {}", label);
  lose_pages("no web process served them");
  return false;
}

void App::expect_busy_pages(std::string_view label) {
  log_pages.debug("the page of window {} expects to be busy for up to {}s", label, page_busy_limit.count());
  busy_until_ = runtime_->clock().now() + page_busy_limit;
}

void App::watch_pages() {
  if (std::exchange(watching_pages_, true)) return;
  runtime_->spawn(on_main_after(*this, page_ping_interval, [this] { check_pages(); }));
}

// Every `page_ping_interval` while a window is shown or a page is waited for: the pages must have a
// web process (one gone without a word would leave a wait to run out for nothing), each shown page
// has one ping on its way at a time, and one that has waited `page_answer_limit` for its answer
// loses the pages.
void App::check_pages() {
  std::vector<std::string> shown;
  for (const auto& definition : context_.windows)
    if (backend_->has_window(definition.label) && backend_->is_visible(definition.label).value_or(false))
      shown.push_back(definition.label);
  // A window shown again later starts without the pings it left.
  std::erase_if(pings_, [&](const auto& ping) { return std::ranges::find(shown, ping.first) == shown.end(); });
  std::erase_if(listen_waits_, [](const std::weak_ptr<ListenWait>& weak) {
    auto wait = weak.lock();
    return !wait || wait->listened || wait->given_up;
  });
  if (shown.empty() && listen_waits_.empty()) {
    watching_pages_ = false;
    return;
  }
  runtime_->spawn(on_main_after(*this, page_ping_interval, [this] { check_pages(); }));
  if (lost_pages_wait_) return;
  if (!pages_served(shown.empty() ? listen_waits_.front().lock()->label : shown.front())) return;
  const auto now = runtime_->clock().now();
  for (const auto& label : shown) {
    auto& ping = pings_[label];
    const bool busy = busy_until_ && now < *busy_until_;
    if (ping.sent && now - *ping.sent >= page_answer_limit && !busy) {
      log_pages.warn("the page of window {} did not answer within {}s", label, page_answer_limit.count());
      lose_pages(fmt::format("the page of window {} did not answer", label));
      return;
    }
    if (ping.sent) continue;
    ping.sent = now;
    ping.serial = next_ping_++;
    backend_->ping_page(label, [this, label, serial = ping.serial] {
      auto found = pings_.find(label);
      if (found != pings_.end() && found->second.serial == serial) found->second.sent.reset();
    });
  }
}

}  // namespace tolvi::shell
