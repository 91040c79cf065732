// The records that the run passes from step to step: a user's standing, the
// table of kept users, the ten selected for the bulletin and the shading codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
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

// A vector whose new elements of a plain type are left unset, so that making
// room for what is written next costs no pass that zeroes it.
template <typename T>
struct LeftUnset : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = LeftUnset<U>;
  };
  LeftUnset() = default;
  template <typename U>
  LeftUnset(const LeftUnset<U>&) {}
  template <typename U>
  void construct(U* at) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};
template <typename T>
using UnsetVector = std::vector<T, LeftUnset<T>>;

// The kept users as a run holds them. While the scan runs: the total of each
// in file order, in as few bytes as the totals so far need (two on a board of
// 16-bit counts), and the numbers of the records left out, from which every
// kept user's record number follows; and the eleven highest positive totals
// with their users' keys, which tell whether the ten places are fixed
// whatever the sort does with equal totals. Only when they are not, the sort
// needs the keys of all: they are made from the totals then. So the memory a
// run touches grows by two to eight bytes a user, however their totals tie,
// and nothing else of a user is held: the ranking names its ten by their
// keys, and their records are read again.
class KeptUsers {
 public:
  // The highest totals counted: the ten places and the one below them.
  static constexpr size_t kHighest = 11;

  // Keeps a user of this record, after all those kept before; records
  // passed over are left out. False when a record number is beyond what a
  // key can hold.
  bool Keep(int64_t total, uint32_t record);
  // Room for the totals of this many records, taken only as they are kept.
  void Reserve(size_t records);

  // The scan's own way to keep a buffer of users, before MakeKeys() is first
  // asked for, with no test or copy a user beyond what it needs: the users
  // among count records of size bytes from records on, the first of them
  // record number, of which total(record) is the total and excluded(record)
  // whether it is left out. Returns how many records it got through: all of
  // them, or up to the first kept user whose number a key cannot hold.
  template <typename Total, typename Excluded>
  size_t KeepRecords(const uint8_t* records, size_t size, size_t count, uint32_t number,
                     Total total, Excluded excluded) {
    LeaveOutUpTo(number);
    const size_t numbered =
        number > StandingKey::kMaxIndex ? 0 : size_t{StandingKey::kMaxIndex} + 1 - number;
    const size_t end = count < numbered ? count : numbered;
    size_t done = 0;
    for (;;) {
      if (width_ == 2) {
        done = Fill<uint16_t>(records, size, done, end, number, total, excluded);
      } else if (width_ == 4) {
        done = Fill<int32_t>(records, size, done, end, number, total, excluded);
      } else {
        done = Fill<int64_t>(records, size, done, end, number, total, excluded);
      }
      if (done == end) break;
      Widen();
    }
    // Beyond the numbers a key holds, only records left out may follow.
    for (; done < count && excluded(records + done * size); ++done) {
      left_out_.push_back(number + static_cast<uint32_t>(done));
    }
    next_record_ = number + static_cast<uint32_t>(done);
    return done;
  }

  // The kept users' keys in file order. The first call, once the scan is
  // done, turns the totals into keys where they lie and lets go of the
  // numbers of the records left out; later calls return the same keys, which
  // the ranking may have reordered. Not to be asked for once TopFromTotals
  // has sorted the totals.
  std::span<StandingKey> MakeKeys();
  size_t Size() const { return kept_; }
  // Lets go of the kept user at this place among the keys.
  void Forget(size_t position);
  // Whether the places of the ten highest totals are fixed whatever order
  // the sort gives equal totals: no positive total among the eleven highest
  // occurs twice. Then no sort is needed.
  bool TopIsFixed() const;
  // Counts the highest totals afresh from the keys, once they have changed.
  void Recount();
  // The keys of the users with the ten highest totals, highest first, when
  // TopIsFixed().
  std::vector<StandingKey> FixedTop() const;
  // What TopFromTotals did.
  enum class FromTotals {
    kNamed,     // *top holds the ten
    kNeedKeys,  // the room is as it was: the keys must be made and sorted
    kUnnamed,   // no ten can be named, which only a fault of this program causes
  };
  // The keys that the sort of all keys and the selection would give, found
  // by sorting the totals where they lie and following only the users who
  // can reach the ten places, when those are few and the totals narrower
  // than a key. Once it has sorted, the room tells no user's record: the
  // keys are not to be made, and a later call names nothing.
  FromTotals TopFromTotals(std::vector<StandingKey>* top);

