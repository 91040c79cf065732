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
//
// Only the positions from keep_from on are needed: a range that lies wholly
// below them is left as its partition left it, since sorting it would move
// nothing above. Those positions hold exactly what the full sort puts there;
// a keep_from of first sorts everything.
//
// Returns how many calls deep it went, itself included (0 for a range of
// fewer than two entries).
int32_t SortStandings(StandingsTable& table, int32_t first, int32_t last, int32_t keep_from);

// Where the selection looks: the last ten positions of a table of this size.
int32_t TopPositionsFrom(int32_t kept);

void SwapEntries(StandingsTable& table, int32_t a, int32_t b);

// The entries with a positive total among the last ten of the sorted table,
// highest first; among equal totals the later entry comes first.
TopTen SelectTopTen(const StandingsTable& table);

}  // namespace quendril
