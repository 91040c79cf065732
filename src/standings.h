// The records that the run passes from step to step: a user's standing, the
// table of kept users, the ten selected for the bulletin and the shading codes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quendril {

// A length-prefixed CP437 string as the BBS stores it. Storing text into a
// field of capacity N keeps its first N bytes.
template <int N>
struct CountedString {
  uint8_t Length = 0;
  std::array<char, N> Text{};

  void Assign(std::string_view text) {
    Length = static_cast<uint8_t>(text.size() < N ? text.size() : N);
    for (int k = 0; k < Length; ++k) Text[k] = text[k];
  }
  std::string_view View() const { return {Text.data(), Length}; }
};

constexpr int kNameCapacity = 36;

// Counts as stored, which are 32 bits wide in the newer generations; their
// total needs 64.
struct StandingEntry {
  int32_t Posts = 0;
  int32_t Calls = 0;
  int32_t Uploads = 0;
  int64_t Total = 0;
  CountedString<kNameCapacity> Name;
};

// Entries in the order the scan kept them until the sort orders them; the
// number of entries is the kept count. It holds every kept user: a busy board
// keeps more than the 900 of old, and each of them competes for the bulletin.
using StandingsTable = std::vector<StandingEntry>;

constexpr int kTopSlots = 10;

struct TopTen {
  std::array<StandingEntry, kTopSlots> Slots{};
  int32_t TopCount = 0;
};

// The two colour codes written after a "|" for the two sides of every box.
struct Shades {
  std::string_view ShadeA;
  std::string_view ShadeB;
};

}  // namespace quendril
