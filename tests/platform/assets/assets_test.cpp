/*
 * Checks that a table of embedded files holds what it should and that a request is mapped to the
 * right entry. Exact lookups go through AssetTable::get, while serve decodes the request and falls
 * back to other keys, ending at the entry page. The contents are compared with the dist folder on
 * disk, and the script hashes are recomputed with libsodium, so the table is never its own
 * witness. The fallback order is tested on a small table compressed with Brotli here, which makes
 * it independent of the fixture.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>

#include "platform/assets/assets.hpp"
#include "platform/assets/embedded.hpp"
#include "tests/support/base64.hpp"
#include "tests/support/read_file.hpp"

namespace tolvi::assets {
namespace {

using testing::read_file;

const std::filesystem::path dist = TOLVI_FIXTURE_DIST;
// Must name a script that exists in the fixture dist. The percent-escape case below spells the
// same name out by hand, so the two have to change together.
constexpr std::string_view script_key = "/assets/index-Fx7c2aQe.js";

// Turns a missing answer into the text "(none)", so that a failed comparison prints what happened
// instead of dereferencing an empty result.
std::string served_key(const AssetTable& table, std::string_view request) {
  auto served = serve(table, request);
  return served ? served->key : "(none)";
}

TEST(EmbeddedFiles, RequestsThatNameNoFileGetTheEntryPage) {
  auto table = embedded::fixture_files();
  struct Case {
    std::string_view request;
    std::string_view key;
  };
  // Empty and slash-only requests, unknown files and page routes such as /settings fall back to
  // the entry page. A leading slash may be left out, and escapes are decoded before the lookup:
  // %2D is a hyphen, so that request reaches the script itself.
  for (const auto& c : std::vector<Case>{
           {"", "/index.html"},
           {"/", "/index.html"},
           {"//", "/index.html"},
           {"/index.html", "/index.html"},
           {"index.html", "/index.html"},
           {"/assets/missing-00000000.js", "/index.html"},
           {"/settings", "/index.html"},
           {script_key, script_key},
           {"/assets/index%2DFx7c2aQe.js", script_key},
           {"/assets/index-Bq4sT9wK.css", "/assets/index-Bq4sT9wK.css"},
       }) {
    EXPECT_EQ(served_key(table, c.request), c.key) << "request \"" << c.request << "\"";
  }
}

// Compares in both directions: the equal key lists show that no file is missing or extra, then the
// loop compares the contents byte for byte.
TEST(EmbeddedFiles, HoldEveryFileOfTheDistWithItsExactBytesAndType) {
  auto table = embedded::fixture_files();
  std::vector<std::string> on_disk;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dist))
    if (entry.is_regular_file())
      on_disk.push_back("/" + std::filesystem::relative(entry.path(), dist).generic_string());
  // Directory iteration has no defined order, while the comparison below expects the table's keys
  // in ascending order.
  std::ranges::sort(on_disk);
  auto keys = table.keys();
  // Fatal on purpose, because the loop below looks up each disk path in the table.
  ASSERT_EQ(std::vector<std::string>(keys.begin(), keys.end()), on_disk);

  for (const auto& key : on_disk) {
    auto bytes = table.get(key);
    ASSERT_TRUE(bytes.has_value()) << key;
    // The leading slash has to go before joining: a path that starts with a slash is absolute and
    // would replace dist instead of extending it.
    EXPECT_EQ(*bytes, read_file(dist / key.substr(1))) << key;
  }
  // A folder is not an entry, and get does not add the missing slash as serve does.
  EXPECT_FALSE(table.get("/assets").has_value());
  EXPECT_FALSE(table.get("index.html").has_value()) << "keys carry their leading slash";

  auto page = serve(table, "/");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->content_type, "text/html");
  EXPECT_EQ(serve(table, script_key)->content_type, "text/javascript");
  EXPECT_EQ(serve(table, "/assets/index-Bq4sT9wK.css")->content_type, "text/css");
}

// Builds a Content-Security-Policy source: the base64 of the raw 32-byte digest, not of its hex
// form, inside single quotes that belong to the value.
std::string csp_hash_of(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return "'sha256-" + testing::base64({reinterpret_cast<const char*>(digest), sizeof digest}) + "'";
}

TEST(EmbeddedFiles, CarryTheScriptHashOfTheBytesTheyServe) {
  // sodium_init returns 0 the first time, 1 when the library is already set up and -1 on failure,
  // so a test that runs second must accept 1.
  ASSERT_GE(sodium_init(), 0);
  auto table = embedded::fixture_files();
  auto script = table.get(script_key);
  ASSERT_TRUE(script.has_value());

  ASSERT_EQ(table.global_hashes().size(), 1u);
  const auto& hash = table.global_hashes()[0];
  EXPECT_EQ(hash.kind, HashKind::script);
  EXPECT_EQ(hash.value, csp_hash_of(*script));
  // The length is 8 characters for the opening quote and "sha256-", 44 for the base64 of 32 bytes,
  // and 1 for the closing quote: 53.
  EXPECT_EQ(hash.value.size(), 53u);
  // The entry page adds no hash of its own to those that hold for the whole table.
  EXPECT_EQ(table.csp_hashes("/index.html"), table.global_hashes());
}

// The program's own pages are an entry script and the chunks it fetches: each script file has its
// hash entry, in the order of the keys, and nothing else has one.
TEST(EmbeddedFiles, TheProgramsPagesHashEachOfTheirScriptFiles) {
  ASSERT_GE(sodium_init(), 0);
  auto table = embedded::frontend_files();
  std::vector<CspHash> expected;
  // Walking the keys in table order gives the expected order of the hashes too, since the vectors
  // are compared element by element.
  for (auto key : table.keys())
    if (key.ends_with(".js")) expected.push_back({HashKind::script, csp_hash_of(*table.get(key))});
  // Without this, a frontend with no script files would compare two empty lists and pass.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(table.global_hashes(), expected);
  EXPECT_EQ(table.csp_hashes("/index.html"), expected);
}

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  // Read and written by the encoder: the capacity of out on the way in, the compressed length on
  // the way out, to which out is then cut.
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

TEST(ServingFiles, TriesTheHtmlFileThenTheFolderPageThenTheEntryPage) {
  std::vector<std::string> names{"/about.html", "/docs/index.html", "/index.html", "/notes"};
  std::vector<std::string> streams;
  streams.reserve(names.size());
  // The streams are complete before files is built from them, so no later push_back can move the
  // strings the entries are made from.
  for (const auto& name : names) streams.push_back(compress("file " + name));
  std::vector<StoredFile> files;
  // The last value is the length before compression: 16 for "file /about.html".
  for (std::size_t i = 0; i < names.size(); ++i) files.push_back({names[i], streams[i], ("file " + names[i]).size()});
  AssetTable table(files, {});

  struct Case {
    std::string_view request;
    std::string_view key;
  };
  // For /docs the table has no /docs.html, so the folder page answers. /notes matches its own key
  // although it has no extension, and /nothing/here/ runs through to the entry page.
  for (const auto& c : std::vector<Case>{
           {"/about", "/about.html"},
           {"/about.html", "/about.html"},
           {"/docs", "/docs/index.html"},
           {"/docs/", "/docs/index.html"},
           {"/notes", "/notes"},
           {"/nothing/here/", "/index.html"},
       }) {
    EXPECT_EQ(served_key(table, c.request), c.key) << "request \"" << c.request << "\"";
  }
  // The stored stream was compressed, so equal text here shows that serve returns the unpacked
  // bytes.
  EXPECT_EQ(serve(table, "/docs")->bytes, "file /docs/index.html");

  // The first two entries leave /index.html out, so the last fallback has nothing to give and
  // serve returns no file.
  AssetTable without_entry(std::span<const StoredFile>(files).first(2), {});
  EXPECT_FALSE(serve(without_entry, "/missing").has_value());
}

TEST(ServingFiles, NamesContentTypesByExtensionAndDecodesPercentEscapes) {
  // Letter case does not matter, and the extension is looked for in the last path segment: the dot
  // in /dir.v2/file belongs to the folder, so the type is the generic one.
  for (const auto& [key, type] : std::vector<std::pair<std::string_view, std::string_view>>{
           {"/a.woff2", "font/woff2"},
           {"/a.woff", "font/woff"},
           {"/logo.SVG", "image/svg+xml"},
           {"/logo_light.png", "image/png"},
           {"/noext", "application/octet-stream"},
           {"/dir.v2/file", "application/octet-stream"},
       }) {
    EXPECT_EQ(content_type(key), type) << key;
  }
  // A percent sign without two hex digits after it stays as it stands, whether the digits are
  // wrong or the text ends too early.
  for (const auto& [text, decoded] : std::vector<std::pair<std::string_view, std::string_view>>{
           {"%41%2fb", "A/b"}, {"%zz", "%zz"}, {"abc%", "abc%"}, {"%4", "%4"}, {"a%20b", "a b"}}) {
    EXPECT_EQ(percent_decode(text), decoded) << text;
  }
}

}  // namespace
}  // namespace tolvi::assets
