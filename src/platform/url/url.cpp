/*
 * Splits URLs into their parts and decodes form-encoded queries. Url::parse takes one of two ways:
 * a URL of a non-special scheme without exactly two slashes after its colon is cut up by hand as
 * having no host, and the rest goes through curl's URL parser. Both fill the same fields and keep
 * the text as given. decode_form works on any form text, and query_pairs applies it to the URL's
 * own query.
 */
#include "platform/url/url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <memory>

#include <fmt/format.h>

#include "platform/describe/describe.hpp"

namespace tolvi::url {
namespace {

// Text that curl allocates has to go back through curl_free, not delete or free.
struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlFree>;

struct UrlCleanup {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

std::string invalid(CURLUcode code) { return fmt::format("invalid URL: {}", curl_url_strerror(code)); }

// A part the URL may lack comes back as none; any other failure is an error.
std::expected<std::optional<std::string>, CURLUcode> part(CURLU* handle, CURLUPart which,
                                                          std::optional<CURLUcode> absent = std::nullopt) {
  char* raw = nullptr;
  const CURLUcode rc = curl_url_get(handle, which, &raw, 0);
  // Owned before the result code is looked at, so each return below frees it.
  CurlText text(raw);
  // When `absent` is none this comparison is false for every code, so a part without an absent
  // code is either read or an error.
  if (rc == absent) return std::nullopt;
  if (rc != CURLUE_OK) return std::unexpected(rc);
  return std::string(text.get());
}

// Schemes whose URLs always have a host, however many slashes follow the colon.
bool is_special_scheme(std::string_view scheme) {
  // The comparison is exact, so the scheme must be in lower case, as scheme_of returns it.
  constexpr std::array<std::string_view, 6> special{"http", "https", "ws", "wss", "ftp", "file"};
  return std::ranges::find(special, scheme) != special.end();
}

// curl also reads "tolviapp-io:host", "tolviapp-io:/host" and "tolviapp-io:///host" as having a
// host; in the standard reading of other schemes a host follows exactly two slashes, and those forms
// have none: what follows the colon is their path, up to a query.
bool host_written_after_two_slashes(std::string_view text) {
  // Without a colon, npos + 1 wraps to 0 and the whole text is examined.
  const std::string_view rest = text.substr(text.find(':') + 1);
  return rest.starts_with("//") && !rest.starts_with("///");
}

// RFC 3986: a letter, then letters, digits, "+", "-" and ".".
std::optional<std::string> scheme_of(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && (i == 0 || !other)) return std::nullopt;
    scheme += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return scheme;
}

bool has_space_or_control(std::string_view text) {
  // The cast keeps bytes from 0x80 up, as in UTF-8 text, from counting as negative and so as
  // controls.
  return std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

void read_without_host(std::string_view text, std::string& path, std::optional<std::string>& query) {
  std::string_view rest = text.substr(text.find(':') + 1);
  // The fragment goes first, so that a "?" inside it does not start a query.
  rest = rest.substr(0, rest.find('#'));
  if (rest.starts_with("//")) rest.remove_prefix(2);  // an empty host
  const std::size_t mark = rest.find('?');
  path = std::string(rest.substr(0, mark));
  // A "?" with nothing after it gives an empty query, which is not the same as none.
  if (mark != std::string_view::npos) query = std::string(rest.substr(mark + 1));
}

std::string percent_decoded(std::string_view text) {
  std::string plus_as_space(text);
  // Done before the percent decoding, so that an encoded plus survives: "a+b%2Bc" becomes "a b+c".
  std::ranges::replace(plus_as_space, '+', ' ');
  // curl takes the length as an int and reads 0 as a request to measure the text itself, so
  // neither case is passed on.
  if (plus_as_space.empty() || plus_as_space.size() > INT_MAX) return plus_as_space;
  int length = 0;
  // The handle argument has been ignored since curl 7.82.
  CurlText decoded(curl_easy_unescape(nullptr, plus_as_space.data(), static_cast<int>(plus_as_space.size()), &length));
  if (!decoded) return plus_as_space;
  // The length comes from curl and not from a terminator, so a decoded %00 stays inside the text.
  return std::string(decoded.get(), static_cast<std::size_t>(length));
}

}  // namespace

std::expected<Url, std::string> Url::parse(std::string_view text) {
  // curl is given a C string and would stop at the zero byte, while text_ would keep what follows
  // it.
  if (text.find('\0') != std::string_view::npos) return std::unexpected(invalid(CURLUE_MALFORMED_INPUT));
  // curl reads these with a host they do not have, or not at all.
  if (auto early = scheme_of(text); early && !is_special_scheme(*early) && !host_written_after_two_slashes(text)) {
    if (has_space_or_control(text)) return std::unexpected(invalid(CURLUE_MALFORMED_INPUT));
    Url url;
    url.text_ = std::string(text);
    url.scheme_ = *early;
    read_without_host(text, url.path_, url.query_);
    return url;
  }
  std::unique_ptr<CURLU, UrlCleanup> handle(curl_url());
  if (!handle) return std::unexpected(invalid(CURLUE_OUT_OF_MEMORY));
  // A string_view need not end in a zero byte, which curl_url_set depends on.
  const std::string input(text);
  // The flag lets through schemes curl cannot transfer, such as an application's own.
  if (const CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK)
    return std::unexpected(invalid(rc));

  Url url;
  url.text_ = input;
  auto scheme = part(handle.get(), CURLUPART_SCHEME, CURLUE_NO_SCHEME);
  auto host = part(handle.get(), CURLUPART_HOST, CURLUE_NO_HOST);
  auto port = part(handle.get(), CURLUPART_PORT, CURLUE_NO_PORT);
  auto path = part(handle.get(), CURLUPART_PATH);
  auto query = part(handle.get(), CURLUPART_QUERY, CURLUE_NO_QUERY);
  // An absent part is a success holding none; only real failures end the parse here, and the reads
  // below need no further check.
  for (const auto* got : {&scheme, &host, &port, &path, &query})
    if (!*got) return std::unexpected(invalid(got->error()));

  url.scheme_ = scheme->value_or("");
  // Holds the scheme curl read to the two-slash rule as well, for a text in which scheme_of found
  // none or another one.
  if (!is_special_scheme(url.scheme_) && !host_written_after_two_slashes(text))
    return std::unexpected(invalid(CURLUE_BAD_SLASHES));
  url.host_ = host->value_or("");
  url.path_ = path->value_or("/");
  url.query_ = *query;
  if (*port) {
    std::uint16_t number = 0;
    const std::string& digits = **port;
    // The 16-bit target sets the bound: 65535 fits and 65536 is an error.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), number).ec != std::errc{})
      return std::unexpected(invalid(CURLUE_BAD_PORT_NUMBER));
    url.port_ = number;
  }
  return url;
}

FormPairs Url::query_pairs() const { return query_ ? decode_form(*query_) : FormPairs{}; }

std::string Url::description() const { return describe::quoted(text_); }

// Pairs keep their order and repeated names. "a=1&&b&c=x=y" gives (a, 1), (b, empty) and (c, x=y):
// empty pieces are skipped and only the first "=" separates. Splitting comes before decoding, so
// an encoded %26 or %3D stays part of its name or value.
FormPairs decode_form(std::string_view form) {
  FormPairs pairs;
  std::size_t start = 0;
  while (start <= form.size()) {
    // The min turns "not found" into the end of the form; `start` then becomes size + 1, which
    // ends the loop.
    const std::size_t end = std::min(form.find('&', start), form.size());
    const std::string_view piece = form.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    const std::size_t equals = piece.find('=');
    const std::string_view name = piece.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view{} : piece.substr(equals + 1);
    pairs.emplace_back(percent_decoded(name), percent_decoded(value));
  }
  return pairs;
}

}  // namespace tolvi::url
