// A summary of a table's values by position, for scans that look for the
// next value on the wrong side of a bound: the least and greatest value of
// every block of kBlock entries, of every block of kBlock such blocks, and so
// on up to one block for the whole table. A scan tests the entries left in
// its block, climbs while the blocks beside hold nothing it looks for, and
// comes down into the first that does: a few dozen tests a level, and a level
// for each factor of kBlock in the table's length, however far it goes. A
// changed entry is followed up the levels only while the least or greatest
// value it was part of changes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quendril {

// Counts a ranking's steps for the tests that bound them; the run counts
// nothing.
struct NoSteps {
  void operator()(size_t) const {}
};

// Blocks of sixteen: on the hardest arrangements a test of an entry costs
// about what a level more to climb does, and this is where they balance.
constexpr ptrdiff_t kSummaryBlock = 16;

template <typename Rank, ptrdiff_t kBlock = kSummaryBlock>
class PositionSummary {
 public:
  // rank(k) is the value of entry k of count.
  template <typename RankAt>
  PositionSummary(ptrdiff_t count, RankAt rank) : count_(count) {
    if (count == 0) return;
    least_.emplace_back();
    most_.emplace_back();
    for (ptrdiff_t block = 0; block * kBlock < count; ++block) {
      Rank least = rank(block * kBlock), most = least;
      for (ptrdiff_t k = block * kBlock + 1; k < std::min(count, (block + 1) * kBlock); ++k) {
        least = std::min(least, rank(k));
        most = std::max(most, rank(k));
      }
      least_.back().push_back(least);
      most_.back().push_back(most);
    }
    while (least_.back().size() > 1) AddLevel();
  }

  // The first entry from from on whose value is at least bound, or the
  // table's length if there is none.
  template <typename RankAt, typename Steps>
  ptrdiff_t NextAtLeast(ptrdiff_t from, Rank bound, RankAt rank, Steps& steps) const {
    ptrdiff_t k = from;
    const ptrdiff_t end = std::min(count_, (k / kBlock + 1) * kBlock);
    for (; k < end; ++k) {
      if (rank(k) >= bound) {
        steps(static_cast<size_t>(k - from + 1));
        return k;
      }
    }
    steps(static_cast<size_t>(end - from));
    if (k >= count_) return count_;
    size_t level = 0;
    ptrdiff_t at = k / kBlock;
    for (;;) {
      const std::vector<Rank>& most = most_[level];
      const auto size = static_cast<ptrdiff_t>(most.size());
      const ptrdiff_t group_end = std::min(size, (at / kBlock + 1) * kBlock);
      const ptrdiff_t start = at;
      // A block above that holds nothing the scan looks for is passed whole.
      if (level + 1 < most_.size() && most_[level + 1][static_cast<size_t>(at / kBlock)] < bound)
        at = group_end;
      while (at < group_end && most[static_cast<size_t>(at)] < bound) ++at;
      steps(static_cast<size_t>(at - start + 1));
      if (at < group_end) break;
      if (at >= size) return count_;
      at /= kBlock;
      ++level;
    }
    while (level > 0) {
      --level;
      const ptrdiff_t start = at *= kBlock;
      while (most_[level][static_cast<size_t>(at)] < bound) ++at;
      steps(static_cast<size_t>(at - start + 1));
    }
    const ptrdiff_t start = k = at * kBlock;
    while (rank(k) < bound) ++k;
    steps(static_cast<size_t>(k - start + 1));
    return k;
  }

  // The last entry from from down whose value is at most bound, or -1 if
  // there is none.
  template <typename RankAt, typename Steps>
  ptrdiff_t PrevAtMost(ptrdiff_t from, Rank bound, RankAt rank, Steps& steps) const {
    ptrdiff_t k = from;
    const ptrdiff_t begin = k / kBlock * kBlock;
    for (; k >= begin; --k) {
      if (rank(k) <= bound) {
        steps(static_cast<size_t>(from - k + 1));
        return k;
      }
    }
    steps(static_cast<size_t>(from - begin + 1));
    if (k < 0) return -1;
    size_t level = 0;
    ptrdiff_t at = k / kBlock;
    for (;;) {
      const std::vector<Rank>& least = least_[level];
      const ptrdiff_t group_begin = at / kBlock * kBlock;
      const ptrdiff_t start = at;
      if (level + 1 < least_.size() && least_[level + 1][static_cast<size_t>(at / kBlock)] > bound)
        at = group_begin - 1;
      while (at >= group_begin && least[static_cast<size_t>(at)] > bound) --at;
      steps(static_cast<size_t>(start - at + 1));
      if (at >= group_begin) break;
      if (at < 0) return -1;
      at = group_begin / kBlock - 1;
      ++level;
    }
    while (level > 0) {
      --level;
      const auto size = static_cast<ptrdiff_t>(least_[level].size());
      const ptrdiff_t start = at = std::min(size - 1, at * kBlock + kBlock - 1);
      while (least_[level][static_cast<size_t>(at)] > bound) --at;
      steps(static_cast<size_t>(start - at + 1));
    }
    const ptrdiff_t start = k = std::min(count_ - 1, at * kBlock + kBlock - 1);
    while (rank(k) > bound) --k;
    steps(static_cast<size_t>(start - k + 1));
    return k;
  }

