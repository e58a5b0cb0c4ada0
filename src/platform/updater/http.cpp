/*
 * Downloads one URL into memory with libcurl, within limits on size, time and protocol. `fetch`
 * checks the address, sets up a handle and blocks in `curl_easy_perform`, during which libcurl
 * calls `on_data` and `on_progress` on the same thread. Both callbacks work on one `Transfer`,
 * which gathers the body and notes why a transfer was stopped, so that `fetch` can word the error
 * afterwards.
 */
#include "platform/updater/http.hpp"

#include <sys/socket.h>

#include <curl/curl.h>

#include <memory>

#include <fmt/format.h>

#include "platform/url/url.hpp"

namespace tolvi::updater {
namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const noexcept { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

// State of one `fetch` call. The pointers are borrowed from its arguments and locals, which
// outlive the blocking transfer.
struct Transfer {
  CURL* curl = nullptr;
  const FetchOptions* options = nullptr;
  const FetchProgress* progress = nullptr;
  const std::function<bool()>* cancelled = nullptr;
  std::string body;
  bool started = false;
  bool too_large = false;

  // Reports the start once, at the first chunk or, for an empty body, after the transfer. libcurl
  // gives a length of -1 when the server named none, which is passed on as `nullopt`.
  void start() {
    if (started) return;
    started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (progress->started)
      progress->started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
  }
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // Checked before appending, so the body never outgrows the limit: with a limit of 10 and 8 bytes
  // held, 2 more are taken and 3 are refused. This also covers answers that announce no length.
  if (t.body.size() + length > t.options->max_bytes) {
    t.too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t.start();
  t.body.append(data, length);
  if (t.progress->chunk) t.progress->chunk(length);
  return length;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  // A non-zero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. An empty `cancelled`
  // never stops the transfer.
  return *t.cancelled && (*t.cancelled)() ? 1 : 0;
}

}  // namespace

std::expected<void, std::string> check_transport(std::string_view url, bool allow_loopback_http) {
  auto parsed = url::Url::parse(url);
  if (!parsed) return std::unexpected(fmt::format("cannot fetch {}: {}", url, parsed.error()));
  if (parsed->scheme() == "https") return {};
  // Compares the literal address only, so "localhost" is refused.
  if (allow_loopback_http && parsed->scheme() == "http" && parsed->host() == "127.0.0.1") return {};
  return std::unexpected(fmt::format("cannot fetch {}: the updater fetches over HTTPS only", url));
}

// libcurl makes its sockets without close-on-exec, so a child started during a transfer (a
// shortcut's program, a web process) would keep the connection; this one opens them with it.
namespace {
curl_socket_t open_close_on_exec(void*, curlsocktype, curl_sockaddr* address) {
  // The flag is set as the socket is made; setting it in a second call would leave a gap in which
  // another thread could start a child.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}
}  // namespace

std::expected<std::string, std::string> fetch(const std::string& url, const FetchOptions& options,
                                              const FetchProgress& progress, const std::function<bool()>& cancelled) {
  if (auto allowed = check_transport(url, options.allow_loopback_http); !allowed)
    return std::unexpected(allowed.error());
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected(fmt::format("failed to fetch {}: cannot start a transfer", url));
  Transfer transfer{.curl = curl.get(), .options = &options, .progress = &progress, .cancelled = &cancelled};
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  // libcurl copies the header string, so the temporary may go, but the list itself must live until
  // the transfer ends.
  if (!options.accept.empty()) headers.reset(curl_slist_append(nullptr, ("Accept: " + options.accept).c_str()));
  // libcurl writes here during the transfer; it stays empty when there is no detail to give.
  char error[CURL_ERROR_SIZE] = {};

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_close_on_exec);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // Keeps libcurl from using signals for time-outs, which would not suit a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, options.allow_loopback_http ? "http,https" : "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // `check_transport` sees only the first address, so redirects are limited here. They must lead
  // to HTTPS even when loopback HTTP is allowed.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  // Without this an error page (status 400 and up) would be returned as a successful body.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(options.timeout.count()));
  // Works together with the next option: the transfer fails once it has stayed below this many
  // bytes per second for `stall_timeout` seconds.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(options.low_speed_limit));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_timeout.count()));
  // Refuses an answer whose announced length is over the limit before its body is read; `on_data`
  // counts the rest.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  if (!options.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  // Progress calls are off by default, and `on_progress` would never run to see a cancellation.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  CURLcode code = curl_easy_perform(c);
  if (code == CURLE_OK) {
    transfer.start();  // an empty body starts when it ends
    return std::move(transfer.body);
  }
  std::string reason;
  // The flag is tested first: a chunk refused by `on_data` reaches this point as a plain write
  // error, whose own text would not mention the size.
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    reason = fmt::format("the answer is larger than {} bytes", options.max_bytes);
  } else if (code == CURLE_ABORTED_BY_CALLBACK) {
    reason = "cancelled";
  } else {
    reason = error[0] ? error : curl_easy_strerror(code);
  }
  return std::unexpected(fmt::format("failed to fetch {}: {}", url, reason));
}

}  // namespace tolvi::updater
