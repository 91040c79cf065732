// What the run shows on the console: the title banner, the "Scanning Users"
// line with the brackets of its progress bar, and the two open-error messages.
#pragma once

#include <cstdint>
#include <string_view>

#include "iostatus.h"
#include "screen.h"

namespace quendril {

// Where the progress bar stands: its opening bracket, and the cells between
// the brackets.
struct ProgressLine {
  int32_t BarColumn = 0;
  int32_t BarRow = 0;
  int16_t BarWidth = 0;
};

// Clears the screen in the colours it had and draws the three-line banner.
IoStatus ShowTitle(Screen& screen);

// Writes the label and both brackets at the cursor and fixes the bar's place.
IoStatus OpenProgressLine(Screen& screen, ProgressLine& line);

// One line at the cursor in the colours in effect.
IoStatus ShowMessage(Screen& screen, std::string_view text, IoSite site);

// For a plain terminal, which has no bar: how many records the scan read.
IoStatus ShowRecordsRead(Screen& screen, int32_t records);

}  // namespace quendril
