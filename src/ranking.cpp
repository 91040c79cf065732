#include "ranking.h"

#include <algorithm>

namespace quendril {

int64_t KeptUsers::CountAmongTheHighest(StandingKey key) {
  size_t at = 0;
  if (highest_count_ < kHighest) {
    at = highest_count_++;
    for (; at > 0 && highest_[at - 1].Total() > key.Total(); --at) highest_[at] = highest_[at - 1];
  } else {
    // The least of them gives way.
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
  for (const StandingKey key : keys_) {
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
