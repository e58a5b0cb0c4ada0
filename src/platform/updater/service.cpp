/*
 * Runs checks, downloads and installs one at a time, as jobs posted to io_ and executed by a
 * single thread. Results stay in updates_ and packages_ under numbers from next_rid_: a check
 * gives the number a download needs, and an install needs both that one and the download's. The
 * jobs alone touch these maps, so they carry no lock. cancelled_ ends everything for good, while a
 * change of cancels_ ends the checks and downloads asked for before it. The service must be
 * started before its jobs can run.
 */
#include "platform/updater/detail/service.hpp"

#include <fmt/format.h>
#include <asio/post.hpp>

#include "platform/log/log.hpp"
#include "platform/panic/panic.hpp"
#include "platform/updater/install.hpp"

namespace tolvi::updater::detail {
namespace {

using shell::Json;

const log::Target log_updater{"updater"};

// Null data leaves the "data" key out, as "Finished" needs. A "Started" of unknown length still
// has it, because {"contentLength": null} is an object and not null itself.
Json progress_message(std::string_view event, Json data) {
  Json message{{"event", event}};
  if (!data.is_null()) message["data"] = std::move(data);
  return message;
}

}  // namespace

// The work guard keeps io_.run() from returning while no job is queued; without it the thread
// would end as soon as it ran dry.
Service::Service(shell::App& app, ServiceConfig config)
    : app_(app), config_(std::move(config)), work_(asio::make_work_guard(io_)) {}

Service::~Service() { stop(); }

shell::Result<> Service::start() {
  auto thread = rt::spawn_thread({.name = "tolvi-updater"}, [this] { io_.run(); });
  if (!thread) return shell::fail("cannot start the updater's thread: " + thread.error());
  thread_ = std::move(*thread);
  // Queued before start returns, and so ahead of the requests, whose commands the plug-in
  // registers afterwards: the clean-up cannot meet the scratch folder of an install of this
  // service.
  if (config_.installation)
    asio::post(io_, [installation = *config_.installation] { remove_stale_scratch_folders(installation); });
  return {};
}

// The order matters. cancelled_ comes first, so that a transfer in flight gives up and queued jobs
// answer with an error; dropping the guard then lets run() return once the queue is empty, and the
// join waits for that. A job must not call this, as it would wait for its own thread. A second
// call, such as the destructor's, finds no thread and does nothing more.
void Service::stop() {
  cancelled_ = true;
  work_.reset();
  if (thread_) thread_->join();
  thread_.reset();
}

void Service::check(shell::ReplySink sink) {
  // The counter is read when the request is made, not when its job runs, so a cancel that arrives
  // while the job is still queued counts too. Asked at 3 and run at 4, the fetch is told it is
  // cancelled.
  post(std::move(sink), [this, asked_at = cancels_.load()]() -> shell::Reply {
    auto update = find_update(cancelled_since(asked_at));
    if (!update) {
      log_updater.warn("update check failed: {}", update.error());
      return std::unexpected(update.error());
    }
    if (!*update) return Json();
    auto rid = next_rid_++;
    // The handle and the log line are made before the update is moved into the map, which empties
    // the original.
    auto handle = update_handle(rid, **update);
    log_updater.info("update {} found (running {})", (*update)->version.text(), config_.current.text());
    updates_.emplace(rid, std::move(**update));
    return handle;
  });
}

void Service::download(shell::ReplySink sink, std::string window_label, std::uint32_t rid, std::uint32_t channel) {
  post(std::move(sink),
       [this, label = std::move(window_label), rid, channel, asked_at = cancels_.load()]() -> shell::Reply {
         auto update = updates_.find(rid);
         if (update == updates_.end()) return std::unexpected(fmt::format("unknown update {}", rid));
         // Holding the label by reference is enough, since it belongs to the job and the progress
         // callbacks are used during the fetch inside that job.
         auto send = [this, &label, channel](const Json& message) {
           app_.bridge().send_channel(label, channel, message);
         };
         FetchProgress progress{
             .started =
                 [&send](std::optional<std::uint64_t> length) {
                   send(progress_message("Started", {{"contentLength", length ? Json(*length) : Json()}}));
                 },
             .chunk =
                 [&send](std::size_t length) {
                   send(progress_message("Progress", {{"chunkLength", length}}));
                 }};
         auto bytes = fetch(update->second.url,
                            fetch_options(config_.options.max_package_bytes, config_.options.download_timeout),
                            progress, cancelled_since(asked_at));
         if (!bytes) {
           log_updater.warn("update download failed: {}", bytes.error());
           return std::unexpected(bytes.error());
         }
         // Sent before the job returns, so it reaches the bridge ahead of the answer. It says the
         // bytes have arrived, not that they are genuine: the signature is checked at install.
         send(progress_message("Finished", Json()));
         auto package_rid = next_rid_++;
         packages_.emplace(package_rid, Package{rid, std::move(*bytes)});
         return Json(package_rid);
       });
}

void Service::install(shell::ReplySink sink, std::uint32_t update_rid, std::uint32_t bytes_rid) {
  post(std::move(sink), [this, update_rid, bytes_rid]() -> shell::Reply {
    auto update = updates_.find(update_rid);
    if (update == updates_.end()) return std::unexpected(fmt::format("unknown update {}", update_rid));
    auto package = packages_.find(bytes_rid);
    // A package remembers the update it was fetched for, so its bytes are never checked against
    // another update's signature. If a check gave 7 and its download 8, install(7, 8) goes on and
    // install(6, 8) fails.
    if (package == packages_.end() || package->second.update_rid != update_rid)
      return std::unexpected(fmt::format("no downloaded package {} of update {}", bytes_rid, update_rid));
    // One install a download: a second call cannot race the first on the same bytes.
    auto bytes = std::move(package->second.bytes);
    // The package is gone even when the install then fails, so another attempt needs a new
    // download; the update itself stays known.
    packages_.erase(package);
    auto installed = install_package(update->second, bytes);
    if (!installed) {
      log_updater.warn("update {} not installed: {}", update->second.version.text(), installed.error());
      return std::unexpected(installed.error());
    }
    return Json();
  });
}

// Runs the job on the updater's thread and answers the sink from there. cancelled_ is tested when
// the job's turn comes, so requests queued before stop are answered without being run.
void Service::post(shell::ReplySink sink, std::function<shell::Reply()> job) {
  asio::post(io_, [this, sink = std::move(sink), job = std::move(job)] {
    if (cancelled_) return sink(std::unexpected("the updater has stopped"));
    try {
      sink(job());
    } catch (...) {
      // The sink goes uncalled and answers with an error when dropped; the thread carries on.
      report_panic(std::current_exception());
    }
  });
}

FetchOptions Service::fetch_options(std::size_t max_bytes, std::chrono::seconds timeout) const {
  return FetchOptions{.max_bytes = max_bytes,
                      .timeout = timeout,
                      .stall_timeout = config_.options.stall_timeout,
                      .low_speed_limit = config_.options.low_speed_limit,
                      .allow_loopback_http = config_.options.allow_loopback_http,
                      .ca_file = config_.options.ca_file,
                      .user_agent = config_.user_agent};
}

// The returned function keeps `this`, so it must not outlive the service; the jobs use it only
// while they run.
std::function<bool()> Service::cancelled_since(std::uint64_t asked_at) const {
  return [this, asked_at] { return cancelled_.load() || cancels_.load() != asked_at; };
}

// Tries the endpoints in order and moves on only when a fetch fails. The first one that delivers a
// text decides, even if that text is invalid or describes nothing newer. When all fail, the last
// failure is reported; initialize refuses an empty list, so there is one to report.
std::expected<std::optional<Update>, std::string> Service::find_update(const std::function<bool()>& cancelled) {
  std::string failure;
  for (const auto& endpoint : config_.endpoints) {
    auto options = fetch_options(config_.options.max_description_bytes, config_.options.description_timeout);
    options.accept = "application/json";
    auto text = fetch(endpoint, options, {}, cancelled);
    if (!text) {
      failure = text.error();
      continue;
    }
    return read_release(*text, config_.current, config_.options.target);
  }
  return std::unexpected(failure);
}

std::expected<void, std::string> Service::install_package(const Update& update, const std::string& bytes) {
  // The signature is checked before anything of the package reaches the disk.
  if (auto verified = verify_signature(bytes, update.signature, config_.key); !verified) return verified;
  const auto& installation = config_.installation;
  // An installation that could not be determined is reported here and not at start, so checks and
  // downloads work without one.
  if (!installation) return std::unexpected(installation.error());
  InstallRequest request{.program = config_.options.program,
                         .version = update.version,
                         .running = config_.current,
                         .start_timeout = config_.options.start_timeout};
  if (auto installed = install_tree(bytes, *installation, request); !installed) return installed;
  log_updater.info("installed version {} into {}", update.version.text(), installation->string());
  return {};
}

}  // namespace tolvi::updater::detail
