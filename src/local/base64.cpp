#include "local/base64.h"

#include <array>
#include <cstdint>

namespace ostrel::local {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Cached entries hold megabytes of base64: one table look-up per character.
constexpr std::array<int8_t, 256> kSextets = [] {
  std::array<int8_t, 256> table{};
  table.fill(-1);
  for (size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}();

int SextetOf(char c) { return kSextets[static_cast<unsigned char>(c)]; }

// A group of four characters is the OR of one look-up each: the sextet in its
// place among the group's 24 bits, or, for a character outside the alphabet,
// bit 24, which no sextet reaches. The groups' ORs, gathered, tell at the end
// whether any character was stray, with no test per group.
constexpr uint32_t kStray = 1u << 24;
template <int Shift>
constexpr std::array<uint32_t, 256> PlacedSextets() {
  std::array<uint32_t, 256> table{};
  table.fill(kStray);
  for (size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint32_t>(i) << Shift;
  }
  return table;
}
constexpr auto kFirst = PlacedSextets<18>(), kSecond = PlacedSextets<12>(), kThird = PlacedSextets<6>(),
               kFourth = PlacedSextets<0>();

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (size_t j = 0; j < 3; ++j)
      group = (group << 8) | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0u);
    for (size_t j = 0; j < 4; ++j)
      out += j <= n ? kAlphabet[(group >> (18 - 6 * j)) & 0x3f] : '=';
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  auto written = Base64DecodeInto(text, out.data(), true);
  if (!written) return std::nullopt;
  out.resize(*written);
  return out;
}

std::optional<size_t> Base64DecodeInto(std::string_view text, char* out, bool last) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t written = 0;
  // Every group before the last has no padding.
  const size_t whole = last && !text.empty() ? text.size() - 4 : text.size();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  uint32_t seen = 0;
  for (size_t i = 0; i < whole; i += 4, written += 3) {
    const uint32_t group = kFirst[in[i]] | kSecond[in[i + 1]] | kThird[in[i + 2]] | kFourth[in[i + 3]];
    seen |= group;
    out[written] = static_cast<char>(group >> 16);
    out[written + 1] = static_cast<char>(group >> 8 & 0xff);
    out[written + 2] = static_cast<char>(group & 0xff);
  }
  if ((seen & kStray) != 0) return std::nullopt;
  if (whole == text.size()) return written;
  size_t pad = 0;
  uint32_t group = 0;
  for (size_t j = 0; j < 4; ++j) {
    char c = text[whole + j];
    if (c == '=' && j >= 2) {
      ++pad;
      group <<= 6;
      continue;
    }
    int v = SextetOf(c);
    if (v < 0 || pad > 0) return std::nullopt;
    group = (group << 6) | static_cast<uint32_t>(v);
  }
  // Bits below the last full byte must be zero in canonical text.
  if ((pad == 1 && (group & 0xff) != 0) || (pad == 2 && (group & 0xffff) != 0)) return std::nullopt;
  for (size_t j = 0; j < 3 - pad; ++j) out[written++] = static_cast<char>((group >> (16 - 8 * j)) & 0xff);
  return written;
}

}  // namespace ostrel::local
