// minisign public keys and signatures as the updater reads them. The input is a key file, a NUL,
// a signature file, a NUL, then the signed data. Both files arrive base64-encoded, as the update
// settings and release descriptions carry them: with the first byte odd the files are taken as
// they stand, else they are encoded first, so the engine works on the lines inside.
#include <sodium.h>

#include <string>

#include "platform/updater/minisign.hpp"
#include "tests/fuzz/fuzz.hpp"
#include "tests/support/base64.hpp"

using namespace tolvi;

using tolvi::testing::base64;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::check(sodium_init() >= 0, "libsodium starts");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool as_given = data[0] & 1;
  const auto texts = fuzz::parts(fuzz::text(data + 1, size - 1), 3);
  const std::string key_file = as_given ? std::string(texts[0]) : base64(texts[0]);
  const std::string signature_file = as_given ? std::string(texts[1]) : base64(texts[1]);

  auto key = updater::read_public_key(key_file);
  if (!key) {
    fuzz::check(key.error().starts_with("invalid public key: "), "a refused key says so");
    return 0;
  }
  fuzz::check(key->id_text().size() == 16, "a key id prints as 16 hex digits");
  auto verified = updater::verify_signature(texts[2], signature_file, *key);
  if (verified) {
    fuzz::check(updater::verify_signature(texts[2], signature_file, *key).has_value(), "a check is repeatable");
  }
  return 0;
}
