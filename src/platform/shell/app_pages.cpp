// The pages' life: made again in a new web process, by the program's own choice or because they
// were lost, and the waits for a page to listen.
#include <asio/experimental/awaitable_operators.hpp>

#include "platform/log/log.hpp"
#include "platform/runtime/notifier.hpp"
#include "platform/shell/app.hpp"

namespace tolvi::shell {
namespace {

using namespace asio::experimental::awaitable_operators;

const log::Target log_pages{"tolvi_lib"};

long whole_seconds(rt::Duration d) { return static_cast<long>(std::chrono::ceil<std::chrono::seconds>(d).count()); }

// A wait that ends without an answer gives the page up on the main thread, unless the page
// listened while this was on its way there.
asio::awaitable<void> give_up_unless_answered(App& app, WaitId waiting, std::shared_ptr<rt::Notifier> answered,
                                              std::string label, std::function<void()> gave_up) {
  auto first = co_await (app.runtime().sleep(page_listen_limit) || answered->wait());
  if (first.index() == 1) co_return;
  app.post_to_main([&app, waiting, label = std::move(label), gave_up = std::move(gave_up)] {
    if (!app.events().cancel_wait(waiting)) return;
    if (gave_up) gave_up();
    app.lose_pages(fmt::format("the page of window {} did not listen within {}s", label, page_listen_limit.count()));
  });
}

asio::awaitable<void> make_pages_again_after(App& app, rt::Duration wait, std::function<void()> make) {
  co_await app.runtime().sleep(wait);
  app.post_to_main(std::move(make));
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

void App::lose_pages(std::string_view why) {
  if (lost_pages_wait_) return;
  // No answer or event reaches the old pages any more, and nothing waits on what they would say.
  for (const auto& definition : context_.windows)
    if (backend_->has_window(definition.label)) bridge_.forget_page(definition.label);
  if (pages_lost_hook_) pages_lost_hook_(*this);

  auto make = [this, why = std::string(why)] {
    lost_pages_wait_ = false;
    if (auto made = make_pages_again(); !made)
      log_pages.error("the pages could not be made again ({}): {}", why, made.error().message);
    else
      log_pages.info("the pages were made again ({})", why);
  };
  const auto wait = page_losses_.note(runtime_->clock().now());
  if (wait == rt::Duration::zero()) {
    make();
    return;
  }
  log_pages.warn("the pages were lost {} times within a minute; they are made again in {}s", page_losses_.recent(),
                 whole_seconds(wait));
  lost_pages_wait_ = true;
  runtime_->spawn(make_pages_again_after(*this, wait, std::move(make)));
}

void App::when_page_listens(std::string label, std::string event, PageWait wait, std::function<void()> ready,
                            std::function<void()> gave_up) {
  auto answered = std::make_shared<rt::Notifier>();
  auto on_ready = [answered, ready = std::move(ready)] {
    answered->notify_one();
    ready();
  };
  auto waiting = wait == PageWait::always
                     ? events_.when_page_listens(label, std::move(event), std::move(on_ready))
                     : events_.when_page_listens_again(label, std::move(event), std::move(on_ready));
  if (!waiting) return;
  runtime_->spawn(give_up_unless_answered(*this, *waiting, std::move(answered), std::move(label), std::move(gave_up)));
}

}  // namespace tolvi::shell
