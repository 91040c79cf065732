// The records that the run passes from step to step: a user's standing, the
// table of kept users, the ten selected for the bulletin and the shading codes.
#pragma once

#include <array>
#include <climits>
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

// The kept users as a run holds them: a key for each, and the whole standing
// of a few that may still reach the bulletin: those with a positive total
// above the tenth highest seen so far, and of the users tied with that tenth
// total only the latest few thousand, so that the memory a run takes does
// not grow with the number of ties. A winner whose standing was let go is
// read from the file again once the ranking has named it.
class KeptUsers {
 public:
  // The most users tied with the tenth highest total whose standings are
  // kept.
  static constexpr size_t kTiedDetails = 4096;

  // False when a record number is beyond what a key can hold. The whole
  // standing is made, by whole(), only for a user who may still be shown.
  template <typename MakeEntry>
  bool Keep(int64_t total, uint32_t record, MakeEntry&& whole) {
    if (record > StandingKey::kMaxIndex) return false;
    keys_.emplace_back(total, record);
    if (MayBeShown(total)) KeepDetail(record, whole());
    return true;
  }
  // Keeps the entry as the next record's.
  bool Keep(const StandingEntry& entry) {
    const auto record = static_cast<uint32_t>(keys_.empty() ? 0 : keys_.back().Index() + 1);
    return Keep(entry.Total, record, [&entry]() -> const StandingEntry& { return entry; });
  }
  void Reserve(size_t users) { keys_.reserve(users); }

  std::vector<StandingKey>& Keys() { return keys_; }
  const std::vector<StandingKey>& Keys() const { return keys_; }
  size_t Size() const { return keys_.size(); }
  // How many whole standings it holds.
  size_t StandingsHeld() const { return details_.size(); }
  // The standing kept of this record, or null when it was let go.
  const StandingEntry* Find(uint32_t record) const;
  // Takes the standing of a record read again, for the selection to find.
  void Remember(uint32_t record, const StandingEntry& entry);
  // Lets go of the standing of a record that is no longer kept.
  void Forget(uint32_t record);
  // Whether the places of the ten highest totals are fixed whatever order
  // the sort gives equal totals: no positive total among the eleven highest
  // occurs twice. Then no sort is needed.
  bool TopIsFixed() const;
  // Counts the highest totals afresh from the keys, once they have changed.
  void Recount();
  // The kept users with the ten highest totals, highest first, when
  // TopIsFixed(): the keys of their standings.
  std::vector<StandingKey> FixedTop() const;

 private:
  // Below the tenth highest total so far, a user can never be among the ten
  // highest, whatever follows; nor can a total of 0 or less be shown. Most
  // users of a large board are told apart by the first test, inline.
  bool MayBeShown(int64_t total) {
    if (total <= 0 || (highest_count_ == highest_.size() && total < highest_[0])) {
      if (total > eleventh_) eleventh_ = total;
      return false;
    }
    CountAmongTheHighest(total);
    return true;
  }
  void CountAmongTheHighest(int64_t total);
  void KeepDetail(uint32_t record, const StandingEntry& entry);
  void LetGoOfTheBelow();

  std::vector<StandingKey> keys_;
  std::vector<uint32_t> detail_index_;  // ascending
  std::vector<StandingEntry> details_;
  std::array<int64_t, 10> highest_{};  // the ten highest totals so far, a min-heap
  size_t highest_count_ = 0;
  int64_t eleventh_ = INT64_MIN;  // the highest total not among them
  static constexpr size_t kLeastDetailLimit = 1024;
  size_t detail_limit_ = kLeastDetailLimit;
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
