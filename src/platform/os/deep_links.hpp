#pragma once
// The URL-scheme service: links of the program's own schemes reach the program as the event
// "deep-link://new-url", whose payload is a JSON array of the links' texts as they were given.
//
// Links come from the program's start-up arguments and from a later launch's arguments, which the
// single-instance guard hands over. Until the program has a native listener of the event they are
// held, and then delivered in the order they came, one event for each launch. Arguments that are
// not URLs of those schemes are passed over.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/app.hpp"

namespace tolvi::os {

inline constexpr std::string_view deep_link_event = "deep-link://new-url";

// The schemes of a "deep-link" settings object, {"desktop": {"schemes": ["tolviapp-io"]}}; any
// other shape is refused.
shell::Result<std::vector<std::string>> deep_link_schemes(const shell::Json& settings);

// The arguments that are URLs of one of `schemes` (letter case aside), in order.
std::vector<std::string> links_in(const std::vector<std::string>& args, const std::vector<std::string>& schemes);

// In the state registry once the plug-in has started.
class DeepLinks : public std::enable_shared_from_this<DeepLinks> {
 public:
  DeepLinks(shell::App& app, std::vector<std::string> schemes);

  // Main thread: delivers the links among `args` now, or holds them until the program listens.
  // True when `args` held a link.
  bool receive(const std::vector<std::string>& args);

 private:
  friend class DeepLinkPlugin;
  void hold_until_listened();
  void release_held();
  void deliver(const std::vector<std::string>& links);

  shell::App& app_;
  std::vector<std::string> schemes_;
  std::mutex mutex_;
  bool listened_ = false;
  std::vector<std::vector<std::string>> held_;
};

class DeepLinkPlugin final : public shell::Plugin {
 public:
  // `settings`: the context's "deep-link" object; `args`: the process's arguments after the
  // program's name.
  DeepLinkPlugin(shell::Json settings, std::vector<std::string> args)
      : settings_(std::move(settings)), args_(std::move(args)) {}

  std::string_view name() const override { return "deep-link"; }
  shell::Result<> initialize(shell::App& app) override;

 private:
  shell::Json settings_;
  std::vector<std::string> args_;
};

// A later launch's arguments, as the single-instance guard's callback gets them (main thread):
// their links are delivered like start-up ones. Nothing happens before the plug-in has started.
// True when `args` held a link (false before the plug-in has started).
bool receive_deep_links(shell::App& app, const std::vector<std::string>& args);

}  // namespace tolvi::os
