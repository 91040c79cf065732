// The ranking written the plain recursive way, sub-ranges left then right and
// entries counted from 1, to check the program's own against for any table.
#pragma once

#include <vector>

#include "standings.h"

namespace reference {

// Every kept user's standing, in the order the scan kept them until the sort
// orders them: the table that the plain sort works on.
using StandingsTable = std::vector<quendril::StandingEntry>;

inline void Sort(StandingsTable& t, int l, int r) {
  if (r < l) return;
  int i = l, j = r;
  const int64_t pivot = t[static_cast<size_t>((l + r) / 2 - 1)].Total;
  auto total = [&t](int k) { return t[static_cast<size_t>(k - 1)].Total; };
  do {
    while (total(i) < pivot) ++i;
    while (pivot < total(j)) --j;
    if (i <= j) {
      std::swap(t[static_cast<size_t>(i - 1)], t[static_cast<size_t>(j - 1)]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (l < j) Sort(t, l, j);
  if (i < r) Sort(t, i, r);
}

// Entries in bulletin order: positive totals among the last ten, highest first.
inline std::vector<quendril::StandingEntry> TopTen(StandingsTable t) {
  const int kept = static_cast<int>(t.size());
  Sort(t, 1, kept);
  std::vector<quendril::StandingEntry> top;
  const int lowest = kept > 9 ? kept - 9 : 1;
  for (int k = kept; k >= lowest; --k) {
    if (t[static_cast<size_t>(k - 1)].Total > 0) top.push_back(t[static_cast<size_t>(k - 1)]);
  }
  return top;
}

}  // namespace reference
