/*
 * Turns a page's JSON text into a command call and carries replies, events and channel messages
 * back to the page. A call passes from `on_message` to the command router, and its answer returns
 * through a responder that posts it to the main thread. There the page's generation must still
 * equal the one noted at the call; `forget_page` raises it, which drops answers to earlier calls.
 */
#include "platform/shell/bridge.hpp"

#include <fmt/format.h>

#include "platform/json/json.hpp"
#include "platform/log/log.hpp"
#include "platform/shell/app.hpp"

namespace tolvi::shell {
namespace {

const log::Target log_bridge{"tolvi_lib"};

}  // namespace

std::string page_prelude(std::string_view label, std::string_view platform) {
  Json init = {{"label", label}, {"platform", platform}};
  // The text is script source: JSON with every non-ASCII character escaped is a valid literal of it.
  return "window.__TOLVI_INIT__ = " + init.dump(-1, ' ', true) + ";";
}

void Bridge::on_message(std::string_view label, std::string_view text) {
  // Parsing with exceptions off yields a discarded value for broken text, which the check below
  // turns away with the other malformed messages.
  Json message = Json::parse(text, nullptr, false);
  // `kind` is compared as a value: json::value("kind", "") throws on a kind that is not a text.
  if (message.is_discarded() || !message.is_object() || !message.contains("kind") || message["kind"] != "invoke" ||
      !message.contains("id") || !message["id"].is_number_unsigned() || !message.contains("cmd") ||
      !message["cmd"].is_string()) {
    log_bridge.warn("ignoring a malformed message from {}", label);
    return;
  }
  auto id = message["id"].get<std::uint64_t>();
  std::string page(label);
  // Noted before the command runs, since the page may be made again before the answer comes.
  const std::uint64_t asked_by = generation(label);
  Invocation call;
  call.command = message["cmd"].get<std::string>();
  call.args = message.contains("args") ? message["args"] : Json::object();
  call.window_label = page;
  app_.note_page_call(page, call.command);
  auto responder = std::make_shared<Responder>([this, page, id, asked_by](bool ok, std::string answer) {
    // `answer` is already JSON and goes in unquoted: id 7, ok true and answer 3 give
    // {"kind":"reply","id":7,"ok":true,"value":3}.
    auto reply = fmt::format(R"({{"kind":"reply","id":{},"ok":{},"{}":{}}})", id, ok, ok ? "value" : "error", answer);
    app_.post_to_main([this, page, asked_by, reply = std::move(reply)] {
      if (generation(page) == asked_by && app_.backend().has_window(page)) app_.backend().deliver(page, reply);
    });
  });
  app_.commands().invoke(app_, call, std::move(responder));
}

void Bridge::send(std::string label, std::string message) {
  app_.post_to_main([this, label = std::move(label), message = std::move(message)] {
    if (app_.backend().has_window(label)) app_.backend().deliver(label, message);
  });
}

void Bridge::send_event(std::string label, std::uint32_t handler, const Event& event) {
  auto message = json::dump(Json{{"kind", "event"},
                                 {"handler", handler},
                                 {"event", {{"event", event.name}, {"id", event.id}, {"payload", event.payload}}}});
  // The listener is looked up when the posted work runs, so one that stopped being current while
  // the event was queued gets nothing.
  app_.post_to_main([this, label = std::move(label), listener = event.id, message = std::move(message)] {
    if (app_.events().is_current(label, listener) && app_.backend().has_window(label))
      app_.backend().deliver(label, message);
  });
}

void Bridge::send_channel(std::string label, std::uint32_t handler, const Json& message) {
  send(std::move(label), json::dump(Json{{"kind", "event"}, {"handler", handler}, {"event", message}}));
}

// The first call stores 1, since an absent entry already counts as 0: a call noted at 0 then no
// longer matches.
void Bridge::forget_page(std::string_view label) {
  auto found = generations_.find(label);
  if (found == generations_.end())
    generations_.emplace(std::string(label), 1);
  else
    ++found->second;
  app_.events().forget_page(label);
}

std::uint64_t Bridge::generation(std::string_view label) const {
  auto found = generations_.find(label);
  return found == generations_.end() ? 0 : found->second;
}

}  // namespace tolvi::shell
