/*
 * Carries links from command-line arguments to the deep-link event. DeepLinkPlugin::initialize
 * reads the schemes, registers a shared DeepLinks, arranges the wait for a listener and feeds in
 * the start-up arguments; later launches enter through receive_deep_links. Until release_held has
 * run, receive queues links in held_; afterwards it emits them at once. mutex_ covers listened_
 * and held_ and is released before an event is emitted, so a listener can call receive again
 * without deadlock.
 */
#include "platform/os/deep_links.hpp"

#include <algorithm>

namespace tolvi::os {
namespace {

std::string lower_ascii(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

}  // namespace

shell::Result<std::vector<std::string>> deep_link_schemes(const shell::Json& settings) {
  const auto refused = [] { return shell::fail(R"(expected settings of the form {"desktop": {"schemes": [...]}})"); };
  if (!settings.is_object() || !settings.contains("desktop")) return refused();
  const auto& desktop = settings["desktop"];
  if (!desktop.is_object() || !desktop.contains("schemes") || !desktop["schemes"].is_array()) return refused();
  std::vector<std::string> schemes;
  for (const auto& scheme : desktop["schemes"]) {
    // One entry that is not a string refuses the whole list; an empty array is accepted and
    // matches no link.
    if (!scheme.is_string()) return refused();
    schemes.push_back(lower_ascii(scheme.get<std::string>()));
  }
  return schemes;
}

std::vector<std::string> links_in(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
  std::vector<std::string> links;
  for (const auto& arg : args) {
    // Whether a link of our scheme reads as a URL is the link handler's to say (and to log), so
    // the scheme alone decides here.
    const auto colon = arg.find(':');
    if (colon == std::string::npos) continue;
    // "TolviApp-IO:x" yields "tolviapp-io" and matches that scheme, while "--flag=a:b" yields
    // "--flag=a" and is passed over. The argument itself is kept in its original case.
    const std::string scheme = lower_ascii(arg.substr(0, colon));
    if (std::ranges::any_of(schemes, [&](const std::string& s) { return lower_ascii(s) == scheme; }))
      links.push_back(arg);
  }
  return links;
}

DeepLinks::DeepLinks(shell::App& app, std::vector<std::string> schemes) : app_(app), schemes_(std::move(schemes)) {}

bool DeepLinks::receive(const std::vector<std::string>& args) {
  auto links = links_in(args, schemes_);
  if (links.empty()) return false;
  {
    std::lock_guard lock(mutex_);
    if (!listened_) {
      // Each launch's links stay together as one element, which later becomes one event.
      held_.push_back(std::move(links));
      return true;
    }
  }
  deliver(links);
  return true;
}

void DeepLinks::hold_until_listened() {
  // The callbacks own a reference, so the object outlives the wait. shared_from_this needs an
  // owning shared_ptr, which initialize creates first.
  app_.events().when_listened(std::string(deep_link_event), [self = shared_from_this()] {
    // The program registers its listener in the middle of its setup step; the held links are
    // acted on once that step is over, as the main thread's next work.
    self->app_.post_to_main([self] { self->release_held(); });
  });
}

void DeepLinks::release_held() {
  std::vector<std::vector<std::string>> held;
  {
    std::lock_guard lock(mutex_);
    // The flag and the swap share one lock, so no links can be queued after the queue has been
    // emptied.
    listened_ = true;
    held.swap(held_);
  }
  for (const auto& links : held) deliver(links);
}

void DeepLinks::deliver(const std::vector<std::string>& links) {
  app_.events().emit(deep_link_event, shell::Json(links));
}

shell::Result<> DeepLinkPlugin::initialize(shell::App& app) {
  auto schemes = deep_link_schemes(settings_);
  if (!schemes) return std::unexpected(schemes.error());
  auto links = std::make_shared<DeepLinks>(app, std::move(*schemes));
  app.state().manage(links);
  links->hold_until_listened();
  links->receive(args_);
  return {};
}

bool receive_deep_links(shell::App& app, const std::vector<std::string>& args) {
  auto links = app.state().try_get<DeepLinks>();
  return links && links->receive(args);
}

}  // namespace tolvi::os
