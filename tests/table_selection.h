// The selection over a whole sorted table of standings, as the tests and the
// fuzzer compare the run's own selection of keys with it.
#pragma once

#include "ranking.h"
#include "reference_ranking.h"

namespace quendril {

// The entries with a positive total among the last ten positions of a sorted
// table of this size, highest first, so that among equal totals the later
// entry comes first: total(k) and entry(k) read position k.
template <typename Total, typename Entry>
TopTen SelectFromTheTop(int32_t count, Total total, Entry entry) {
  TopTen top;
  const int32_t lowest = TopPositionsFrom(count);
  for (int32_t k = count - 1; k >= lowest; --k) {
    if (total(k) > 0) top.Slots[static_cast<size_t>(top.TopCount++)] = entry(k);
  }
  return top;
}

inline TopTen SelectTopTen(const reference::StandingsTable& table) {
  const auto at = [&table](int32_t k) -> const StandingEntry& {
    return table[static_cast<size_t>(k)];
  };
  return SelectFromTheTop(
      static_cast<int32_t>(table.size()), [&](int32_t k) { return at(k).Total; }, at);
}

}  // namespace quendril