  // Entries a and b have exchanged their values, which were was_a and
  // was_b. The blocks that hold both are as they were.
  template <typename RankAt, typename Steps>
  void Exchanged(ptrdiff_t a, ptrdiff_t b, Rank was_a, Rank was_b, RankAt rank, Steps& steps) {
    size_t shared = 0;
    for (ptrdiff_t in_a = a / kBlock, in_b = b / kBlock; in_a != in_b;
         in_a /= kBlock, in_b /= kBlock) {
      ++shared;
    }
    if (shared == 0) return;
    Changed(a, was_a, was_b, shared, rank, steps);
    Changed(b, was_b, was_a, shared, rank, steps);
  }

  // Entries from to to may hold other values than the summary knows of:
  // their blocks, and those above them, are made again from what they hold.
  template <typename RankAt>
  void Refresh(ptrdiff_t from, ptrdiff_t to, RankAt rank) {
    if (from > to) return;
    ptrdiff_t low = from / kBlock, high = to / kBlock;
    for (ptrdiff_t block = low; block <= high; ++block) {
      const ptrdiff_t start = block * kBlock, end = std::min(count_, start + kBlock);
      Rank least = rank(start), most = least;
      for (ptrdiff_t k = start + 1; k < end; ++k) {
        least = std::min(least, rank(k));
        most = std::max(most, rank(k));
      }
      least_[0][static_cast<size_t>(block)] = least;
      most_[0][static_cast<size_t>(block)] = most;
    }
    for (size_t level = 1; level < least_.size(); ++level) {
      low /= kBlock;
      high /= kBlock;
      const auto below = static_cast<ptrdiff_t>(least_[level - 1].size());
      for (ptrdiff_t block = low; block <= high; ++block) {
        const auto start = least_[level - 1].begin() + block * kBlock;
        const auto end = least_[level - 1].begin() + std::min(below, (block + 1) * kBlock);
        least_[level][static_cast<size_t>(block)] = *std::min_element(start, end);
        const auto most_start = most_[level - 1].begin() + block * kBlock;
        const auto most_end = most_[level - 1].begin() + std::min(below, (block + 1) * kBlock);
        most_[level][static_cast<size_t>(block)] = *std::max_element(most_start, most_end);
      }
    }
  }

 private:
  void AddLevel() {
    const std::vector<Rank>& least = least_.back();
    const std::vector<Rank>& most = most_.back();
    std::vector<Rank> next_least, next_most;
    for (size_t block = 0; block * kBlock < least.size(); ++block) {
      const auto from = static_cast<ptrdiff_t>(block * kBlock);
      const auto to = std::min(static_cast<ptrdiff_t>(least.size()), from + kBlock);
      next_least.push_back(*std::min_element(least.begin() + from, least.begin() + to));
      next_most.push_back(*std::max_element(most.begin() + from, most.begin() + to));
    }
    least_.push_back(std::move(next_least));
    most_.push_back(std::move(next_most));
  }

  // Entry k's value went from was to now; the levels from levels on hold
  // the entry's old block and its new one alike.
  template <typename RankAt, typename Steps>
  void Changed(ptrdiff_t k, Rank was, Rank now, size_t levels, RankAt rank, Steps& steps) {
    Follow(least_, k, was, now, levels, rank, steps, [](Rank x, Rank y) { return x < y; });
    Follow(most_, k, was, now, levels, rank, steps, [](Rank x, Rank y) { return x > y; });
  }

  // Follows one side of the summary, the least values or the greatest,
  // where beyond(x, y) says that x lies further out than y.
  template <typename RankAt, typename Steps, typename Beyond>
  void Follow(std::vector<std::vector<Rank>>& side, ptrdiff_t k, Rank was, Rank now, size_t levels,
              RankAt rank, Steps& steps, Beyond beyond) {
    ptrdiff_t at = k / kBlock;
    for (size_t level = 0; level < levels; ++level, at /= kBlock) {
      Rank& bound = side[level][static_cast<size_t>(at)];
      const Rank before = bound;
      if (beyond(now, bound)) {
        bound = now;
      } else if (was == bound && beyond(was, now)) {
        // The bound went with the old value: the block's own entries say
        // what it is now.
        const ptrdiff_t from = at * kBlock;
        if (level == 0) {
          const ptrdiff_t to = std::min(count_, from + kBlock);
          Rank found = rank(from);
          for (ptrdiff_t j = from + 1; j < to; ++j)
            found = beyond(rank(j), found) ? rank(j) : found;
          bound = found;
          steps(static_cast<size_t>(to - from));
        } else {
          const std::vector<Rank>& below = side[level - 1];
          const ptrdiff_t to = std::min(static_cast<ptrdiff_t>(below.size()), from + kBlock);
          Rank found = below[static_cast<size_t>(from)];
          for (ptrdiff_t j = from + 1; j < to; ++j) {
            found = beyond(below[static_cast<size_t>(j)], found) ? below[static_cast<size_t>(j)]
                                                                 : found;
          }
          bound = found;
          steps(static_cast<size_t>(to - from));
        }
      }
      if (bound == before) return;
      was = before;
      now = bound;
    }
  }

  ptrdiff_t count_ = 0;
  // By level, from the blocks of entries up to the one block of all.
  std::vector<std::vector<Rank>> least_, most_;
};

}  // namespace quendril
