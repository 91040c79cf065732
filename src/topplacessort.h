// The plain quicksort's partitions played through as far as the last ten
// places, with scans that jump over what they would pass (see
// SortTopPlaces in ranking.h for why it costs what it does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "peelrun.h"
#include "positionsummary.h"

namespace quendril {

template <typename Ranks, ptrdiff_t kBlock, ptrdiff_t kPlainPasses, ptrdiff_t kPeelLeast,
          ptrdiff_t kScanBlock, typename Value, typename Exchanged, typename Steps>
class TopPlacesSort {
 public:
  TopPlacesSort(Value* values, int32_t count, int32_t keep_from, Exchanged& exchanged, Steps& steps)
      : values_(values),
        count_(count),
        keep_from_(keep_from),
        exchanged_(exchanged),
        steps_(steps),
        plain_(kPlainPasses * static_cast<ptrdiff_t>(count)) {
    if (plain_ == 0) Summarise();
  }

  void Run() {
    if (count_ > 1) waiting_.push_back({0, count_ - 1});
    while (!waiting_.empty()) {
      Range range = waiting_.back();
      waiting_.pop_back();
      if (range.Last - range.First >= kPeelLeast && peel_spent_ >= range.Last - range.First) {
        if (!Peel(range)) continue;
      }
      Partition(range);
    }
  }

 private:
  using Rank = typename Ranks::Rank;
  struct Range {
    ptrdiff_t First, Last;
  };

  // What a partition that sets apart one entry is taken to have spent when
  // the summary made its scans: its two scans and the summary's update
  // take about as long as 256 entries of a run's first pass.
  static constexpr ptrdiff_t kSummaryPeelCost = 256;
  static_assert(kScanBlock > 0 && kScanBlock <= 256, "a byte tells an entry's place in a block");

  Rank RankAt(ptrdiff_t k) const { return Ranks::Of(values_[k]); }
  auto Ranker() const {
    return [values = values_](ptrdiff_t k) { return Ranks::Of(values[k]); };
  }

  void Summarise() {
    summary_.emplace(count_, Ranker());
    steps_(static_cast<size_t>(count_));
  }

  // Plays through the run of partitions that set apart only the smallest
  // entry from the range's start on; true when what it leaves of the range
  // is still to be partitioned, now.
  bool Peel(Range& range) {
    const ptrdiff_t middle = range.First + (range.Last - range.First) / 2;
    const PeelRun run =
        PeelSmallest<Rank>(values_, range.First, range.Last, Ranker(), exchanged_, steps_);
    if (summary_) {
      summary_->Refresh(range.First, run.First - 1, Ranker());
      summary_->Refresh(middle, run.LastMiddle, Ranker());
    }
    // A run stopped by that middle goes on over the range it leaves, its
    // first pass paid for by this run's partitions.
    const bool goes_on = run.First == middle;
    peel_spent_ = goes_on ? 2 * (run.First - range.First) : 0;
    range.First = run.First;
    if (range.First >= range.Last) return false;
    if (goes_on) waiting_.push_back(range);
    return !goes_on;
  }

