#pragma once
// The updater's work: one thread of its own runs the requests in order, so the main thread never
// waits for the network or the disk. The updates found and the packages downloaded live on that
// thread only; the command handlers on the main thread just read the arguments and post there.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "platform/runtime/thread.hpp"
#include "platform/shell/app.hpp"
#include "platform/updater/http.hpp"
#include "platform/updater/minisign.hpp"
#include "platform/updater/release.hpp"
#include "platform/updater/updater.hpp"
#include "platform/updater/version.hpp"

namespace tolvi::updater::detail {

struct ServiceConfig {
  std::vector<std::string> endpoints;
  PublicKey key;
  SemVer current;
  std::string user_agent;
  UpdaterOptions options;
  // Found when the plug-in starts: once an update has swapped the folder, the running executable's
  // own path names the old tree, which is gone.
  std::expected<std::filesystem::path, std::string> installation;
};

class Service {
 public:
  Service(shell::App& app, ServiceConfig config);
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  ~Service();

  shell::Result<> start();
  // Requests still queued are answered as stopped; a transfer in flight ends at its next chunk.
  void stop();

  // Each gives its reply to `sink` from the updater's thread; `download` sends its progress to the
  // caller's window on `channel`.
  void check(shell::ReplySink sink);
  void download(shell::ReplySink sink, std::string window_label, std::uint32_t rid, std::uint32_t channel);
  void install(shell::ReplySink sink, std::uint32_t update_rid, std::uint32_t bytes_rid);
  // From the main thread: ends the transfer in flight and those already asked for.
  void cancel() { ++cancels_; }

 private:
  struct Package {
    std::uint32_t update_rid = 0;
    std::string bytes;
  };

  void post(shell::ReplySink sink, std::function<shell::Reply()> job);
  FetchOptions fetch_options(std::size_t max_bytes, std::chrono::seconds timeout) const;
  // Whether a transfer asked for when `cancels_` was `asked_at` is to end.
  std::function<bool()> cancelled_since(std::uint64_t asked_at) const;
  std::expected<std::optional<Update>, std::string> find_update(const std::function<bool()>& cancelled);
  std::expected<void, std::string> install_package(const Update& update, const std::string& bytes);

  shell::App& app_;
  ServiceConfig config_;
  std::map<std::uint32_t, Update> updates_;
  std::map<std::uint32_t, Package> packages_;
  std::uint32_t next_rid_ = 1;
  std::atomic<bool> cancelled_{false};  // the plug-in stops
  std::atomic<std::uint64_t> cancels_{0};
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::optional<rt::JoinHandle> thread_;
};

}  // namespace tolvi::updater::detail
