/*
 * Draws short display files on an in-memory screen and compares the start of the top row, cell by
 * cell, with a table of expected glyphs and colours. Each table entry passes through TopRowOf,
 * which flattens the cells into plain values that the test can compare field by field. Nothing
 * reaches a terminal, so the results depend only on the drawing code and the screen's model.
 */
#include "display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen.h"

namespace quendril {
namespace {

// A cell as the case tables spell it: its glyph and its two colours, -1 for
// the colours the screen had before the file.
struct Shown {
  char glyph;
  int text, background;
};

// The first cells of the top row after the file is drawn on a cleared screen.
std::vector<Shown> TopRowOf(std::string_view file, size_t cells) {
  // A new screen for each call keeps colours set by one case out of the next.
  Screen screen;
  screen.Clear();
  ShowDisplayFile(screen, file);
  std::vector<Shown> row;
  // Screen columns count from 1, while the returned vector counts from 0.
  for (size_t column = 1; column <= cells; ++column) {
    const Cell& cell = screen.At(static_cast<int>(column), 1);
    row.push_back({static_cast<char>(cell.Glyph), cell.Text, cell.Background});
  }
  return row;
}

// Every cell in the colours the screen had.
std::vector<Shown> Plain(std::string_view glyphs) {
  std::vector<Shown> row;
  for (const char c : glyphs) row.push_back({c, -1, -1});
  return row;
}

TEST(DisplayFile, CodesActAsTheBbsActsOnThem) {
  struct Case {
    const char* what;
    std::string file;
    // Its length also sets how many cells are compared; anything drawn further right goes
    // unnoticed.
    std::vector<Shown> cells;
  };
  // Bar codes 16 to 23 set the background to the code less 16: |20 after |04 gives text 4 on 4,
  // and |15 then changes the text alone. The blank ending many expectations shows that nothing
  // follows: in "ab%CLc" the c lands in column 1 and column 2 no longer holds b.
  const Case cases[] = {
      {"a clear in upper case", "ab%CLc", Plain("c ")},
      {"a clear in lower case", "ab%clc", Plain("c ")},
      {"a clear in mixed case", "ab%cLd%Cle", Plain("e ")},
      {"text colours and backgrounds", "|04a|20b|15c|00d|23e",
       {{'a', 4, -1}, {'b', 4, 4}, {'c', 15, 4}, {'d', 0, 4}, {'e', 0, 7}}},
      {"colours past 23 are swallowed", "a|24b|50c|99d", Plain("abcd ")},
      {"a swallowed colour keeps the ones before", "|12a|31b", {{'a', 12, -1}, {'b', 12, -1}}},
      {"the stock scheme's ten colours", "^0a^1b^2c^3d^4e^5f^6g^7h^8i^9j",
       {{'a', 3, 0},
        {'b', 14, 0},
        {'c', 9, 0},
        {'d', 15, 1},
        {'e', 11, 0},
        {'f', 9, 0},
        {'g', 3, 0},
        {'h', 11, 3},
        {'i', 12, 0},
        {'j', 10, 0}}},
      {"a colour after a scheme colour keeps its background", "^7a|12b",
       {{'a', 11, 3}, {'b', 12, 3}}},
      {"codes that insert data show as themselves", "%UN%BN%F#%M#%DFNEWS%",
       Plain("%UN%BN%F#%M#%DFNEWS% ")},
      {"what the BBS shows as it stands", "~UN~~@@1^^||%%%T^A", Plain("~UN~~@@1^^||%%%T^A ")},
      {"incomplete codes at the end", "a%C", Plain("a%C ")},
      {"a lone bar at the end", "a|", Plain("a| ")},
      {"a lone caret at the end", "a^", Plain("a^ ")},
      {"a bar and one digit", "|1x|9", Plain("|1x|9 ")},
      {"a caret and no digit", "^x^", Plain("^x^ ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Asking for exactly as many cells as expected keeps row[k] in range below.
    const auto row = TopRowOf(c.file, c.cells.size());
    for (size_t k = 0; k < c.cells.size(); ++k) {
      SCOPED_TRACE("column " + std::to_string(k + 1));
      EXPECT_EQ(row[k].glyph, c.cells[k].glyph);
      EXPECT_EQ(row[k].text, c.cells[k].text);
      EXPECT_EQ(row[k].background, c.cells[k].background);
    }
  }
}

}  // namespace
}  // namespace quendril
