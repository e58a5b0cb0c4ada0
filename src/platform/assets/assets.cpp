/*
 * Answers page requests from a sorted table of Brotli-compressed files. `serve` decodes the
 * request path, turns it into a short list of candidate keys and returns the first one
 * `AssetTable::get` can supply, with a media type taken from the key that answered, not from the
 * request. Look-ups are binary searches, so they depend on the table's key order.
 */
#include "platform/assets/assets.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include <brotli/decode.h>

#include "platform/panic/panic.hpp"

namespace tolvi::assets {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes `unsigned char` because `std::tolower` is undefined for negative values,
  // which a plain `char` above 127 can be.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

AssetTable::AssetTable(std::span<const StoredFile> files, std::vector<CspHash> global_hashes,
                       std::map<std::string, std::vector<CspHash>, std::less<>> page_hashes)
    : files_(files), global_hashes_(std::move(global_hashes)), page_hashes_(std::move(page_hashes)) {}

const StoredFile* AssetTable::find(std::string_view key) const {
  // `lower_bound` stops at the first key not less than the wanted one, which may be a different,
  // later key; hence the equality check.
  auto found = std::ranges::lower_bound(files_, key, {}, &StoredFile::key);
  return found != files_.end() && found->key == key ? &*found : nullptr;
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
  const StoredFile* file = find(key);
  if (!file) return std::nullopt;
  std::string bytes(file->size, '\0');
  // In: the room in the buffer; out: the bytes written. A stream longer than the recorded size
  // fails to decode, and a shorter one is caught by comparing the two sizes.
  std::size_t decoded = bytes.size();
  auto result =
      BrotliDecoderDecompress(file->compressed.size(), reinterpret_cast<const std::uint8_t*>(file->compressed.data()),
                              &decoded, reinterpret_cast<std::uint8_t*>(bytes.data()));
  // The table is written by our own build: a stream that does not decode is a broken build.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file->size)
    panic("embedded file " + std::string(key) + " does not decompress");
  return bytes;
}

std::vector<std::string_view> AssetTable::keys() const {
  std::vector<std::string_view> out;
  out.reserve(files_.size());
  // These views point into the table's own storage; no key is copied.
  for (const auto& file : files_) out.push_back(file.key);
  return out;
}

std::vector<CspHash> AssetTable::csp_hashes(std::string_view page_key) const {
  std::vector<CspHash> out = global_hashes_;
  if (auto found = page_hashes_.find(page_key); found != page_hashes_.end())
    out.insert(out.end(), found->second.begin(), found->second.end());
  return out;
}

std::optional<Served> serve(const AssetTable& table, std::string_view request_path) {
  // Decoding comes first, so an encoded slash ("%2F") counts as a slash in the steps below.
  std::string path = percent_decode(request_path);
  auto first = path.find_first_not_of('/');
  path = first == std::string::npos ? std::string("index.html") : path.substr(first);
  std::string key = "/" + path;
  std::string directory = key;
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  // For "/docs/" the candidates are "/docs/", "/docs/.html", "/docs/index.html" and "/index.html";
  // without the trimmed `directory` the third would be "/docs//index.html". An unknown path thus
  // gets the entry page rather than an error.
  for (const auto& candidate : {key, key + ".html", directory + "/index.html", std::string("/index.html")}) {
    if (auto bytes = table.get(candidate)) return Served{candidate, std::move(*bytes), content_type(candidate)};
  }
  return std::nullopt;
}

std::string_view content_type(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> types{{
      {"html", "text/html"},  {"htm", "text/html"},         {"js", "text/javascript"},    {"mjs", "text/javascript"},
      {"css", "text/css"},    {"json", "application/json"}, {"map", "application/json"},  {"svg", "image/svg+xml"},
      {"png", "image/png"},   {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
      {"webp", "image/webp"}, {"ico", "image/x-icon"},      {"woff", "font/woff"},        {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},    {"txt", "text/plain"},        {"wasm", "application/wasm"},
  }};
  auto slash = key.rfind('/');
  auto dot = key.rfind('.');
  // A dot before the last slash belongs to a folder name: "/v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string extension = lower(key.substr(dot + 1));
  for (const auto& [ext, type] : types)
    if (ext == extension) return type;
  return "application/octet-stream";
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a trailing "%4" is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // For "%41" this is 4 * 16 + 1 = 65, "A". The output is not scanned again: "%2541" becomes
        // "%41".
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace tolvi::assets
