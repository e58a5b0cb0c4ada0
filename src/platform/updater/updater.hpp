#pragma once
// The self-updater plug-in ("updater"): the pages' "plugin:updater|check", "…|download",
// "…|install" and "…|cancel".
//
//   check     {}                       -> null, or {rid, currentVersion, version, date, body, rawJson}
//   download  {rid, onEvent}           -> the number of the downloaded package; the page's callback
//                                         `onEvent` hears {event: "Started", data: {contentLength}},
//                                         {event: "Progress", data: {chunkLength}} per chunk, then
//                                         {event: "Finished"}, all before the answer
//   install   {updateRid, bytesRid}    -> null once the package's signature verified against the
//                                         trusted key and the installation was switched to it
//   cancel    {}                       -> null at once; the check or download in flight, and those
//                                         asked for before, then fail with "… cancelled"
//
// It is given the context's "updater" settings ({endpoints: [url], pubkey: base64 key file}).
// The work runs on one thread of the plug-in's own, one request at a time, so the main thread never
// waits for the network or the disk; answers and progress reach the page in order. Of what a
// package holds only its program is run, with `--version`, once its signature has verified.
// At start the scratch folders an interrupted install left beside the installation are removed.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/shell/app.hpp"

namespace tolvi::updater {

namespace detail {
class Service;
}

struct UpdaterOptions {
  std::vector<std::string> endpoints;  // empty: the settings' endpoints
  // Plain http to 127.0.0.1, for a test's local server.
  bool allow_loopback_http = false;
  // The authorities HTTPS peers must chain to; empty: the system's.
  std::filesystem::path ca_file;
  std::filesystem::path installation;  // empty: the installation of the running program
  std::string program = "tolvi";       // the executable a package must hold in bin/
  std::string target;                  // empty: "linux-" and the architecture
  std::size_t max_description_bytes = 1024 * 1024;
  std::size_t max_package_bytes = 256 * 1024 * 1024;
  std::chrono::seconds description_timeout{30};
  std::chrono::seconds download_timeout{30 * 60};
  // A transfer that averages fewer than `low_speed_limit` bytes a second over `stall_timeout` ends.
  std::chrono::seconds stall_timeout{60};
  std::size_t low_speed_limit = 1024;
  std::chrono::milliseconds start_timeout{30'000};  // for the new program's `--version`
};

class UpdaterPlugin final : public shell::Plugin {
 public:
  explicit UpdaterPlugin(shell::Json settings, UpdaterOptions options = {});
  // Ends a transfer in flight and waits for the plug-in's thread; requests not yet run are
  // answered with an error.
  ~UpdaterPlugin() override;

  std::string_view name() const override { return "updater"; }
  // Fails when the settings carry no endpoint or no readable public key.
  shell::Result<> initialize(shell::App& app) override;

 private:
  shell::Json settings_;
  UpdaterOptions options_;
  std::shared_ptr<detail::Service> service_;
};

}  // namespace tolvi::updater
