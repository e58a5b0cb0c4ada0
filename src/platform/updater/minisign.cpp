/*
 * Reads minisign public keys and checks detached Ed25519 signatures with libsodium. Both inputs
 * arrive as base64 of a whole minisign text file, so each is decoded twice: first the file, then
 * the binary fields on its lines. Sizes are checked before any field is cut out at its fixed
 * offset. A key from `read_public_key` goes to `verify_signature`, which succeeds only when the
 * key id, the data's signature and the trusted comment's signature all match.
 */
#include "platform/updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace tolvi::updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr std::size_t algorithm_size = 2, id_size = 8;

std::optional<std::string> base64_decode(std::string_view text) {
  // Room for the longest possible result: 56 characters give 56 / 4 * 3 + 3 = 45 bytes, of which a
  // 42-byte key line uses 42.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first character outside the alphabet and still
  // reports success. Comparing `end` with the end of the text is what rejects trailing characters,
  // a line feed included.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

// The lines of a minisign file; its last line may or may not end with a line feed.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, so the decoded file must outlive them. Empty lines in the middle
  // are kept and count towards the callers' exact line totals; "a\n" gives one line, not two.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string id_text_of(const unsigned char* id) {
  std::uint64_t value = 0;
  // The id is stored little-endian, so the last byte is taken first: bytes 01 02 00 00 00 00 00 00
  // print as 0000000000000201.
  for (int i = static_cast<int>(id_size) - 1; i >= 0; --i) value = (value << 8) | id[i];
  return fmt::format("{:016X}", value);
}

}  // namespace

std::string PublicKey::id_text() const { return id_text_of(id.data()); }

std::expected<PublicKey, std::string> read_public_key(std::string_view base64_key_file) {
  auto invalid = [](std::string_view why) { return std::unexpected(fmt::format("invalid public key: {}", why)); };
  auto file = base64_decode(base64_key_file);
  if (!file) return invalid("not base64 text");
  auto lines = lines_of(*file);
  if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) return invalid("not a minisign key file");
  auto raw = base64_decode(lines[1]);
  // 2 + 8 + 32 = 42 bytes: algorithm, key id, key.
  if (!raw || raw->size() != algorithm_size + id_size + crypto_sign_PUBLICKEYBYTES)
    return invalid("the key line does not read");
  if (raw->substr(0, algorithm_size) != "Ed") return invalid("not an Ed25519 key");
  PublicKey key;
  std::memcpy(key.id.data(), raw->data() + algorithm_size, id_size);
  std::memcpy(key.key.data(), raw->data() + algorithm_size + id_size, key.key.size());
  return key;
}

std::expected<void, std::string> verify_signature(std::string_view data, std::string_view base64_signature_file,
                                                  const PublicKey& key) {
  auto invalid = [](std::string_view why) { return std::unexpected(fmt::format("invalid signature: {}", why)); };
  auto file = base64_decode(base64_signature_file);
  if (!file) return invalid("not base64 text");
  auto lines = lines_of(*file);
  if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
    return invalid("not a minisign signature file");
  auto signature = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!signature || signature->size() != algorithm_size + id_size + crypto_sign_BYTES)
    return invalid("the signature line does not read");
  if (!global || global->size() != crypto_sign_BYTES) return invalid("the trusted comment's signature does not read");

  auto algorithm = signature->substr(0, algorithm_size);
  if (algorithm != "Ed" && algorithm != "ED") return invalid(fmt::format("unknown algorithm `{}`", algorithm));
  auto id = bytes(*signature) + algorithm_size;
  // The id only selects the key and gives a clearer error on a mismatch; the proof is the
  // signature check below.
  if (std::memcmp(id, key.id.data(), id_size) != 0)
    return std::unexpected(
        fmt::format("the package was signed with key {}, not with the trusted key {}", id_text_of(id), key.id_text()));

  auto sig = std::string_view(*signature).substr(algorithm_size + id_size);
  int checked = 0;
  // "ED" signs the 64-byte BLAKE2b hash of the data, "Ed" the data itself.
  if (algorithm == "ED") {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), bytes(data), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(bytes(sig), hash.data(), hash.size(), key.key.data());
  } else {
    checked = crypto_sign_verify_detached(bytes(sig), bytes(data), data.size(), key.key.data());
  }
  if (checked != 0) return std::unexpected(std::string("the package signature does not match its contents"));

  // The trusted comment is signed together with the signature, so neither can be swapped alone.
  std::string signed_comment(sig);
  // The signed message is the 64 raw signature bytes, then the comment without its prefix or line
  // ending.
  signed_comment += lines[2].substr(trusted_prefix.size());
  if (crypto_sign_verify_detached(bytes(*global), bytes(signed_comment), signed_comment.size(), key.key.data()) != 0)
    return std::unexpected(std::string("the trusted comment's signature does not match"));
  return {};
}

}  // namespace tolvi::updater
