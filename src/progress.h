// A progress bar of full blocks, drawn from its first cell on every call. It
// knows nothing of what is counted, so any caller can draw one.
#pragma once

#include <cstdint>

#include "screen.h"

namespace quendril {

// How many blocks a bar of the given width shows for current out of max. The
// share is rounded to a whole percentage first and the blocks follow from
// that, so a bar shows its first block as soon as one per cent is done. A max
// of 0 or a current at or past max gives the full width, never more; a
// negative max gives no block.
int32_t ProgressBlocks(int32_t current, int32_t max, int32_t width);

// The first current after this one at which the bar shows more blocks, or
// kNoMoreBlocks when it never will: a caller that draws only then ends with
// the same screen as one that draws for every current.
constexpr int32_t kNoMoreBlocks = INT32_MAX;
int32_t NextBlockAt(int32_t current, int32_t max, int32_t width);

// Draws the bar at (column, row) in the colours in effect, in the screen's
// model only; only the low eight bits of the position count.
void PlaceProgress(Screen& screen, int32_t current, int32_t max, int32_t width, int32_t column,
                   int32_t row);

}  // namespace quendril
