/*
 * Checks the hash, the keyed hash and the run seed built for a token against fixed expected
 * values. Digests pass through one hex helper, so a mismatch prints as readable text, while seeds
 * are compared directly as 64-bit numbers. The tests share no state and can run in any order.
 */
#include "engine/hmac.h"

#include <gtest/gtest.h>

#include <string>

#include "core/player_identity.h"

namespace zel {
namespace {

std::string hexOf(const Sha256Digest& d) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : d) {
    // High half first: the byte 0xe3 gives 'e', then '3'. The byte is unsigned, so both indexes
    // stay within 0 to 15.
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// The published test vectors (FIPS 180-2, RFC 4231), across the padding
// boundaries and a key longer than a block.
TEST(Sha256, MatchesThePublishedVectors) {
  // The 56-letter message needs 65 bytes with its marker and length, so padding spills into a
  // second 64-byte block.
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(hexOf(sha256(c.message)), c.digest) << c.message.size();
}

TEST(HmacSha256, MatchesRfc4231) {
  const struct {
    std::string key, message;
    const char* mac;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const auto& c : cases) EXPECT_EQ(hexOf(hmacSha256(c.key, c.message)), c.mac) << c.message;
}

// Pinned: a seed made on any host, with any compiler, is these bits.
TEST(RunSeed, IsTheHmacOfTheNonceUnderTheToken) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(runSeedFor(token, 0), 0xe488aaa3ca490d6aULL);
  // Unlike zero, this nonce reads differently with its bytes reversed, so a change of byte order
  // shows here.
  EXPECT_EQ(runSeedFor(token, 0x1122334455667788ULL), 0x28cd66192d92f630ULL);
  EXPECT_NE(runSeedFor("fedcba9876543210fedcba9876543210", 0), runSeedFor(token, 0));
}

}  // namespace
}  // namespace zel
