// A top ten as text, a row a line, so that two of them compare whole and a
// failure shows both as a sysop would read them.
#pragma once

#include <string>
#include <vector>

#include "standings.h"

namespace quendril {

inline std::string Rows(const TopTen& top) {
  std::string text;
  for (int k = 0; k < top.TopCount; ++k) {
    const auto& row = top.Slots[static_cast<size_t>(k)];
    text += std::string(row.Name.View()) + " " + std::to_string(row.Posts) + "/" +
            std::to_string(row.Calls) + "/" + std::to_string(row.Uploads) + "\n";
  }
  return text;
}

inline std::string Rows(const std::vector<StandingEntry>& top) {
  TopTen slots;
  for (const auto& entry : top) slots.Slots[static_cast<size_t>(slots.TopCount++)] = entry;
  return Rows(slots);
}

}  // namespace quendril
