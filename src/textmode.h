// The PC's text screen that the program draws: its size and its colour
// numbers, for the screen model and every writer that shows it.
#pragma once

#include <array>

namespace quendril {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

// The PC numbers its colours blue-green-red, ANSI red-green-blue: the ANSI
// number of each of the eight PC colours.
inline constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// Colour -1 stands for whatever the terminal showed when the program started.
constexpr int kStartColour = -1;

}  // namespace quendril
