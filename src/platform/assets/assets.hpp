#pragma once
// The front end's files, compiled into the executable Brotli-compressed by the build's embed tool
// (tools/embed), and the rule by which the pages' requests are answered from them.
//
// The table is constant data: looking a file up decompresses it anew into a fresh buffer and
// caches nothing. Thread-safe (it never changes).
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvi::assets {

enum class HashKind { script, style };

// A hash in content-security-policy source form: "'sha256-<base64>'".
struct CspHash {
  HashKind kind;
  std::string value;
  bool operator==(const CspHash&) const = default;
};

// One stored file: its key ("/index.html"), its Brotli stream and its size once decompressed.
struct StoredFile {
  std::string_view key;
  std::string_view compressed;
  std::size_t size;
};

class AssetTable {
 public:
  // `files` are sorted by key with no key twice, as the embed tool writes them; they must outlive
  // the table (the generated table is static data).
  AssetTable(std::span<const StoredFile> files, std::vector<CspHash> global_hashes,
             std::map<std::string, std::vector<CspHash>, std::less<>> page_hashes = {});

  // The decompressed bytes of the file with exactly this key.
  std::optional<std::string> get(std::string_view key) const;
  // Every key, in order; `get` gives each one's bytes.
  std::vector<std::string_view> keys() const;
  // The hashes for every page, then those of this page.
  std::vector<CspHash> csp_hashes(std::string_view page_key) const;
  const std::vector<CspHash>& global_hashes() const { return global_hashes_; }

 private:
  const StoredFile* find(std::string_view key) const;

  std::span<const StoredFile> files_;
  std::vector<CspHash> global_hashes_;
  std::map<std::string, std::vector<CspHash>, std::less<>> page_hashes_;
};

struct Served {
  std::string key;  // the file that answered
  std::string bytes;
  std::string_view content_type;
};

// The file server's answer to a request path (percent-encoded, as in the URL): an empty path is
// "index.html"; a key that names no file is tried with ".html", then with "/index.html", and last
// the entry page answers. None only for a table without "/index.html".
std::optional<Served> serve(const AssetTable& table, std::string_view request_path);

// The media type a key's file is served with, from its extension.
std::string_view content_type(std::string_view key);

// "%41" becomes "A"; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace tolvi::assets
