#include <gtest/gtest.h>

#include <algorithm>

#include "draw_progress.h"

namespace quendril {
namespace {

struct BarCase {
  int32_t current, max, width, blocks;
};

const BarCase kBars[] = {
    {0, 3, 60, 0},
    {0, 1000, 60, 0},
    {1, 3, 60, 20},
    {2, 3, 60, 40},
    {1, 6, 60, 10},
    {1, 400, 60, 0},
    {3, 400, 60, 1},
    {5, 999, 60, 1},
    {7, 1000, 60, 1},
    {3, 3, 60, 60},
    {999, 999, 60, 60},
    {1, 100, 77, 1},
    {100, 100, 77, 77},
    {0, 1, 60, 0},
    {1, 1, 60, 60},
    // A user file of one record, and one that grew while it was read.
    {0, 0, 60, 60},
    {5, 3, 60, 60},
    {3000, 2, 60, 60},
    // A file that was empty when measured: the share is negative, no block.
    {0, -1, 60, 0},
    {1, -1, 60, 0},
    // No cells to fill.
    {1, 1, 0, 0},
    {1, 1, -5, 0},
};

TEST(Progress, BlocksFollowTheRoundedPercentage) {
  for (const auto& c : kBars) {
    EXPECT_EQ(ProgressBlocks(c.current, c.max, c.width), c.blocks)
        << c.current << " of " << c.max << " in " << c.width;
  }
}

// The rule as it was first written down, in exact arithmetic: the share
// rounded to a whole percentage, the blocks from that percentage rounded the
// same way. Printing a value with no decimals rounds it to the nearest whole
// number; one exactly halfway may be rounded either way (a 32-bit x86 build
// computes in extended precision and meets the half a hair below it), so the
// rule gives the least and the most blocks it allows.
struct Allowed {
  int32_t least, most;
};

Allowed Rounded(int64_t numerator, int64_t denominator) {
  const auto whole = static_cast<int32_t>(numerator / denominator);
  const int64_t twice_rest = 2 * (numerator % denominator);
  if (twice_rest == denominator) return {whole, whole + 1};
  return twice_rest > denominator ? Allowed{whole + 1, whole + 1} : Allowed{whole, whole};
}

Allowed BlocksByTheRule(int32_t current, int32_t max, int32_t width) {
  if (max == 0) return {width, width};  // a file of one record: this program's choice
  const Allowed percentage = Rounded(int64_t{current} * 100, max);
  const auto blocks = [width](int32_t p) {
    const Allowed b = Rounded(static_cast<int16_t>(p * width), 100);
    return Allowed{std::clamp(b.least, 0, width), std::clamp(b.most, 0, width)};
  };
  return {blocks(percentage.least).least, blocks(percentage.most).most};
}

TEST(Progress, TheScansBarAgreesWithTheRuleAfterEveryRecord) {
  // The scan draws only when NextBlockAt says the bar grows; what stands on
  // the screen after each record must still be what drawing for every record
  // gives, and a scan's bar ends full.
  for (const int32_t width : {1, 2, 3, 7, 59, 60, 61, 77}) {
    for (int32_t records = 0; records <= 300; ++records) {
      const int32_t max = records - 1;
      int32_t shown = 0;
      int32_t next = 0;
      for (int32_t current = 0; current < records; ++current) {
        const Allowed allowed = BlocksByTheRule(current, max, width);
        const int32_t wanted = ProgressBlocks(current, max, width);
        ASSERT_TRUE(wanted >= allowed.least && wanted <= allowed.most)
            << "the bar shows " << wanted << " blocks for " << current << " of " << max << " in "
            << width << " cells, where the rule gives " << allowed.least << " to " << allowed.most;
        if (current == next) {
          shown = std::max(shown, wanted);
          next = NextBlockAt(current, max, width);
        }
        ASSERT_EQ(shown, wanted) << "the bar drawn by the scan after record " << current << " of "
                                 << max << " in " << width << " cells";
      }
      if (records > 0) {
        ASSERT_EQ(shown, width) << "the bar does not end full for " << records << " records in "
                                << width << " cells";
      }
    }
  }
}

TEST(Progress, DrawsFromTheFirstCellAndLeavesTheCursorAfterTheBar) {
  for (const auto& c : kBars) {
    if (c.width <= 0 || c.width > 60) continue;  // the bar ends in column 77
    Screen screen;
    screen.Clear();
    screen.SetTextColour(9);
    ASSERT_FALSE(DrawProgress(screen, c.current, c.max, c.width, 18, 4).Failed());
    int drawn = 0;
    while (drawn < 80 && screen.At(18 + drawn, 4).Glyph == 0xDB) ++drawn;
    EXPECT_EQ(drawn, c.blocks) << c.current << " of " << c.max;
    if (c.blocks > 0) {
      EXPECT_EQ(screen.At(18, 4).Text, 9);
    }
    EXPECT_EQ(screen.Column(), 18 + c.blocks);
    EXPECT_EQ(screen.Row(), 4);
  }
}

TEST(Progress, UsesOnlyTheLowByteOfThePosition) {
  Screen screen;
  screen.Clear();
  ASSERT_FALSE(DrawProgress(screen, 1, 1, 3, 256 + 10, 512 + 2).Failed());
  EXPECT_EQ(screen.At(10, 2).Glyph, 0xDB);
  EXPECT_EQ(screen.At(12, 2).Glyph, 0xDB);
  EXPECT_EQ(screen.Column(), 13);
}

TEST(Progress, NeverShortensABarAlreadyDrawn) {
  Screen screen;
  screen.Clear();
  ASSERT_FALSE(DrawProgress(screen, 9, 10, 60, 18, 4).Failed());
  ASSERT_FALSE(DrawProgress(screen, 1, 10, 60, 18, 4).Failed());
  EXPECT_EQ(screen.At(18 + 53, 4).Glyph, 0xDB);
  EXPECT_EQ(screen.Column(), 18 + 6);
}

}  // namespace
}  // namespace quendril
