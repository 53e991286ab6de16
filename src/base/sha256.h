// SHA-256 (FIPS 180-4) and HMAC-SHA256 (RFC 2104) of our own. Cache keys are
// hashed on every run and AWS requests are signed with these; a few dozen
// lines spare every run the loading of a cryptographic library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

class Sha256 {
 public:
  static constexpr size_t kBlockSize = 64;
  static constexpr size_t kDigestSize = 32;

  Sha256();
  // Adds bytes to the message; may be called any number of times.
  void Update(std::string_view data);
  // The raw 32-byte digest of everything added. The object is spent after it.
  std::string Finish();

 private:
  void Compress(const unsigned char* block);

  std::array<uint32_t, 8> state_;
  std::array<unsigned char, kBlockSize> buffer_{};
  size_t buffered_ = 0;
  uint64_t length_ = 0;  // bytes added
};

// Raw 32-byte digest of `data`.
std::string Sha256Digest(std::string_view data);
// The digest of `data` as 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::string_view data);
// Raw 32-byte HMAC-SHA256 of `data` under `key`.
std::string HmacSha256(std::string_view key, std::string_view data);

}  // namespace ostrel
