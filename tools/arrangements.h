// Arrangements of totals that are hard on a quicksort that pivots on the
// middle entry, for the sort's tests and the benchmark.
#pragma once

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace arrangements {

// Totals 1 to n placed so that the middle entry of every range is its
// smallest: each partition then splits off a single entry. Built by playing
// the partition through: the middle entry gets the next smallest total and is
// exchanged with the first, which the next range then starts after.
inline std::vector<int32_t> MiddlePivotKiller(int32_t n) {
  std::vector<int32_t> at(static_cast<size_t>(n));  // original position held by each slot
  std::iota(at.begin(), at.end(), 0);
  std::vector<int32_t> totals(static_cast<size_t>(n));
  int32_t next = 1;
  for (int32_t first = 0, last = n - 1; first <= last; ++first) {
    const int32_t middle = first + (last - first) / 2;
    totals[static_cast<size_t>(at[static_cast<size_t>(middle)])] = next++;
    std::swap(at[static_cast<size_t>(first)], at[static_cast<size_t>(middle)]);
  }
  return totals;
}

// The killer with its highest totals made equal, so that the ten places
// are not fixed by the totals alone and the ranking must sort.
inline std::vector<int32_t> KillerWithATiedTop(int32_t n, int32_t tied = 20) {
  std::vector<int32_t> totals = MiddlePivotKiller(n);
  for (int32_t& total : totals) total = total > n - tied ? n : total;
  return totals;
}

struct Named {
  std::string Name;
  std::vector<int32_t> Totals;
};

inline std::vector<Named> Hardest(int32_t n) {
  std::vector<int32_t> equal(static_cast<size_t>(n), 7), ascending(static_cast<size_t>(n)),
      descending(static_cast<size_t>(n));
  std::iota(ascending.begin(), ascending.end(), 1);
  for (int32_t k = 0; k < n; ++k) descending[static_cast<size_t>(k)] = n - k;
  return {{"all equal", equal},
          {"ascending", ascending},
          {"descending", descending},
          {"middle-pivot killer", MiddlePivotKiller(n)}};
}

}  // namespace arrangements
