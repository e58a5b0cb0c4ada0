/*
 * Connects the pages' four updater commands to a detail::Service. initialize checks the settings,
 * key, version and endpoints, then starts the service and registers the commands. Each command
 * reads its numbers from the call and hands the reply sink to the service, except cancel, which
 * answers at once. The plug-in owns the service and the commands refer to it weakly, so they
 * answer with an error once it is gone.
 */
#include "platform/updater/updater.hpp"

#include <curl/curl.h>
#include <sodium.h>

#include <fmt/format.h>

#include "platform/os/os_facts.hpp"
#include "platform/updater/detail/service.hpp"
#include "platform/updater/install.hpp"

namespace tolvi::updater {
namespace {

using shell::Json;

std::expected<std::vector<std::string>, std::string> read_endpoints(const Json& settings) {
  std::vector<std::string> out;
  if (settings.is_object() && settings.contains("endpoints") && settings["endpoints"].is_array())
    for (const auto& endpoint : settings["endpoints"])
      if (endpoint.is_string()) out.push_back(endpoint.get<std::string>());
  if (out.empty()) return std::unexpected(std::string("no update endpoint in the settings"));
  return out;
}

std::expected<std::uint32_t, std::string> read_number(const shell::Invocation& call, std::string_view key) {
  return shell::read_json_arg<std::uint32_t>(call, key);
}

// The shared pointer in the lambda keeps the service alive until the sink has been handed over.
shell::Outcome check(const std::shared_ptr<detail::Service>& service, const shell::Invocation&) {
  return shell::ReplyLater{[service](shell::ReplySink sink) { service->check(std::move(sink)); }};
}

// Both numbers are read before a later reply is promised, so a bad argument is answered at once
// and never takes a place in the queue. The label is copied because the lambda may run after
// `call` is gone.
shell::Outcome download(const std::shared_ptr<detail::Service>& service, const shell::Invocation& call) {
  auto rid = read_number(call, "rid");
  if (!rid) return shell::Reply(std::unexpected(rid.error()));
  auto channel = read_number(call, "onEvent");
  if (!channel) return shell::Reply(std::unexpected(channel.error()));
  return shell::ReplyLater{[service, label = call.window_label, rid = *rid, channel = *channel](shell::ReplySink sink) {
    service->download(std::move(sink), label, rid, channel);
  }};
}

shell::Outcome install(const std::shared_ptr<detail::Service>& service, const shell::Invocation& call) {
  auto update = read_number(call, "updateRid");
  if (!update) return shell::Reply(std::unexpected(update.error()));
  auto bytes = read_number(call, "bytesRid");
  if (!bytes) return shell::Reply(std::unexpected(bytes.error()));
  return shell::ReplyLater{[service, update = *update, bytes = *bytes](shell::ReplySink sink) {
    service->install(std::move(sink), update, bytes);
  }};
}

// Calls the service directly and posts no job: queued behind a running download, the cancel would
// come only after that download had ended.
shell::Outcome cancel(const std::shared_ptr<detail::Service>& service, const shell::Invocation&) {
  service->cancel();
  return shell::Reply(Json());
}

}  // namespace

UpdaterPlugin::UpdaterPlugin(Json settings, UpdaterOptions options)
    : settings_(std::move(settings)), options_(std::move(options)) {
  // Paired with curl_global_cleanup in the destructor, which runs after the updater's thread has
  // been joined and no transfer of the service can still be using curl.
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

UpdaterPlugin::~UpdaterPlugin() {
  // Stopped here, while the bridge the answers go through still exists.
  if (service_) service_->stop();
  service_.reset();
  curl_global_cleanup();
}

shell::Result<> UpdaterPlugin::initialize(shell::App& app) {
  // Comes before the key is read, as minisign.hpp asks. libsodium returns 1 when it is already
  // initialised, so only a negative result is a failure.
  if (sodium_init() < 0) return shell::fail("cannot initialise libsodium");
  // Endpoints in the options replace those of the settings; the two lists are not merged.
  auto endpoints = options_.endpoints.empty() ? read_endpoints(settings_) : options_.endpoints;
  if (!endpoints) return shell::fail(endpoints.error());
  if (!settings_.is_object() || !settings_.contains("pubkey") || !settings_["pubkey"].is_string())
    return shell::fail("no public key in the settings");
  auto key = read_public_key(settings_["pubkey"].get<std::string>());
  if (!key) return shell::fail(key.error());
  auto current = parse_semver(app.context().version);
  if (!current) return shell::fail("the running version does not read: " + current.error());
  // One endpoint with a refused transport fails the whole plug-in at start, instead of failing
  // later during a check.
  for (const auto& endpoint : *endpoints)
    if (auto allowed = check_transport(endpoint, options_.allow_loopback_http); !allowed)
      return shell::fail(allowed.error());

  auto options = options_;
  // A failure of running_installation is not tested here but carried in the configuration, and an
  // install reports it.
  auto installation = options.installation.empty()
                          ? running_installation()
                          : std::expected<std::filesystem::path, std::string>(options.installation);
  if (options.target.empty()) options.target = fmt::format("{}-{}", os::current_os().platform, os::current_os().arch);
  auto service = std::make_shared<detail::Service>(
      app, detail::ServiceConfig{.endpoints = std::move(*endpoints),
                                 .key = *key,
                                 .current = *current,
                                 .user_agent = fmt::format("{}/{}", app.context().product_name, app.context().version),
                                 .options = std::move(options),
                                 .installation = std::move(installation)});
  if (auto started = service->start(); !started) return started;
  // Kept only after a successful start; on the error return above, the local pointer destroys the
  // service.
  service_ = service;

  // A strong pointer in the registered commands would keep the service alive after the plug-in's
  // destructor has let go of it.
  std::weak_ptr<detail::Service> weak = service;
  // The four handlers share one signature, which lets the pairs form a single list; a handler with
  // other parameters would not compile here.
  for (auto [command, handle] :
       {std::pair{"plugin:updater|check", &check}, std::pair{"plugin:updater|download", &download},
        std::pair{"plugin:updater|install", &install}, std::pair{"plugin:updater|cancel", &cancel}})
    app.commands().add_shell_command(command, [weak, handle](shell::App&, const shell::Invocation& call) {
      auto running = weak.lock();
      if (!running) return shell::Outcome(shell::Reply(std::unexpected("the updater has stopped")));
      return handle(running, call);
    });
  return {};
}

}  // namespace tolvi::updater
