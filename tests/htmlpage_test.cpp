/*
 * Tests the HTML page that HtmlPageOf makes from the contents of display files and a title. Two
 * tests search the page's text for its frame, its title and anything that would load from
 * elsewhere. The third reads the page back through CellsOf, which turns the markup into a flat
 * list of cells, and compares chosen cells by index with a table of cases.
 */
#include "htmlpage.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cp437.h"

namespace quendril {
namespace {

// A cell of the page as its markup gives it.
struct PageCell {
  std::string glyph;  // UTF-8, entities as written
  int attribute;      // background * 16 + text
  bool drawn;         // drawn by the page's own boxes, not a font
};

std::vector<PageCell> CellsOf(const std::string& html) {
  // The second group matches only when a cell carries a g class, which marks it as drawn. The
  // glyph runs to the next <, which works because a < in the text is written as an entity.
  static const std::regex kCell("<i class=\"a([0-9]+)( g[0-9]+)?\">([^<]*)</i>");
  std::vector<PageCell> cells;
  // Matches come in page order, so the cell at row r and column c, both from 0, has index r * 80 +
  // c.
  for (std::sregex_iterator it(html.begin(), html.end(), kCell), end; it != end; ++it) {
    cells.push_back({(*it)[3], std::stoi((*it)[1]), (*it)[2].matched});
  }
  return cells;
}

std::string Utf8Of(uint8_t byte) {
  std::string text;
  AppendCp437AsUtf8(text, byte);
  return text;
}

TEST(HtmlPage, IsOnePageThatLoadsNothing) {
  const std::string html = HtmlPageOf({"%CL|09\xDC\xDB|15Name"}, "QUENDRIL.ASC");
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // check.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(html.find("<title>QUENDRIL.ASC</title>"), std::string::npos);
  for (const char* loads : {"<script", "src=", "href=", "url(", "@import", "<link", "http"}) {
    EXPECT_EQ(html.find(loads), std::string::npos) << loads;
  }
}

TEST(HtmlPage, TheTitleIsPlainText) {
  const std::string html = HtmlPageOf({"x"}, "<b>&\xC3\xA9");
  // Each byte beyond ASCII is expected as a visible backslash escape, so the two bytes of the
  // accented letter become eight characters.
  EXPECT_NE(html.find("<title>&lt;b&gt;&amp;\\xC3\\xA9</title>"), std::string::npos) << html;
}

TEST(HtmlPage, CellsAreWhereTheFilePutsThem) {
  struct Expected {
    size_t index;  // counted from 0, 80 to a row
    std::string glyph;
    int attribute;
    bool drawn;
  };
  struct Case {
    const char* what;
    std::vector<std::string> files;
    size_t rows;
    std::vector<Expected> cells;
  };
  const std::string eighty(80, 'x');
  // Attributes are written as sums: |12|17 gives 1 * 16 + 12 = 28, while the untouched rest of
  // that row stays 7. Eighty x's already move to row 1 and the CR LF then moves to row 2, so the y
  // lands at 160. The literal with the blocks is split before the A because a hex escape would
  // otherwise take it in as another digit.
  const Case cases[] = {
      {"an empty file fills no row", {""}, 0, {}},
      {"light grey on black before any code", {"ab"}, 1, {{0, "a", 7, false}, {2, " ", 7, false}}},
      {"colours and the rest of the row as cleared",
       {"|12|17x\r\n"},
       1,
       {{0, "x", 1 * 16 + 12, false}, {1, " ", 7, false}}},
      {"a clear in a background fills the row with it", {"|17%CLx"}, 1, {{79, " ", 16 + 7, false}}},
      {"a clear starts the page again", {"first\r\n\r\n%clsecond"}, 1, {{0, "s", 7, false}}},
      {"empty lines between rows", {"a\r\n\r\nb"}, 3, {{160, "b", 7, false}}},
      {"the 80th column moves on to the next row", {eighty + "\r\ny"}, 3, {{160, "y", 7, false}}},
      {"the files follow one another", {"|14a", "b"}, 1, {{1, "b", 14, false}}},
      {"scheme colours", {"^3a^7b"}, 1, {{0, "a", 16 + 15, false}, {1, "b", 3 * 16 + 11, false}}},
      {"swallowed and shown codes", {"|50%UN"}, 1, {{0, "%", 7, false}, {2, "N", 7, false}}},
      {"markup characters as entities",
       {"<&>\""},
       1,
       {{0, "&lt;", 7, false},
        {1, "&amp;", 7, false},
        {2, "&gt;", 7, false},
        {3, "&quot;", 7, false}}},
      {"blocks and box lines are drawn, the rest set in a font",
       {"\xDB\xB3\xB0\xDF"
        "A\x01\xFE\xE1"},
       1,
       {{0, Utf8Of(0xDB), 7, true},
        {1, Utf8Of(0xB3), 7, true},
        {2, Utf8Of(0xB0), 7, true},
        {3, Utf8Of(0xDF), 7, true},
        {4, "A", 7, false},
        {5, Utf8Of(0x01), 7, false},
        {6, Utf8Of(0xFE), 7, false},
        {7, Utf8Of(0xE1), 7, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto cells = CellsOf(HtmlPageOf(c.files, "x"));
    // The page holds whole rows only, and no cells at all for an empty file. A wrong count ends
    // the test here, since the indexes below would mean nothing.
    ASSERT_EQ(cells.size(), c.rows * 80);
    for (const auto& want : c.cells) {
      SCOPED_TRACE("cell " + std::to_string(want.index));
      ASSERT_LT(want.index, cells.size());
      EXPECT_EQ(cells[want.index].glyph, want.glyph);
      EXPECT_EQ(cells[want.index].attribute, want.attribute);
      EXPECT_EQ(cells[want.index].drawn, want.drawn);
    }
  }
}

}  // namespace
}  // namespace quendril
