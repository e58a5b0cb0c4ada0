#pragma once
// Fetching one URL with libcurl, for the updater: HTTPS only (with certificate checks), redirects
// only to HTTPS, a time-out, a low-speed limit and a cap on the bytes taken in.
//
// Blocking; call it on a thread of its own. Thread-safe once `curl_global_init` has run.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvi::updater {

struct FetchOptions {
  std::size_t max_bytes = 0;
  std::chrono::seconds connect_timeout{15};
  std::chrono::seconds timeout{0};  // the whole transfer; 0: no limit (the stall limit still holds)
  // Ends a transfer that receives fewer than `low_speed_limit` bytes a second over this long.
  std::chrono::seconds stall_timeout{60};
  std::size_t low_speed_limit = 1;
  // Plain http to 127.0.0.1, for the tests' local server; nothing else is ever fetched without TLS.
  bool allow_loopback_http = false;
  // The certificate authorities that HTTPS peers must chain to; empty: the system's.
  std::filesystem::path ca_file;
  std::string user_agent;
  std::string accept;  // the Accept header; empty: curl's
};

struct FetchProgress {
  // Once, before the first chunk: the announced size, when the server announced one.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> chunk;
};

// The body of a successful (2xx) answer. Fails with "failed to fetch {url}: {reason}".
// `cancelled`, asked between chunks and while waiting for them, ends the transfer once it says so.
std::expected<std::string, std::string> fetch(const std::string& url, const FetchOptions& options,
                                              const FetchProgress& progress = {},
                                              const std::function<bool()>& cancelled = {});

// Whether `url` may be fetched at all: https, or http to 127.0.0.1 when allowed.
std::expected<void, std::string> check_transport(std::string_view url, bool allow_loopback_http);

}  // namespace tolvi::updater
