#include "ranking.h"

#include <algorithm>

namespace quendril {

namespace {

// The kept users' keys from their totals and the records left out: the kept
// users are the records not left out, in order.
template <typename Stored>
void MakeKeys(const UnsetVector<Stored>& totals, const UnsetVector<uint32_t>& left_out,
              std::vector<StandingKey>& keys) {
  keys.resize(totals.size());
  uint32_t record = 0;
  size_t out = 0;
  for (size_t k = 0; k < totals.size(); ++k, ++record) {
    while (out < left_out.size() && left_out[out] == record) {
      ++out;
      ++record;
    }
    keys[k] = StandingKey(totals[k], record);
  }
}

template <typename Vector>
void LetGo(Vector& vector) {
  Vector().swap(vector);
}

}  // namespace

bool KeptUsers::Keep(int64_t total, uint32_t record) {
  if (record > StandingKey::kMaxIndex) return false;
  if (keyed_) {
    keys_.emplace_back(total, record);
    next_record_ = record + 1;
    if (total > least_) CountAmongTheHighest(keys_.back());
    return true;
  }
  const auto bytes = reinterpret_cast<const uint8_t*>(&total);
  return KeepRecords(
             bytes, 0, 1, record, [total](const uint8_t*) { return total; },
             [](const uint8_t*) { return false; }) == 1;
}

void KeptUsers::Reserve(size_t records) {
  reserved_ = records;
  narrow_.reserve(records);
}

void KeptUsers::LeaveOutUpTo(uint32_t record) {
  for (; next_record_ < record; ++next_record_) left_out_.push_back(next_record_);
}

void KeptUsers::Widen() {
  if (width_ == 2) {
    wide_.reserve(std::max(reserved_, narrow_.size()));
    wide_.assign(narrow_.begin(), narrow_.end());
    LetGo(narrow_);
    width_ = 4;
  } else {
    widest_.reserve(std::max(reserved_, wide_.size()));
    widest_.assign(wide_.begin(), wide_.end());
    LetGo(wide_);
    width_ = 8;
  }
}

size_t KeptUsers::Size() const {
  if (keyed_) return keys_.size();
  return width_ == 2 ? narrow_.size() : width_ == 4 ? wide_.size() : widest_.size();
}

std::vector<StandingKey>& KeptUsers::Keys() {
  if (keyed_) return keys_;
  if (width_ == 2) MakeKeys(narrow_, left_out_, keys_);
  if (width_ == 4) MakeKeys(wide_, left_out_, keys_);
  if (width_ == 8) MakeKeys(widest_, left_out_, keys_);
  LetGo(narrow_);
  LetGo(wide_);
  LetGo(widest_);
  LetGo(left_out_);
  keyed_ = true;
  return keys_;
}

int64_t KeptUsers::CountAmongTheHighest(StandingKey key) {
  size_t at = 0;
  if (highest_count_ < kHighest) {
    at = highest_count_++;
    for (; at > 0 && highest_[at - 1].Total() > key.Total(); --at) highest_[at] = highest_[at - 1];
  } else if (key.Total() >= highest_.back().Total()) {
    // A new highest, as every user is on a board in ascending order: the
    // least of them gives way, and the others move down at once.
    std::copy(highest_.begin() + 1, highest_.end(), highest_.begin());
    at = kHighest - 1;
  } else {
    for (; at + 1 < kHighest && highest_[at + 1].Total() < key.Total(); ++at)
      highest_[at] = highest_[at + 1];
  }
  highest_[at] = key;
  if (highest_count_ == kHighest) least_ = highest_[0].Total();
  return least_;
}

bool KeptUsers::TopIsFixed() const {
  for (size_t k = 1; k < highest_count_; ++k) {
    if (highest_[k - 1].Total() == highest_[k].Total()) return false;
  }
  return true;
}

void KeptUsers::Recount() {
  highest_count_ = 0;
  least_ = 0;
  for (const StandingKey key : Keys()) {
    if (key.Total() > least_) CountAmongTheHighest(key);
  }
}

std::vector<StandingKey> KeptUsers::FixedTop() const {
  // Each of the ten highest totals is one user's, and the eleventh is below
  // them all, so the keys counted are those users'.
  std::vector<StandingKey> top;
  for (size_t k = highest_count_; k > 0 && top.size() < static_cast<size_t>(kTopSlots); --k)
    top.push_back(highest_[k - 1]);
  return top;
}

int32_t TopPositionsFrom(int32_t kept) { return kept > kTopSlots ? kept - kTopSlots : 0; }

std::vector<StandingKey> TopKeys(KeptUsers& kept) {
  if (kept.TopIsFixed()) return kept.FixedTop();
  auto& keys = kept.Keys();
  const auto count = static_cast<int32_t>(keys.size());
  SortStandings(keys, 0, count - 1, TopPositionsFrom(count));
  std::vector<StandingKey> top;
  for (int32_t k = count - 1; k >= TopPositionsFrom(count); --k) {
    if (keys[static_cast<size_t>(k)].Total() > 0) top.push_back(keys[static_cast<size_t>(k)]);
  }
  return top;
}

}  // namespace quendril
