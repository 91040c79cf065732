// A run of partitions each of which sets apart only the smallest entry of its
// range, as the arrangement against a middle pivot makes them one after
// another: played through at a few steps a partition, where the summary's
// scans cost a climb and a descent of its levels each.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace quendril {

// The least value of the entries from x to the end of a region, for x that
// only rises, of a region whose entries from x on keep the values they held
// when it was made: the least of each block of entries from the next block
// on, made at once, and the least of each entry's own block from it on, made
// as x comes into the block.
template <typename Rank>
class LeastFrom {
 public:
  // Blocks of 64: a run enters a new one every 64 partitions on its lower
  // side and every 128 on its upper, each entry costing what it would in a
  // smaller block; the ranking of the killer with a tied top at 600,000
  // users took a sixth less than with blocks of 16.
  static constexpr ptrdiff_t kBlock = 64;
  static constexpr Rank kNone = std::numeric_limits<Rank>::max();

  template <typename RankAt>
  LeastFrom(ptrdiff_t begin, ptrdiff_t end, RankAt rank)
      : begin_(begin),
        end_(end),
        of_blocks_(static_cast<size_t>((end - begin) / kBlock + 2), kNone) {
    for (ptrdiff_t start = begin, block = 0; start < end; start += kBlock, ++block) {
      Rank least = kNone;
      for (ptrdiff_t k = start; k < std::min(end, start + kBlock); ++k)
        least = std::min(least, rank(k));
      of_blocks_[static_cast<size_t>(block)] = least;
    }
    for (size_t block = of_blocks_.size() - 1; block-- > 0;)
      of_blocks_[block] = std::min(of_blocks_[block], of_blocks_[block + 1]);
  }

  // kNone when x is the end.
  template <typename RankAt>
  Rank From(ptrdiff_t x, RankAt rank) {
    if (x >= block_end_) {
      if (x >= end_) return kNone;
      EnterBlock(x, rank);
    }
    return in_block_[static_cast<size_t>(x - block_start_)];
  }

 private:
  template <typename RankAt>
  void EnterBlock(ptrdiff_t x, RankAt rank) {
    const ptrdiff_t block = (x - begin_) / kBlock;
    block_start_ = begin_ + block * kBlock;
    block_end_ = std::min(end_, block_start_ + kBlock);
    Rank least = of_blocks_[static_cast<size_t>(block + 1)];
    for (ptrdiff_t k = block_end_ - 1; k >= x; --k) {
      least = std::min(least, rank(k));
      in_block_[static_cast<size_t>(k - block_start_)] = least;
    }
  }

  ptrdiff_t begin_, end_;
  std::vector<Rank> of_blocks_;  // of the blocks from each on; kNone past the end
  // The block that x is in, and the least from each of its entries on.
  ptrdiff_t block_start_ = 0, block_end_ = 0;
  Rank in_block_[kBlock] = {};
};

struct PeelRun {
  ptrdiff_t First;       // of the range still to partition
  ptrdiff_t LastMiddle;  // the highest entry written, besides those below First
};

// Partitions first to last, and the ranges that follow, while the middle
// entry m is the only smallest of its range. Such a partition's scans stop at
// once at first and, from last down, at m; after the exchange, at first + 1
// and at first, which now holds the smallest: the partition exchanges first
// with m, sets apart first and leaves first + 1 to last. Each exchange writes
// first and m, and m moves up at half first's pace from the middle of the
// range it began with, so until first reaches that middle the entries above
// m and those from first to that middle hold the values they had, and those
// from that middle up to m hold values set there by earlier exchanges: the
// least of each of the three parts tells whether m's is the only smallest.
// Stops at the first range where it is not, or once first reaches that
// middle; returns where.
template <typename Rank, typename Value, typename RankAt, typename Exchanged, typename Steps>
PeelRun PeelSmallest(Value* values, ptrdiff_t first, ptrdiff_t last, RankAt rank,
                     Exchanged& exchanged, Steps& steps) {
  const ptrdiff_t middle = first + (last - first) / 2;
  LeastFrom<Rank> below(first, middle, rank), above(middle + 1, last + 1, rank);
  steps(static_cast<size_t>(last - first + 1));
  Rank moved = LeastFrom<Rank>::kNone;  // the least from middle up to m
  ptrdiff_t f = first, m = middle;
  // The least of the entries from middle on but m, which changes only as m
  // moves on, every other partition.
  Rank beside = above.From(m + 1, rank);
  while (f < middle) {
    const Rank pivot = rank(m);
    if (!(pivot < std::min(below.From(f, rank), beside))) break;
    exchanged(static_cast<int32_t>(f), static_cast<int32_t>(m));
    std::swap(values[f], values[m]);
    steps(2);
    ++f;
    const ptrdiff_t next = f + (last - f) / 2;
    if (next != m) {
      moved = std::min(moved, rank(m));
      m = next;
      beside = std::min(moved, above.From(m + 1, rank));
    }
  }
  return {f, m};
}

}  // namespace quendril
