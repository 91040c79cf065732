#include "ranking.h"

#include <functional>

namespace quendril {
namespace {

// The entries with a positive total among the last ten positions of a sorted
// table of this size, highest first: total(k) and entry(k) read position k.
template <typename Total, typename Entry>
TopTen SelectFromTheTop(int32_t count, Total total, Entry entry) {
  TopTen top;
  const int32_t lowest = TopPositionsFrom(count);
  for (int32_t k = count - 1; k >= lowest; --k) {
    if (total(k) > 0) top.Slots[static_cast<size_t>(top.TopCount++)] = entry(k);
  }
  return top;
}

}  // namespace

void KeptUsers::CountAmongTheHighest(int64_t total) {
  const auto lowest_first = std::greater<int64_t>();
  if (highest_count_ < highest_.size()) {
    highest_[highest_count_++] = total;
    std::push_heap(highest_.begin(), highest_.begin() + highest_count_, lowest_first);
  } else if (total > highest_[0]) {
    std::pop_heap(highest_.begin(), highest_.end(), lowest_first);
    highest_.back() = total;
    std::push_heap(highest_.begin(), highest_.end(), lowest_first);
  }
}

void KeptUsers::KeepDetail(uint32_t index, const StandingEntry& entry) {
  detail_index_.push_back(index);
  details_.push_back(entry);
  if (details_.size() >= detail_limit_) LetGoOfTheBelow();
}

void KeptUsers::LetGoOfTheBelow() {
  const int64_t tenth = highest_count_ == highest_.size() ? highest_[0] : 1;
  size_t kept = 0;
  for (size_t k = 0; k < details_.size(); ++k) {
    if (details_[k].Total < tenth) continue;
    detail_index_[kept] = detail_index_[k];
    details_[kept++] = details_[k];
  }
  detail_index_.resize(kept);
  details_.resize(kept);
  // Ties at the tenth place can keep many; letting go again only pays once
  // as many more have come.
  detail_limit_ = std::max(kLeastDetailLimit, 2 * kept);
}

const StandingEntry& KeptUsers::Entry(uint32_t index) const {
  static const StandingEntry kNone{};
  const auto at = std::lower_bound(detail_index_.begin(), detail_index_.end(), index);
  if (at == detail_index_.end() || *at != index) return kNone;
  return details_[static_cast<size_t>(at - detail_index_.begin())];
}

int32_t TopPositionsFrom(int32_t kept) { return kept > kTopSlots ? kept - kTopSlots : 0; }

TopTen SelectTopTen(const StandingsTable& table) {
  const auto at = [&table](int32_t k) -> const StandingEntry& {
    return table[static_cast<size_t>(k)];
  };
  return SelectFromTheTop(
      static_cast<int32_t>(table.size()), [&](int32_t k) { return at(k).Total; }, at);
}

TopTen SelectTopTen(const KeptUsers& kept) {
  const auto key = [&kept](int32_t k) { return kept.Keys()[static_cast<size_t>(k)]; };
  return SelectFromTheTop(
      static_cast<int32_t>(kept.Size()), [&](int32_t k) { return key(k).Total(); },
      [&](int32_t k) -> const StandingEntry& { return kept.Entry(key(k).Index()); });
}

}  // namespace quendril
