#include "ranking.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform.h"

namespace quendril {

namespace {

// Each of count values of type From at room becomes a value of type To, in
// place: from the last on, so that none is written over before it is read.
// Copied as bytes, since the room changes what it holds.
template <typename From, typename To, typename Make>
void Remake(std::byte* room, size_t count, Make make) {
  static_assert(sizeof(To) >= sizeof(From));
  for (size_t k = count; k-- > 0;) {
    From from;
    std::memcpy(&from, room + k * sizeof(From), sizeof from);
    const To to = make(from, k);
    std::memcpy(room + k * sizeof(To), &to, sizeof to);
  }
}

// The record numbers of the users who can reach the ten places, by the
// place in the totals being sorted where each stands now. Open
// addressing on the place, kept at most half full, so a lookup tests a slot
// or two; the exchanges that move such a user are the sort's most frequent
// steps on a board where many tie at the top.
class FollowedUsers {
 public:
  explicit FollowedUsers(size_t most) {
    size_t slots = 2;
    while (slots < 2 * most) slots *= 2;
    slots_.assign(slots, Slot{});
    mask_ = slots - 1;
  }

  void Add(int32_t place, uint32_t record) {
    size_t at = Home(place);
    while (slots_[at].Place >= 0) at = (at + 1) & mask_;
    slots_[at] = {place, record};
  }

  // The record of the user at this place, if it is one followed.
  std::optional<uint32_t> At(int32_t place) const {
    const size_t at = Find(place);
    if (slots_[at].Place < 0) return std::nullopt;
    return slots_[at].Record;
  }

  // The users at a and b exchange places, either of them followed or both.
  // Kept out of the sort's loops, which call it rarely: inlined, it takes
  // registers that the loops' own counters then lack.
  [[gnu::noinline]] void Exchange(int32_t a, int32_t b, bool from_a, bool from_b) {
    if (from_a && from_b) {
      std::swap(slots_[Find(a)].Record, slots_[Find(b)].Record);
    } else if (from_a) {
      Move(a, b);
    } else if (from_b) {
      Move(b, a);
    }
  }

 private:
  struct Slot {
    int32_t Place = -1;  // none
    uint32_t Record = 0;
  };