  void Partition(Range range) {
    ptrdiff_t i = range.First, j = range.Last;
    const Rank pivot = RankAt(range.First + (range.Last - range.First) / 2);
    ptrdiff_t spent = summary_ ? 0 : ExchangeByBlocks(i, j, pivot);
    do {
      spent += Scan(i, j, pivot);
      if (i <= j) {
        Exchange(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    // The cost of a run of partitions that each set apart their first
    // entry.
    peel_spent_ = j == range.First && i == range.First + 1 ? peel_spent_ + spent : 0;
    Queue({range.First, j}, {i, range.Last});
  }

  // The partition's scans and exchanges from i and j on, as far as whole
  // blocks of entries fit between them: the entries of a block on the wrong
  // side of the pivot are found without a branch an entry, which a board of
  // totals spread at random would mispredict every other time, and the
  // first found on the left is exchanged with the first found on the right,
  // and so on, as the scans would stop at them: an exchange writes only
  // entries the scans have passed. Leaves i and j where the scans have got
  // to, with every entry below i not above the pivot and every entry above
  // j not below it, so that the plain scans go on from there. Returns the
  // entries passed over.
  ptrdiff_t ExchangeByBlocks(ptrdiff_t& i, ptrdiff_t& j, Rank pivot) {
    uint8_t left[kScanBlock], right[kScanBlock];
    ptrdiff_t left_count = 0, right_count = 0, left_taken = 0, right_taken = 0;
    // Just past the block each side scanned last: the entries from there to
    // i or j are the other side's to claim.
    ptrdiff_t left_next = i, right_next = j, passed = 0;
    // Whether the block each side scanned last held no entry to stop at: on
    // a side that passes whole blocks (an arrangement against the pivot,
    // totals in order) the next is first tested as a whole, which costs a
    // fraction of noting its entries one by one.
    bool left_passed = false, right_passed = false;
    for (;;) {
      if (left_taken == left_count) {
        // Every entry of the block not taken is below the pivot.
        i = left_next;
        if (i + kScanBlock - 1 > (right_taken < right_count ? right_next : j)) break;
        left_count = left_taken = 0;
        if (!left_passed || Holds(i, [pivot](Rank rank) { return rank >= pivot; })) {
          for (ptrdiff_t k = 0; k < kScanBlock; ++k) {
            left[left_count] = static_cast<uint8_t>(k);
            left_count += RankAt(i + k) >= pivot;
          }
        }
        left_passed = left_count == 0;
        left_next = i + kScanBlock;
        passed += kScanBlock;
      }
      if (right_taken == right_count) {
        j = right_next;
        if (j - kScanBlock + 1 < left_next) break;
        right_count = right_taken = 0;
        if (!right_passed ||
            Holds(j - kScanBlock + 1, [pivot](Rank rank) { return rank <= pivot; })) {
          for (ptrdiff_t k = 0; k < kScanBlock; ++k) {
            right[right_count] = static_cast<uint8_t>(k);
            right_count += RankAt(j - k) <= pivot;
          }
        }
        right_passed = right_count == 0;
        right_next = j - kScanBlock;
        passed += kScanBlock;
      }
      for (; left_taken < left_count && right_taken < right_count; ++left_taken, ++right_taken) {
        const ptrdiff_t a = left_next - kScanBlock + left[left_taken];
        const ptrdiff_t b = right_next + kScanBlock - right[right_taken];
        Exchange(a, b);
        i = a + 1;
        j = b - 1;
      }
    }
    steps_(static_cast<size_t>(passed));
    plain_ -= passed;
    return passed;
  }

  // Whether any of the kScanBlock entries from start on is one that test
  // picks: counted without a branch an entry, so many at a time.
  template <typename Test>
  bool Holds(ptrdiff_t start, Test test) const {
    int found = 0;
    for (ptrdiff_t k = 0; k < kScanBlock; ++k) found += test(RankAt(start + k)) ? 1 : 0;
    return found > 0;
  }

  // Moves i up to the next entry not below the pivot and j down to the next
  // not above it; returns what it spent.
  ptrdiff_t Scan(ptrdiff_t& i, ptrdiff_t& j, Rank pivot) {
    if (summary_) {
      i = summary_->NextAtLeast(i, pivot, Ranker(), steps_);
      j = summary_->PrevAtMost(j, pivot, Ranker(), steps_);
      return kSummaryPeelCost / 2;
    }
    const ptrdiff_t from_i = i, from_j = j;
    while (RankAt(i) < pivot) ++i;
    while (pivot < RankAt(j)) --j;
    const ptrdiff_t passed = i - from_i + from_j - j;
    steps_(static_cast<size_t>(passed + 2));
    plain_ -= passed;
    if (plain_ < 0) Summarise();
    return passed + 2;
  }

  void Exchange(ptrdiff_t i, ptrdiff_t j) {
    const Rank was_i = RankAt(i), was_j = RankAt(j);
    exchanged_(static_cast<int32_t>(i), static_cast<int32_t>(j));
    std::swap(values_[i], values_[j]);
    if (summary_ && was_i != was_j) summary_->Exchanged(i, j, was_i, was_j, Ranker(), steps_);
    steps_(1);
  }

  // The two sides are disjoint, so sorting them in either order gives the
  // same table; the shorter is taken first, so that no more than log2(n)
  // ranges wait at once. A side wholly below keep_from is left as it is.
  void Queue(Range left, Range right) {
    const bool left_needed = left.First < left.Last && left.Last >= keep_from_;
    const bool right_needed = right.First < right.Last;
    if (left_needed && right_needed && left.Last - left.First < right.Last - right.First) {
      waiting_.push_back(right);
      waiting_.push_back(left);
    } else {
      if (left_needed) waiting_.push_back(left);
      if (right_needed) waiting_.push_back(right);
    }
  }

  Value* const values_;
  const ptrdiff_t count_, keep_from_;
  Exchanged& exchanged_;
  Steps& steps_;
  ptrdiff_t plain_;  // entries the plain scans may still pass over
  std::optional<PositionSummary<Rank, kBlock>> summary_;
  std::vector<Range> waiting_;
  // What the partitions in a row that set apart only their first entry
  // have spent since the last run of them was played through apart.
  ptrdiff_t peel_spent_ = 0;
};

}  // namespace quendril
