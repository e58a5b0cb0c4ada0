/*
 * Checks `verify_signature` and `read_public_key` against keys and signatures made by the real
 * minisign program. A signature travels as base64 text of a whole four-line file, and its second
 * line is base64 again, so the helpers peel off both layers, alter one part and wrap it up again.
 * Each altered input must fail with the message for that part, not just fail.
 */
#include "platform/updater/minisign.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "context/app_context.hpp"
#include "tests/platform/updater/support/fixtures.hpp"

namespace tolvi::updater {
namespace {

using testing::base64;
using testing::SigningKey;

std::string decode(std::string_view text) {
  // Base64 turns four characters into at most three bytes, so the length of the text is always
  // room enough; the string is cut to the real length afterwards. Callers must pass valid base64,
  // without line breaks.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                    &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(length);
  return out;
}

// The signature file with line `index` (0 to 3) replaced.
std::string with_line(const std::string& signature, std::size_t index, const std::string& line) {
  auto file = decode(signature);
  std::vector<std::string> lines;
  // Splits at each newline. The file has to end with one: `end + 1` is then the size of the file,
  // which ends the loop.
  for (std::size_t start = 0; start < file.size();) {
    auto end = file.find('\n', start);
    lines.push_back(file.substr(start, end - start));
    start = end + 1;
  }
  lines.at(index) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return base64(out);
}

struct Minisign : ::testing::Test {
  SigningKey signer;
  // Depends on `signer`, which must therefore be declared first. Each test gets a fresh key pair.
  PublicKey key = read_public_key(signer.public_key()).value();
  const std::string data = "the package bytes\n";
};

TEST_F(Minisign, PrehashedAndLegacySignaturesOfTheTrustedKeyVerify) {
  EXPECT_TRUE(verify_signature(data, signer.sign(data), key).has_value());
  // A legacy signature covers the data itself, a prehashed one a hash of it; the file's algorithm
  // bytes tell them apart.
  EXPECT_TRUE(verify_signature(data, signer.sign(data, /*legacy=*/true), key).has_value());
}

TEST_F(Minisign, AnyChangeToDataSignatureOrTrustedCommentFails) {
  auto signature = signer.sign(data);
  auto lines = decode(signature);
  auto signature_line = lines.substr(lines.find('\n') + 1);
  signature_line = signature_line.substr(0, signature_line.find('\n'));
  auto raw = decode(signature_line);
  // The decoded line has 2 algorithm bytes, 8 bytes of key id and 64 of signature, so index 20
  // lies inside the signature. The key id still matches, and the error is about the contents, not
  // about the key.
  raw[20] ^= 1;  // one bit of the Ed25519 signature

  SigningKey other;
  struct Case {
    std::string name, data, signature, error;
  };
  // In the case of the changed comment the signature of the data is intact, so only the second
  // signature can reveal it. "Xx" replaces just the two algorithm bytes.
  for (const auto& c : std::vector<Case>{
           {"tampered data", data + " ", signature, "the package signature does not match its contents"},
           {"tampered signature", data, with_line(signature, 1, base64(raw)),
            "the package signature does not match its contents"},
           {"changed trusted comment", data, with_line(signature, 2, "trusted comment: tolvi 9.9.9"),
            "the trusted comment's signature does not match"},
           {"another key", data, other.sign(data),
            "the package was signed with key " + read_public_key(other.public_key())->id_text() +
                ", not with the trusted key " + key.id_text()},
           {"not base64", data, "%%%", "invalid signature: not base64 text"},
           {"a key file", data, signer.public_key(), "invalid signature: not a minisign signature file"},
           {"unknown algorithm", data, with_line(signature, 1, base64("Xx" + raw.substr(2))),
            "invalid signature: unknown algorithm `Xx`"},
           {"empty", data, "", "invalid signature: not a minisign signature file"},
       }) {
    auto verified = verify_signature(c.data, c.signature, key);
    ASSERT_FALSE(verified.has_value()) << c.name;
    EXPECT_EQ(verified.error(), c.error) << c.name;
  }
}

TEST(MinisignKey, TheContextsKeyReadsAndBrokenKeysDoNot) {
  auto context = context::build_app_context();
  auto key = read_public_key((*context.plugin("updater"))["pubkey"].get<std::string>());
  ASSERT_TRUE(key.has_value()) << key.error();
  // The id is pinned here, so changing the key in the application's settings means changing this
  // line too.
  EXPECT_EQ(key->id_text(), "03D4FF7C50432A7B");

  for (std::string_view bad : {"", "!!", "dW50cnVzdGVk"}) EXPECT_FALSE(read_public_key(bad).has_value()) << bad;
  auto one_line = base64("untrusted comment: minisign public key\n");
  EXPECT_EQ(read_public_key(one_line).error(), "invalid public key: not a minisign key file");
  // Two lines as required, but the second decodes to 15 bytes, where a key line needs 42: 2 for
  // the algorithm, 8 for the id and 32 for the key.
  auto short_key = base64("untrusted comment: x\n" + base64("Ed12345678short") + "\n");
  EXPECT_EQ(read_public_key(short_key).error(), "invalid public key: the key line does not read");
}

}  // namespace
}  // namespace tolvi::updater