  size_t Home(int32_t place) const { return (static_cast<uint32_t>(place) * 2654435761u) & mask_; }
  // The slot of the place, or the empty slot where it would be.
  size_t Find(int32_t place) const {
    size_t at = Home(place);
    while (slots_[at].Place >= 0 && slots_[at].Place != place) at = (at + 1) & mask_;
    return at;
  }
  void Move(int32_t from, int32_t to) {
    size_t hole = Find(from);
    const uint32_t record = slots_[hole].Record;
    // Those after the hole that their home allows close it up, so that no
    // lookup stops short at it.
    for (size_t next = (hole + 1) & mask_; slots_[next].Place >= 0; next = (next + 1) & mask_) {
      const size_t home = Home(slots_[next].Place);
      if (((next - home) & mask_) >= ((next - hole) & mask_)) {
        slots_[hole] = slots_[next];
        hole = next;
      }
    }
    slots_[hole] = Slot{};
    Add(to, record);
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

// Beyond this many users who could reach the ten places (a board of equal
// totals), following them costs more than making every key.
constexpr size_t kMostFollowed = size_t{1} << 14;

// The places of the totals at or above reaching among count, in order;
// false once they are more than can be followed. Reaching is one of the
// totals, or 1.
template <typename Stored>
bool PlacesReaching(const Stored* totals, size_t count, Stored reaching,
                    std::vector<int32_t>* places) {
  // A block of entries is counted without a branch an entry, in the width
  // the totals are held in, and looked into only when one of them reaches:
  // on most boards few blocks do.
  constexpr size_t kBlock = 64;
  for (size_t start = 0; start < count; start += kBlock) {
    const Stored* const block = totals + start;
    const size_t size = std::min(count - start, kBlock);
    uint32_t reach = 0;
    for (size_t k = 0; k < size; ++k) reach += block[k] >= reaching ? 1u : 0u;
    if (reach == 0) continue;
    if (places->size() + reach > kMostFollowed) return false;
    for (size_t k = 0; k < size; ++k) {
      if (block[k] >= reaching) places->push_back(static_cast<int32_t>(start + k));
    }
  }
  return true;
}

}  // namespace

bool KeptUsers::Keep(int64_t total, uint32_t record) {
  if (record > StandingKey::kMaxIndex) return false;
  if (keyed_) {
    LeaveOutUpTo(record);
    MakeRoom(kept_ + 1);
    const StandingKey key(total, record);
    std::memcpy(room_.get() + kept_++ * sizeof key, &key, sizeof key);
    next_record_ = record + 1;
    if (total > least_) CountAmongTheHighest(key);
    return true;
  }
  const auto bytes = reinterpret_cast<const uint8_t*>(&total);
  return KeepRecords(
             bytes, 0, 1, record, [total](const uint8_t*) { return total; },
             [](const uint8_t*) { return false; }) == 1;
}

void KeptUsers::Reserve(size_t records) { MakeRoom(records); }

void KeptUsers::MakeRoom(size_t users) {
  if (users <= room_users_) return;
  // Only what is written is taken from the system, so room for every user
  // of the file at once costs nothing until they are kept; a table grown
  // by more is doubled.
  const size_t grown = std::max(users, 2 * room_users_);
  auto room = std::make_unique_for_overwrite<std::byte[]>(grown * sizeof(StandingKey));
  if (kept_ > 0)
    std::memcpy(room.get(), room_.get(),
                kept_ * (keyed_ ? sizeof(StandingKey) : static_cast<size_t>(width_)));
  room_ = std::move(room);
  room_users_ = grown;
  ready_ = 0;
}

void KeptUsers::ReadyRoom(size_t bytes) {
  if (bytes <= ready_) return;
  // A little more each time than the block asks for, so that a board's
  // thousands of blocks take dozens of calls; the room is reserved for every
  // user at once, and only what is made ready is taken.
  constexpr size_t kAhead = size_t{64} << 10;
  const size_t to = std::min(room_users_ * sizeof(StandingKey), std::max(bytes, ready_ + kAhead));
  if (to <= ready_) return;
  System().PrepareForWriting(room_.get() + ready_, to - ready_);
  ready_ = to;
}

void KeptUsers::LeaveOutUpTo(uint32_t record) {
  for (; next_record_ < record; ++next_record_) left_out_.push_back(next_record_);
}

void KeptUsers::Widen() {
  const auto same = [](auto total, size_t) { return static_cast<int64_t>(total); };
  ReadyRoom(kept_ * static_cast<size_t>(width_) * 2);
  if (width_ == 2) {
    Remake<uint16_t, int32_t>(room_.get(), kept_, same);
    width_ = 4;
  } else {
    Remake<int32_t, int64_t>(room_.get(), kept_, same);
    width_ = 8;
  }
}

std::span<StandingKey> KeptUsers::MakeKeys() {
  if (!keyed_ && kept_ > 0) {
    // The kept users are the records not left out, in order: from the last
    // on, each user's record is the next one down that was not left out.
    uint32_t record = next_record_;
    size_t out = left_out_.size();
    const auto key = [&](auto total, size_t) {
      --record;
      while (out > 0 && left_out_[out - 1] == record) {
        --out;
        --record;
      }
      return StandingKey(static_cast<int64_t>(total), record);
    };
    ReadyRoom(kept_ * sizeof(StandingKey));
    if (width_ == 2) Remake<uint16_t, StandingKey>(room_.get(), kept_, key);
    if (width_ == 4) Remake<int32_t, StandingKey>(room_.get(), kept_, key);
    if (width_ == 8) Remake<int64_t, StandingKey>(room_.get(), kept_, key);
    UnsetVector<uint32_t>().swap(left_out_);
  }
  keyed_ = true;
  return {reinterpret_cast<StandingKey*>(room_.get()), kept_};
}

void KeptUsers::Forget(size_t position) {
  const std::span<StandingKey> keys = MakeKeys();
  std::copy(keys.begin() + static_cast<long>(position) + 1, keys.end(),
            keys.begin() + static_cast<long>(position));
  --kept_;
}

int64_t KeptUsers::CountAmongTheHighest(StandingKey key) {
  StandingKey* highest = Highest();
  size_t at = 0;
  if (highest_count_ < kHighest) {
    at = highest_count_++;
    for (; at > 0 && highest[at - 1].Total() > key.Total(); --at) highest[at] = highest[at - 1];
  } else if (key.Total() >= highest[kHighest - 1].Total()) {
    // A new highest: the least of them gives way as the window moves on,
    // and only once the window reaches the end of the room are the others
    // moved, back to its start.
    if (highest_from_ + kHighest == highest_room_.size()) {
      std::copy(highest + 1, highest + kHighest, highest_room_.begin());
      highest_from_ = 0;
    } else {
      ++highest_from_;
    }
    highest = Highest();
    at = kHighest - 1;
  } else {
    for (; at + 1 < kHighest && highest[at + 1].Total() < key.Total(); ++at)
      highest[at] = highest[at + 1];
  }
  highest[at] = key;
  if (highest_count_ == kHighest) least_ = highest[0].Total();
  return least_;
}

bool KeptUsers::TopIsFixed() const {
  const StandingKey* const highest = Highest();
  for (size_t k = 1; k < highest_count_; ++k) {
    if (highest[k - 1].Total() == highest[k].Total()) return false;
  }
  return true;
}

void KeptUsers::Recount() {
  highest_from_ = highest_count_ = 0;
  least_ = 0;
  for (const StandingKey key : MakeKeys()) {
    if (key.Total() > least_) CountAmongTheHighest(key);
  }
}

std::vector<StandingKey> KeptUsers::FixedTop() const {
  // Each of the ten highest totals is one user's, and the eleventh is below
  // them all, so the keys counted are those users'.
  std::vector<StandingKey> top;
  for (size_t k = highest_count_; k > 0 && top.size() < static_cast<size_t>(kTopSlots); --k)
    top.push_back(Highest()[k - 1]);
  return top;
}

KeptUsers::FromTotals KeptUsers::TopFromTotals(std::vector<StandingKey>* top) {
  // Once the totals are sorted where they lay, the room no longer tells
  // which user holds which: the ten are named once.
  if (scrambled_) return FromTotals::kUnnamed;
  if (keyed_) return FromTotals::kNeedKeys;
  if (width_ == 2) return TopFromTotalsOf<uint16_t>(top);
  if (width_ == 4) return TopFromTotalsOf<int32_t>(top);
  // Totals of eight bytes take the room of a key each: the keys made where
  // they lie cost no more than following the users would.
  return FromTotals::kNeedKeys;
}

template <typename Stored>
KeptUsers::FromTotals KeptUsers::TopFromTotalsOf(std::vector<StandingKey>* top) {
  // The ten places hold the ten highest totals, and only a positive one is
  // shown: no user below the tenth highest can be named there.
  const int64_t reaching = highest_count_ >= static_cast<size_t>(kTopSlots)
                               ? std::max<int64_t>(Highest()[highest_count_ - kTopSlots].Total(), 1)
                               : 1;
  Stored* const totals = reinterpret_cast<Stored*>(room_.get());
  std::vector<int32_t> places;
  if (!PlacesReaching(totals, kept_, static_cast<Stored>(reaching), &places))
    return FromTotals::kNeedKeys;
  // Every shown place is then a followed user's: those of a positive total
  // at or above the tenth highest are at least ten, or all of the positive.
  if (reaching > 1 && places.size() < static_cast<size_t>(kTopSlots)) return FromTotals::kNeedKeys;
  FollowedUsers followed(places.size());
  // The kept users are the records not left out, in order: the user at
  // place k has record k + out, where out is the number of records left out
  // below it, counted only for the users followed.
  size_t out = 0;
  for (const int32_t place : places) {
    const auto k = static_cast<size_t>(place);
    while (out < left_out_.size() && left_out_[out] <= k + out) ++out;
    followed.Add(place, static_cast<uint32_t>(k + out));
  }
  // Sorted where they lie: the followed users' records are all the ranking
  // needs of the file order from here on, so no copy is made beside them.
  scrambled_ = true;
  const auto count = static_cast<int32_t>(kept_);
  const auto reaches = [totals, reaching](int32_t k) {
    return static_cast<int64_t>(totals[k]) >= reaching;
  };
  SortTopPlaces<TotalRanks<Stored>>(totals, count, TopPositionsFrom(count),
                                    [&followed, reaches](int32_t a, int32_t b) {
                                      const bool from_a = reaches(a), from_b = reaches(b);
                                      if (from_a || from_b) followed.Exchange(a, b, from_a, from_b);
                                    });
  top->clear();
  for (int32_t k = count - 1; k >= TopPositionsFrom(count); --k) {
    const int64_t total = static_cast<int64_t>(totals[k]);
    if (total <= 0) continue;
    const std::optional<uint32_t> found = followed.At(k);
    // Every shown place holds a followed user: one that does not is a fault
    // of this program, and no ten are named.
    if (!found) return FromTotals::kUnnamed;
    top->push_back(StandingKey(total, *found));
  }
  return FromTotals::kNamed;
}

int32_t TopPositionsFrom(int32_t kept) { return kept > kTopSlots ? kept - kTopSlots : 0; }

std::optional<std::vector<StandingKey>> TopKeys(KeptUsers& kept, RankingPath* taken) {
  RankingPath unused;
  RankingPath& path = taken != nullptr ? *taken : unused;
  path = RankingPath::kFixedTop;
  if (kept.TopIsFixed()) return kept.FixedTop();
  path = RankingPath::kSortedTotals;
  std::vector<StandingKey> top;
  const KeptUsers::FromTotals found = kept.TopFromTotals(&top);
  if (found == KeptUsers::FromTotals::kUnnamed) return std::nullopt;
  if (found == KeptUsers::FromTotals::kNamed) return top;
  path = RankingPath::kSortedKeys;
  std::span<StandingKey> keys = kept.MakeKeys();
  const auto count = static_cast<int32_t>(keys.size());
  SortTopPlaces<KeyRanks>(keys.data(), count, TopPositionsFrom(count), [](int32_t, int32_t) {});
  for (int32_t k = count - 1; k >= TopPositionsFrom(count); --k) {
    if (keys[static_cast<size_t>(k)].Total() > 0) top.push_back(keys[static_cast<size_t>(k)]);
  }
  return top;
}

}  // namespace quendril
