// Ranking: the kept users in ascending order of total, and the best ten with a
// positive total picked from the top of that order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "positionsummary.h"
#include "standings.h"
#include "topplacessort.h"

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

// How the ranking reads a table of the scan's totals, and one of keys: the
// scans compare totals alone, so the summary holds totals, and an exchange
// of equal totals changes nothing in it.
template <typename Stored>
struct TotalRanks {
  using Rank = Stored;
  static Rank Of(Stored total) { return total; }
};
struct KeyRanks {
  using Rank = int64_t;
  static Rank Of(StandingKey key) { return key.Total(); }
};

// SortStandings's partitions and exchanges, the same ones in the same
// order, so the same table results. On most boards the partitions that reach
// the last ten places pass over a few times n entries in all, and the scans
// test each entry as the plain sort does. Once they have passed over more
// (an arrangement against the middle pivot), a summary of the ranks by
// position is made and takes each scan to the next entry on the wrong side
// of the pivot, so that a partition costs its exchanges and scans, each a
// logarithm of summary steps, whatever it passes over. Its exchanges are at
// most one more than the smaller of its two sides, as each puts an entry
// into each side; an entry is on the smaller side of a partition at most
// log2(n) times, since that side is at most half of the range, so all the
// partitions of a sort exchange O(n log n) times, and they are at most n.
// Only the partitions that reach the positions from keep_from on are made.
// The whole is O(n log^2 n) steps on any arrangement of totals, the killer
// of a middle pivot too, where every partition sets apart one entry; there
// a run of such partitions is played through at a few steps each
// (PeelSmallest), once those before it have spent as much as the run's
// first pass over its range costs, so that the pass never costs more than
// a multiple of what the sort spends anyway.
//
// exchanged(a, b) is told of each exchange before it is made; steps(n)
// counts the entries and summary blocks tested and the exchanges. The plain
// scans pass over at most kPlainPasses times n entries, and one more
// partition; they test kScanBlock entries at a time while whole blocks fit.
template <typename Ranks, ptrdiff_t kBlock = kSummaryBlock, ptrdiff_t kPlainPasses = 4,
          ptrdiff_t kPeelLeast = 256, ptrdiff_t kScanBlock = 64, typename Value, typename Exchanged,
          typename Steps = NoSteps>
void SortTopPlaces(Value* values, int32_t count, int32_t keep_from, Exchanged exchanged,
                   Steps steps = {}) {
  TopPlacesSort<Ranks, kBlock, kPlainPasses, kPeelLeast, kScanBlock, Value, Exchanged, Steps>(
      values, count, keep_from, exchanged, steps)
      .Run();
}

// Where the selection looks: the last ten positions of a table of this size.
int32_t TopPositionsFrom(int32_t kept);

// The ways TopKeys may find the ten, from the cheapest: the eleven highest
// totals alone; the totals sorted where they lie, following the users who
// can reach the ten places; the keys of all the kept users, sorted.
enum class RankingPath { kFixedTop, kSortedTotals, kSortedKeys };

// The keys of the kept users that the whole table's sort and selection would
// put in the bulletin, in its order. It sorts only when equal totals make
// the order matter, and then only as far as the last ten places. *taken,
// when asked for, tells which way it went. Nothing when the ten cannot be
// named, which only a fault of this program would cause.
std::optional<std::vector<StandingKey>> TopKeys(KeptUsers& kept, RankingPath* taken = nullptr);

}  // namespace quendril
