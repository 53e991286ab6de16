// The program's own SHA-256, HMAC-SHA256 and SHA-1 against the published test
// vectors (FIPS 180-2 examples, RFC 4231), and messages that end on every
// side of a block's padding boundary.
#include <gtest/gtest.h>

#include <string>

#include "base/hex.h"
#include "base/sha1.h"
#include "base/sha256.h"

namespace ostrel {
namespace {

// 56 bytes. With the 0x80 byte and the 8-byte length that makes 65, one too many for a 64-byte
// block, so padding needs a second block.
const std::string k448Bits = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// 112 bytes: one full block and 48 more, which leave room for the padding in the second block.
const std::string k896Bits =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

TEST(Digest, Sha256PublishedVectors) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {k448Bits, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {k896Bits, "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // Labels a failure with the size, since the last message is a million characters long. That one
  // fills exactly 15625 blocks, so its padding stands in a block of its own.
  for (const auto& [message, want] : cases) EXPECT_EQ(Sha256Hex(message), want) << message.size();
}

// The length goes in the same block as the last bytes up to 55 of them; from
// 56 on, padding spills into a block of its own.
TEST(Digest, Sha256AroundThePaddingBoundary) {
  // 55 + 1 + 8 is 64 and fits one block, while 56 gives 65 and needs two. 119 and 120 repeat the
  // same edge one block later: 128 bytes fit two blocks, 129 need a third.
  const std::pair<size_t, const char*> cases[] = {
      {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {65, "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
      {119, "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {120, "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
  };
  for (auto [size, want] : cases) EXPECT_EQ(HexLower(Sha256Digest(std::string(size, 'a'))), want) << size;
}

TEST(Digest, Sha256InPiecesEqualsWhole) {
  const std::string whole = HexLower(Sha256Digest(k896Bits));
  // Runs from 0 to 112 inclusive, so the first or the last piece is empty at the ends, and a cut
  // at 64 falls exactly on a block boundary.
  for (size_t cut = 0; cut <= k896Bits.size(); ++cut) {
    Sha256 hash;
    hash.Update(std::string_view(k896Bits).substr(0, cut));
    // An empty update between the pieces must leave the buffered bytes and the counted length
    // unchanged.
    hash.Update("");
    hash.Update(std::string_view(k896Bits).substr(cut));
    EXPECT_EQ(HexLower(hash.Finish()), whole) << cut;
  }
}

// RFC 4231, test cases 1 to 4, 6 and 7 (case 5 checks a truncated output).
TEST(Digest, HmacSha256Rfc4231) {
  // The key of case 4 is the bytes 1 to 25 in order.
  std::string key4;
  for (char c = 1; c <= 25; ++c) key4 += c;
  // Longer than the 64-byte block, so HMAC first replaces the key with its 32-byte digest; the
  // shorter keys are padded with zeros instead.
  const std::string long_key(131, '\xaa');
  const struct {
    std::string key;
    std::string data;
    const char* want;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {key4, std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {long_key, "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {long_key,
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexLower(HmacSha256(c.key, c.data)), c.want) << c.data;
}

// SHA-1 has the same 64-byte block and 8-byte length field as SHA-256, so these messages meet the
// same padding cases.
TEST(Digest, Sha1PublishedVectors) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {k448Bits, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {k896Bits, "a49b2446a02c645bf419f995b67091253a04a259"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& [message, want] : cases) EXPECT_EQ(HexLower(Sha1Digest(message)), want) << message.size();
}

}  // namespace
}  // namespace ostrel
