#include "ranking.h"

#include <algorithm>
#include <utility>

namespace quendril {

void SwapEntries(StandingsTable& table, int32_t a, int32_t b) {
  std::swap(table[static_cast<size_t>(a)], table[static_cast<size_t>(b)]);
}

int32_t SortStandings(StandingsTable& table, int32_t first, int32_t last, int32_t keep_from) {
  auto total = [&table](int32_t k) { return table[static_cast<size_t>(k)].Total; };
  int32_t below = 0;
  if (first >= last) return 0;
  while (first < last) {
    int32_t i = first;
    int32_t j = last;
    const int64_t pivot = total(first + (last - first) / 2);
    do {
      while (total(i) < pivot) ++i;
      while (pivot < total(j)) --j;
      if (i <= j) {
        SwapEntries(table, i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    // The two sides are disjoint, so sorting them in either order gives the
    // same table.
    if (j < keep_from) {
      first = i;
    } else if (j - first < last - i) {
      below = std::max(below, SortStandings(table, first, j, keep_from));
      first = i;
    } else {
      below = std::max(below, SortStandings(table, i, last, keep_from));
      last = j;
    }
  }
  return below + 1;
}

int32_t TopPositionsFrom(int32_t kept) { return kept > kTopSlots ? kept - kTopSlots : 0; }

TopTen SelectTopTen(const StandingsTable& table) {
  TopTen top;
  const auto kept = static_cast<int32_t>(table.size());
  const int32_t lowest = TopPositionsFrom(kept);
  for (int32_t k = kept - 1; k >= lowest; --k) {
    const StandingEntry& entry = table[static_cast<size_t>(k)];
    if (entry.Total > 0) top.Slots[static_cast<size_t>(top.TopCount++)] = entry;
  }
  return top;
}

}  // namespace quendril
