// Ranking: the kept users in ascending order of total, and the best ten with a
// positive total picked from the top of that order.
#pragma once

#include <cstdint>

#include "standings.h"

namespace quendril {

// Quicksort on the middle entry's total, with the two strict scans and the
// exchange of equal entries across the partition. Which of several users with
// equal totals reach the bulletin, and in which order, follows from exactly
// these exchanges, so no other sort will do. Sorts entries first to last
// (counted from 0) in place; the recursion takes the shorter side and loops
// over the longer, so no arrangement of totals can exhaust the stack.
void SortStandings(StandingsTable& table, int32_t first, int32_t last);

void SwapEntries(StandingsTable& table, int32_t a, int32_t b);

// The entries with a positive total among the last ten of the sorted table,
// highest first; among equal totals the later entry comes first.
TopTen SelectTopTen(const StandingsTable& table);

}  // namespace quendril