 private:
  // Keeps records first to end of those from number on, up to the first
  // whose total this width cannot hold; returns where it stopped.
  template <typename Stored, typename Total, typename Excluded>
  size_t Fill(const uint8_t* records, size_t size, size_t first, size_t end, uint32_t number,
              Total total, Excluded excluded) {
    const size_t out = left_out_.size(), room = end - first;
    MakeRoom(kept_ + room);
    ReadyRoom((kept_ + room) * sizeof(Stored));
    left_out_.resize(out + room);
    Stored* next = reinterpret_cast<Stored*>(room_.get()) + kept_;
    Stored* const start = next;
    uint32_t* next_out = left_out_.data() + out;
    int64_t least = least_;
    const uint8_t* record = records + first * size;
    size_t k = first;
    for (; k < end; ++k, record += size) {
      const int64_t user_total = total(record);
      if (!Holds<Stored>(user_total)) break;
      const bool left_out = excluded(record);
      // Both written either way and kept as the user is, which spares a
      // branch that a board's deleted users would make hard to foresee.
      *next = static_cast<Stored>(user_total);
      next += !left_out;
      *next_out = number + static_cast<uint32_t>(k);
      next_out += left_out;
      if (user_total > least && !left_out) {
        least = CountAmongTheHighest(StandingKey(user_total, number + static_cast<uint32_t>(k)));
      }
    }
    kept_ += static_cast<size_t>(next - start);
    left_out_.resize(static_cast<size_t>(next_out - left_out_.data()));
    return k;
  }
  template <typename Stored>
  static bool Holds(int64_t total) {
    return static_cast<int64_t>(static_cast<Stored>(total)) == total;
  }
  // Holds the totals so far in the next wider form, where they lie.
  void Widen();
  // Room for the totals or keys of this many users.
  void MakeRoom(size_t users);
  // Makes the room's first bytes ready to be written, and a little beyond,
  // in one call where the system can: fresh memory otherwise stops the
  // scan at each of its pages.
  void ReadyRoom(size_t bytes);
  // Counts the key among the highest totals, given one above least_, and
  // returns the new least_.
  int64_t CountAmongTheHighest(StandingKey key);
  void LeaveOutUpTo(uint32_t record);
  template <typename Stored>
  FromTotals TopFromTotalsOf(std::vector<StandingKey>* top);

  // Room for a key a user, in which the totals are held while the scan runs
  // and each user's key is made where its total lay: the memory touched
  // grows with the bytes each total needs, and the keys take no more.
  std::unique_ptr<std::byte[]> room_;
  size_t room_users_ = 0;
  size_t ready_ = 0;  // bytes of the room made ready
  size_t kept_ = 0;
  int width_ = 2;                   // bytes a total, until they are keys
  bool keyed_ = false;              // the room holds the kept users' keys
  UnsetVector<uint32_t> left_out_;  // ascending
  uint32_t next_record_ = 0;        // the one after the last record seen
  bool scrambled_ = false;          // the totals sorted where they lay
  // The highest positive totals so far, least first, as keys of users who
  // hold them; of users with equal totals, any. They lie in a window of a
  // larger room, so that a new highest, which every user of a board in
  // ascending order is, moves the window on by one instead of moving the
  // others down; in a room of eight times as many, they are moved back to
  // its start once every 77 new highest.
  StandingKey* Highest() { return highest_room_.data() + highest_from_; }
  const StandingKey* Highest() const { return highest_room_.data() + highest_from_; }
  std::array<StandingKey, 8 * kHighest> highest_room_{};
  size_t highest_from_ = 0;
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
