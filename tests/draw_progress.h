// The bar drawn and sent at once for each call, as the tests of the bar's
// arithmetic and of the screen want it; the scan itself places the bar in the
// screen's model and sends it when its blocks change.
#pragma once

#include "progress.h"
#include "runend.h"

namespace quendril {

inline IoStatus DrawProgress(Screen& screen, int32_t current, int32_t max, int32_t width,
                             int32_t column, int32_t row) {
  PlaceProgress(screen, current, max, width, column, row);
  return StatusOf(screen.Flush(), IoSite::ProgressDrawn);
}

}  // namespace quendril
