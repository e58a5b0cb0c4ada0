#pragma once
// minisign signatures (Ed25519, through libsodium): the public key the updater trusts and the
// check of a package against the signature its release description carries.
//
// Both arrive as the base64 text of a whole minisign file. A key file is an untrusted comment line
// and the key line (algorithm "Ed", 8-byte key id, 32-byte public key). A signature file is an
// untrusted comment line, the signature line (algorithm "Ed" over the data itself or "ED" over its
// BLAKE2b-512 hash, key id, 64-byte signature), a trusted comment line and the global signature
// (over the signature and the trusted comment's text). Call `sodium_init` before any of this.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tolvi::updater {

struct PublicKey {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, 32> key{};

  // The key id as minisign prints it: 16 upper-case hex digits, the bytes read little-endian.
  std::string id_text() const;
};

// Fails with "invalid public key: …".
std::expected<PublicKey, std::string> read_public_key(std::string_view base64_key_file);

// Succeeds only when the signature was made by `key` over `data` and its trusted comment is the
// one signed with it. Fails with "invalid signature: …" for a signature text that does not read,
// and with the reason the check failed otherwise.
std::expected<void, std::string> verify_signature(std::string_view data, std::string_view base64_signature_file,
                                                  const PublicKey& key);

}  // namespace tolvi::updater
