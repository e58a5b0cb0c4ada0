#pragma once
// URLs read with libcurl's URL parser, custom schemes included (tolviapp-io://start-breathing?…),
// and form decoding of their queries. A host keeps its letter case as written, so "Start-Breathing"
// and "start-breathing" stay two hosts. Values are plain data: copy them, share them across threads.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvi::url {

// name, value pairs in the order they came; a name may come more than once.
using FormPairs = std::vector<std::pair<std::string, std::string>>;

class Url {
 public:
  // Fails with "invalid URL: " and the parser's reason ("invalid URL: Bad scheme").
  static std::expected<Url, std::string> parse(std::string_view text);

  const std::string& text() const { return text_; }      // as given
  const std::string& scheme() const { return scheme_; }  // in lower case
  // Percent escapes decoded; empty for file:///… and for a link without "//" (tolviapp-io:x?…).
  const std::string& host() const { return host_; }
  std::optional<std::uint16_t> port() const { return port_; }  // only when written
  // "/" when none was written after a host; without a host, what follows the colon.
  const std::string& path() const { return path_; }
  // Without the "?"; none when the URL has no "?", empty when nothing follows it.
  const std::optional<std::string>& query() const { return query_; }
  // The query read as form data (see decode_form); empty without a query.
  FormPairs query_pairs() const;

  // For log lines: the text in double quotes, with debug escapes.
  std::string description() const;

 private:
  Url() = default;
  std::string text_, scheme_, host_, path_;
  std::optional<std::uint16_t> port_;
  std::optional<std::string> query_;
};

// application/x-www-form-urlencoded: "&"-separated pairs (empty ones skipped), name and value split
// at the first "=" (a pair without one has an empty value), "+" read as a space, then percent
// escapes decoded; a "%" not followed by two hex digits stays as it is. The bytes are not checked
// for UTF-8.
FormPairs decode_form(std::string_view form);

}  // namespace tolvi::url
