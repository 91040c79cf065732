#include "ranking.h"

#include <functional>

namespace quendril {

void KeptUsers::CountAmongTheHighest(int64_t total) {
  const auto lowest_first = std::greater<int64_t>();
  if (highest_count_ < highest_.size()) {
    highest_[highest_count_++] = total;
    std::push_heap(highest_.begin(), highest_.begin() + highest_count_, lowest_first);
  } else if (total > highest_[0]) {
    std::pop_heap(highest_.begin(), highest_.end(), lowest_first);
    eleventh_ = std::max(eleventh_, highest_.back());
    highest_.back() = total;
    std::push_heap(highest_.begin(), highest_.end(), lowest_first);
  } else {
    eleventh_ = std::max(eleventh_, total);
  }
}

void KeptUsers::KeepDetail(uint32_t record, const StandingEntry& entry) {
  detail_index_.push_back(record);
  details_.push_back(entry);
  if (details_.size() >= detail_limit_) LetGoOfTheBelow();
}

void KeptUsers::LetGoOfTheBelow() {
  const int64_t tenth = highest_count_ == highest_.size() ? highest_[0] : 1;
  // Of the users tied with the tenth total only the latest are kept: which
  // of them win is known only once the ranking is done, and one who was let
  // go is read again then.
  size_t tied = 0;
  for (size_t k = 0; k < details_.size(); ++k) tied += details_[k].Total == tenth;
  size_t skip_tied = tied > kTiedDetails ? tied - kTiedDetails : 0;
  size_t kept = 0;
  for (size_t k = 0; k < details_.size(); ++k) {
    if (details_[k].Total < tenth) continue;
    if (details_[k].Total == tenth && skip_tied > 0) {
      --skip_tied;
      continue;
    }
    detail_index_[kept] = detail_index_[k];
    details_[kept++] = details_[k];
  }
  detail_index_.resize(kept);
  details_.resize(kept);
  // Letting go again only pays once as many more have come.
  detail_limit_ = std::max(kLeastDetailLimit, 2 * kept);
}

const StandingEntry* KeptUsers::Find(uint32_t record) const {
  const auto at = std::lower_bound(detail_index_.begin(), detail_index_.end(), record);
  if (at == detail_index_.end() || *at != record) return nullptr;
  return &details_[static_cast<size_t>(at - detail_index_.begin())];
}

void KeptUsers::Remember(uint32_t record, const StandingEntry& entry) {
  const auto at = std::lower_bound(detail_index_.begin(), detail_index_.end(), record);
  const auto offset = at - detail_index_.begin();
  if (at != detail_index_.end() && *at == record) {
    details_[static_cast<size_t>(offset)] = entry;
    return;
  }
  detail_index_.insert(at, record);
  details_.insert(details_.begin() + offset, entry);
}

void KeptUsers::Forget(uint32_t record) {
  const auto at = std::lower_bound(detail_index_.begin(), detail_index_.end(), record);
  if (at == detail_index_.end() || *at != record) return;
  details_.erase(details_.begin() + (at - detail_index_.begin()));
  detail_index_.erase(at);
}

bool KeptUsers::TopIsFixed() const {
  std::array<int64_t, 11> top{};
  std::copy(highest_.begin(), highest_.begin() + highest_count_, top.begin());
  size_t count = highest_count_;
  if (eleventh_ > 0) top[count++] = eleventh_;
  std::sort(top.begin(), top.begin() + count);
  return std::adjacent_find(top.begin(), top.begin() + count) == top.begin() + count;
}

void KeptUsers::Recount() {
  highest_count_ = 0;
  eleventh_ = INT64_MIN;
  for (const StandingKey key : keys_) {
    const int64_t total = key.Total();
    if (total <= 0 || (highest_count_ == highest_.size() && total < highest_[0])) {
      eleventh_ = std::max(eleventh_, total);
    } else {
      CountAmongTheHighest(total);
    }
  }
}

std::vector<StandingKey> KeptUsers::FixedTop() const {
  // The ten highest totals are all positive and each is one user's, whose
  // standing is held: no user at or above the tenth is ever let go unless
  // others share its total.
  const int64_t tenth = highest_count_ == highest_.size() ? highest_[0] : 1;
  std::vector<StandingKey> top;
  for (size_t k = 0; k < details_.size(); ++k) {
    if (details_[k].Total >= tenth) top.emplace_back(details_[k].Total, detail_index_[k]);
  }
  if (top.size() != highest_count_) {
    // Standings taken afresh after the scan can leave others behind; the
    // keys always tell.
    top.clear();
    for (const StandingKey key : keys_) {
      if (key.Total() >= tenth) top.push_back(key);
    }
  }
  std::sort(top.begin(), top.end(),
            [](StandingKey a, StandingKey b) { return a.Total() > b.Total(); });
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
