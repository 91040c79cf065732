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

// What the sort needs of a kept user: the total, and the number of its record
// in the file, packed into one word so that the table of a large board stays
// small. The sort compares totals alone, so it orders keys exactly as it
// would order the whole standings; and the record numbers of the kept users
// rise in file order, as their places in the table do.
class StandingKey {
 public:
  static constexpr int kIndexBits = 28;
  static constexpr uint32_t kMaxIndex = (uint32_t{1} << kIndexBits) - 1;

  StandingKey() = default;
  // The total is at most three 32-bit counts, so both fit.
  StandingKey(int64_t total, uint32_t index)
      : bits_(total * (int64_t{1} << kIndexBits) + static_cast<int64_t>(index)) {}
  int64_t Total() const { return bits_ >> kIndexBits; }
  uint32_t Index() const { return static_cast<uint32_t>(bits_ & kMaxIndex); }

 private:
  int64_t bits_ = 0;
};

// The kept users as a run holds them: a key for each and nothing else, so
// that the memory a run takes is a word a user however their totals tie; and
// the eleven highest positive totals among them, which tell whether the ten
// places are fixed whatever the sort does with equal totals. The ranking
// names its ten by their keys, and their records are read again then.
class KeptUsers {
 public:
  // The highest totals counted: the ten places and the one below them.
  static constexpr size_t kHighest = 11;

  // False when a record number is beyond what a key can hold.
  bool Keep(int64_t total, uint32_t record) {
    if (record > StandingKey::kMaxIndex) return false;
    const StandingKey key(total, record);
    keys_.push_back(key);
    if (total > least_) CountAmongTheHighest(key);
    return true;
  }
  // Keeps the entry's total as the next record's.
  bool Keep(const StandingEntry& entry) {
    return Keep(entry.Total, static_cast<uint32_t>(keys_.empty() ? 0 : keys_.back().Index() + 1));
  }
  void Reserve(size_t users) { keys_.reserve(users); }

  // The scan's own way to keep a buffer of users, with no test or copy a
  // user beyond what it needs: room for `most` more keys, written in place
  // and counted with Count as they are; Take(end) keeps those before end.
  StandingKey* Room(size_t most) {
    const size_t size = keys_.size();
    keys_.resize(size + most);
    return keys_.data() + size;
  }
  void Take(const StandingKey* end) { keys_.resize(static_cast<size_t>(end - keys_.data())); }
  // Below this total a user changes nothing of the highest.
  int64_t Least() const { return least_; }
  // Counts the key among the highest totals, given one above Least(), and
  // returns the new Least().
  int64_t CountAmongTheHighest(StandingKey key);

  std::vector<StandingKey>& Keys() { return keys_; }
  const std::vector<StandingKey>& Keys() const { return keys_; }
  size_t Size() const { return keys_.size(); }
  // Whether the places of the ten highest totals are fixed whatever order
  // the sort gives equal totals: no positive total among the eleven highest
  // occurs twice. Then no sort is needed.
  bool TopIsFixed() const;
  // Counts the highest totals afresh from the keys, once they have changed.
  void Recount();
  // The keys of the users with the ten highest totals, highest first, when
  // TopIsFixed().
  std::vector<StandingKey> FixedTop() const;

 private:
  std::vector<StandingKey> keys_;
  // The highest positive totals so far, least first, as keys of users who
  // hold them; of users with equal totals, any.
  std::array<StandingKey, kHighest> highest_{};
  size_t highest_count_ = 0;
  // No total at or below it can be among the highest: 0 until there are
  // eleven, and then the least of them.
  int64_t least_ = 0;
};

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
