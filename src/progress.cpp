#include "progress.h"

#include <cmath>

namespace quendril {
namespace {

constexpr char kFullBlock = '\xDB';

// Rounds the way the bar always has, as the value printed with no decimals and
// read back as a 16-bit number. Printing rounds the exact binary value to the
// nearest whole number, halves to even, which is what nearbyint does in the
// default rounding mode, at a fraction of the cost: it runs for every record.
int16_t RoundAsText(double value) { return static_cast<int16_t>(std::nearbyint(value)); }

}  // namespace

int32_t ProgressBlocks(int32_t current, int32_t max, int32_t width) {
  if (width <= 0) return 0;
  // A negative maximum gives a negative share, which draws nothing.
  if (max == 0 || (max > 0 && current >= max)) return width;
  const double share = static_cast<double>(current) / static_cast<double>(max);
  const int16_t percentage = RoundAsText(share * 100.0);
  const auto product = static_cast<int16_t>(static_cast<int32_t>(percentage) * width);
  const int32_t blocks = RoundAsText(product / 100.0);
  return blocks < 0 ? 0 : blocks < width ? blocks : width;
}

int32_t NextBlockAt(int32_t current, int32_t max, int32_t width) {
  if (max <= 0 || current >= max) return kNoMoreBlocks;
  const int32_t now = ProgressBlocks(current, max, width);
  if (ProgressBlocks(max, max, width) <= now) return kNoMoreBlocks;
  // The blocks never fall as current grows, so the first one past now is
  // found by halving.
  int32_t below = current;  // shows no more than now
  int32_t above = max;      // shows more
  while (above - below > 1) {
    const int32_t middle = below + (above - below) / 2;
    (ProgressBlocks(middle, max, width) > now ? above : below) = middle;
  }
  return above;
}

void PlaceProgress(Screen& screen, int32_t current, int32_t max, int32_t width, int32_t column,
                   int32_t row) {
  const int32_t blocks = ProgressBlocks(current, max, width);
  screen.MoveTo(column & 0xFF, row & 0xFF);
  screen.PutRepeated(kFullBlock, blocks);
}

}  // namespace quendril
