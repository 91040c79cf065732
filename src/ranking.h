// Ranking: the kept users in ascending order of total, and the best ten with a
// positive total picked from the top of that order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "standings.h"

namespace quendril {

inline int64_t TotalOf(const StandingEntry& entry) { return entry.Total; }
inline int64_t TotalOf(StandingKey key) { return key.Total(); }

// How the sort reads and exchanges the entries of a table; a table of its
// own kind may say otherwise.
template <typename Table>
int64_t TotalAt(const Table& table, int32_t k) {
  return TotalOf(table[static_cast<size_t>(k)]);
}
template <typename Table>
void SwapAt(Table& table, int32_t a, int32_t b) {
  std::swap(table[static_cast<size_t>(a)], table[static_cast<size_t>(b)]);
}

// Quicksort on the middle entry's total, with the two strict scans and the
// exchange of equal entries across the partition. Which of several users with
// equal totals reach the bulletin, and in which order, follows from exactly
// these exchanges, so no other sort will do. Sorts entries first to last
// (counted from 0) in place; the recursion takes the shorter side and loops
// over the longer, so no arrangement of totals can exhaust the stack.
//
// Only the positions from keep_from on are needed: a range that lies wholly
// below them is left as its partition left it, since sorting it would move
// nothing above. Those positions hold exactly what the full sort puts there;
// a keep_from of first sorts everything.
//
// Returns how many calls deep it went, itself included (0 for a range of
// fewer than two entries). Whole standings and keys sort alike.
template <typename Table>
int32_t SortStandings(Table& table, int32_t first, int32_t last, int32_t keep_from) {
  auto total = [&table](int32_t k) { return TotalAt(table, k); };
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
        SwapAt(table, i, j);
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

// Where the selection looks: the last ten positions of a table of this size.
int32_t TopPositionsFrom(int32_t kept);

// The keys of the kept users that the whole table's sort and selection would
// put in the bulletin, in its order. It sorts the keys only when equal
// totals make the order matter, and then only as far as the last ten places.
std::vector<StandingKey> TopKeys(KeptUsers& kept);

}  // namespace quendril
