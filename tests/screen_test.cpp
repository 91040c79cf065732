/*
 * Draws on a Screen and compares the cells it keeps in its model with what a terminal emulator
 * shows after receiving its bytes. Drawing calls change the model at once, so tests may read that
 * directly, but they flush before they look at the terminal. The rig between the two records what
 * each flush sends, which lets some tests put a limit on the traffic as well as check the picture.
 * Columns and rows count from 1, column first. Scrolling, wrapping and cursor position are checked
 * on the model, and in part on the terminal too.
 */
#include "screen.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "cp437.h"
#include "draw_progress.h"
#include "vt.h"

namespace quendril {
namespace {

// A screen whose terminal is libvterm, with every flush kept apart.
struct Rig {
  std::vector<std::string> flushes;
  // Captures this, so a Rig has to stay where it was built: a copy's screen would go on feeding
  // the first one's terminal. The 0 returned is what Flush reports as success.
  Screen screen{[this](std::string_view bytes) {
    flushes.emplace_back(bytes);
    terminal.Feed(std::string(bytes));
    return 0;
  }};
  vt::Terminal terminal;

  // Counts from the rig's construction on, the clearing included, so a test that wants the cost of
  // one step compares the sums before and after it.
  size_t BytesSent() const {
    size_t total = 0;
    for (const auto& f : flushes) total += f.size();
    return total;
  }
};

TEST(Screen, ShowsEveryColourAsThePcNumbersIt) {
  Rig rig;
  rig.screen.Clear();
  // Gives each of the 128 colour pairs a cell of its own: text 9 on background 4 is the letter J
  // in column 10 of row 5. Reading back the same numbers shows that the change between the PC's
  // colour order and the terminal's is right for every pair.
  for (int background = 0; background < 8; ++background) {
    for (int text = 0; text < 16; ++text) {
      rig.screen.MoveTo(1 + text, 1 + background);
      rig.screen.SetTextColour(text);
      rig.screen.SetBackground(background);
      rig.screen.Put('A' + static_cast<char>(text));
    }
  }
  ASSERT_EQ(rig.screen.Flush(), 0);
  for (int background = 0; background < 8; ++background) {
    for (int text = 0; text < 16; ++text) {
      const vt::Cell cell = rig.terminal.At(1 + text, 1 + background);
      EXPECT_EQ(cell.Glyph, U'A' + static_cast<char32_t>(text));
      EXPECT_EQ(cell.Text, text) << "on " << background;
      EXPECT_EQ(cell.Background, background);
    }
  }
}

// What the system's own IBM437 converter makes of a byte, as UTF-32.
char32_t SystemsGlyphOf(uint8_t byte) {
  // The target comes first, the source second. Naming the byte order keeps a byte order mark out
  // of the result, which would otherwise take up the four bytes there are.
  const iconv_t convert = ::iconv_open("UTF-32LE", "IBM437");
  EXPECT_NE(convert, reinterpret_cast<iconv_t>(-1)) << "no IBM437 converter on this system";
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[4] = {};
  char* in_at = in;
  char* out_at = reinterpret_cast<char*>(out);
  size_t in_left = 1, out_left = 4;
  ::iconv(convert, &in_at, &in_left, &out_at, &out_left);
  ::iconv_close(convert);
  // Puts the little-endian bytes together: 0xDB comes back as 88 25 00 00, which gives 0x2588, the
  // full block. The top byte is widened before its shift so that it cannot run into the sign bit
  // of an int.
  return out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
}

TEST(Screen, ShowsEveryCp437ByteAsItsGlyph) {
  Rig rig;
  rig.screen.Clear();
  for (int byte = 0; byte < 256; ++byte) {
    // Sets 64 bytes to a row on four rows: 0xDB, 219, lands in column 28 of row 4. The lambda
    // below must use the same sums.
    rig.screen.MoveTo(1 + byte % 64, 1 + byte / 64);
    rig.screen.Put(static_cast<uint8_t>(byte));
  }
  ASSERT_EQ(rig.screen.Flush(), 0);
  const auto shown = [&](int byte) { return rig.terminal.At(1 + byte % 64, 1 + byte / 64).Glyph; };
  // The system's converter knows every byte but the control range, where the
  // PC shows pictures instead.
  for (int byte = 0x20; byte < 256; ++byte) {
    // 0x7F is a control code to the converter but a small house on the PC, so it is checked with
    // the pictures below.
    if (byte == 0x7F) continue;
    EXPECT_EQ(shown(byte), SystemsGlyphOf(static_cast<uint8_t>(byte))) << "byte " << byte;
  }
  const std::pair<int, char32_t> pictures[] = {{0x01, U'\u263A'}, {0x03, U'\u2665'},
                                               {0x0F, U'\u263C'}, {0x10, U'\u25BA'},
                                               {0x1F, U'\u25BC'}, {0x7F, U'\u2302'}};
  for (const auto& [byte, glyph] : pictures) EXPECT_EQ(shown(byte), glyph) << "byte " << byte;
}

TEST(Screen, SendsNothingForCellsThatAlreadyShowTheSame) {
  Rig rig;
  rig.screen.Clear();
  rig.screen.SetTextColour(9);
  rig.screen.Write("[\xDB\xDB\xDB]");
  ASSERT_EQ(rig.screen.Flush(), 0);
  // The text colour is still 9 for the second writing, so glyphs and colours both match what is
  // shown, and not even a cursor move may be sent.
  const size_t sent = rig.BytesSent();
  rig.screen.MoveTo(1, 1);
  rig.screen.Write("[\xDB\xDB\xDB]");
  ASSERT_EQ(rig.screen.Flush(), 0);
  EXPECT_EQ(rig.BytesSent(), sent);
  // A colour change alone is a change.
  rig.screen.MoveTo(2, 1);
  rig.screen.SetTextColour(1);
  rig.screen.Put(0xDB);
  ASSERT_EQ(rig.screen.Flush(), 0);
  EXPECT_GT(rig.BytesSent(), sent);
  EXPECT_EQ(rig.terminal.At(2, 1).Text, 1);
  // The neighbour keeps its colour, so only the changed cell was drawn again.
  EXPECT_EQ(rig.terminal.At(3, 1).Text, 9);
}

TEST(Screen, ABarRedrawnPerRecordCostsBytesOnlyForNewBlocks) {
  Rig rig;
  rig.screen.Clear();
  rig.screen.SetTextColour(9);
  const int32_t records = 60000;
  for (int32_t k = 0; k < records; ++k) {
    // The last index, not the count, is passed as the end, so that the final call fills the bar.
    ASSERT_FALSE(DrawProgress(rig.screen, k, records - 1, 60, 18, 4).Failed());
  }
  // The bar can grow 60 times, and one more flush is allowed for what Clear and the colour left
  // waiting. The 60 blocks alone take 180 bytes; the rest of the limit below is room for cursor
  // moves and colours.
  EXPECT_LE(rig.flushes.size(), 61u);
  EXPECT_LT(rig.BytesSent(), 1000u);
  for (int column = 18; column <= 77; ++column)
    EXPECT_EQ(rig.terminal.At(column, 4).Glyph, U'\u2588');
}

TEST(Screen, ClearsInTheColoursTheTerminalHadAndMovesTheCursorOnlyToDraw) {
  Rig rig;
  // Goes straight to the terminal, past the screen, so Clear has to work without being told of
  // these colours.
  rig.terminal.Feed("\x1b[97;44m");
  rig.screen.Clear();
  ASSERT_EQ(rig.screen.Flush(), 0);
  EXPECT_EQ(rig.terminal.At(40, 20).Background, 1);
  EXPECT_EQ(rig.terminal.At(40, 20).Text, 15);

  rig.screen.MoveTo(10, 5);
  rig.screen.LineEnd();
  ASSERT_EQ(rig.screen.Flush(), 0);
  EXPECT_EQ(rig.screen.Column(), 1);
  EXPECT_EQ(rig.screen.Row(), 6);
  // The terminal's cursor follows only to draw there.
  EXPECT_EQ(rig.terminal.CursorRow(), 1);
  rig.screen.Put('x');
  ASSERT_EQ(rig.screen.Flush(), 0);
  EXPECT_EQ(rig.terminal.At(1, 6).Glyph, U'x');
  // The one glyph drawn took the cursor from column 1 to column 2 of row 6.
  EXPECT_EQ(rig.terminal.CursorColumn(), 2);
  EXPECT_EQ(rig.terminal.CursorRow(), 6);
}

TEST(Screen, AColourSetAndFlushedReachesTheTerminalThoughNothingIsDrawn) {
  Rig rig;
  rig.screen.Clear();
  rig.screen.SetTextColour(1);
  rig.screen.Put('[');
  // Comes after the last glyph, so no cell carries this colour and Flush has to send it for its
  // own sake.
  rig.screen.SetTextColour(9);
  ASSERT_EQ(rig.screen.Flush(), 0);
  // What the terminal writes next shows the colour it was left in.
  rig.terminal.Feed("x");
  EXPECT_EQ(rig.terminal.At(2, 1).Text, 9);
}

TEST(Screen, WrapsAndScrollsLikeThePc) {
  Screen screen;
  screen.Clear();
  screen.MoveTo(80, 25);
  // The 'a' fills the last cell and scrolls at once, which carries it up to row 24; the 'b' then
  // starts the new bottom row. A terminal that puts off its wrap would hold the 'a' on row 25
  // until the next glyph.
  screen.Write("ab");
  EXPECT_EQ(screen.At(1, 25).Glyph, 'b');
  EXPECT_EQ(screen.At(80, 24).Glyph, 'a');
  EXPECT_EQ(screen.Column(), 2);
  EXPECT_EQ(screen.Row(), 25);
}

// A run of one glyph is the same glyph put that many times: over cells that
// already hold it or not, up to the last column and across it, at the
// bottom row, where writing past the last column scrolls.
TEST(Screen, ARunOfOneGlyphWrapsAndScrollsAsSingleGlyphsDo) {
  struct RunCase {
    int column, row, count;
    bool held;  // the cells already show the glyph in these colours
  };
  // Cells already showing the glyph need no bytes, yet the cursor must still move and the screen
  // still scroll. Runs of 11 from column 70 and of 10 from column 71 end exactly in column 80, the
  // second on the bottom row. The run of 60 from column 61 puts 20 glyphs before the scroll and 40
  // after it.
  const RunCase cases[] = {
      {1, 1, 0, true},    {1, 1, 80, true},   {1, 1, 80, false},  {70, 3, 11, true},
      {70, 3, 11, false}, {79, 3, 1, true},   {79, 3, 2, true},   {80, 3, 1, true},
      {80, 3, 3, false},  {71, 25, 10, true}, {71, 25, 12, true}, {61, 25, 60, false},
  };
  for (const RunCase& c : cases) {
    Rig single, run;
    for (Rig* rig : {&single, &run}) {
      rig->screen.Clear();
      rig->screen.SetTextColour(9);
      if (c.held) {
        // Every cell but the very last, whose writing would scroll.
        for (int row = 1; row <= Screen::kRows; ++row) {
          rig->screen.MoveTo(1, row);
          // The bottom row is filled up to column 79 only, so the held run of 10 from column 71
          // crosses nine cells that match and one that is blank.
          const int last = row < Screen::kRows ? Screen::kColumns : Screen::kColumns - 1;
          for (int column = 1; column <= last; ++column) rig->screen.Put(0xDB);
        }
      }
      rig->screen.MoveTo(c.column, c.row);
    }
    for (int k = 0; k < c.count; ++k) single.screen.Put(0xDB);
    run.screen.PutRepeated(0xDB, c.count);
    const std::string where = "a run of " + std::to_string(c.count) + " from column " +
                              std::to_string(c.column) + " of row " + std::to_string(c.row) +
                              (c.held ? " over the same glyph" : " over blanks");
    EXPECT_EQ(run.screen.Column(), single.screen.Column()) << where;
    EXPECT_EQ(run.screen.Row(), single.screen.Row()) << where;
    ASSERT_EQ(single.screen.Flush(), 0);
    ASSERT_EQ(run.screen.Flush(), 0);
    for (int row = 1; row <= Screen::kRows; ++row) {
      for (int column = 1; column <= Screen::kColumns; ++column) {
        // The model and the terminal are compared separately, as a shortcut in sending could leave
        // the model right and the terminal wrong.
        ASSERT_EQ(run.screen.At(column, row), single.screen.At(column, row))
            << where << ", cell " << column << "," << row;
        ASSERT_EQ(run.terminal.At(column, row).Glyph, single.terminal.At(column, row).Glyph)
            << where << ", the terminal's cell " << column << "," << row;
      }
    }
  }
}

// A row scrolled in is blank in the colours in effect, as the PC's BIOS
// fills it, on the model and on the terminal alike.
TEST(Screen, ARowScrolledInIsBlankInTheColoursInEffect) {
  Rig rig;
  rig.screen.Clear();
  rig.screen.MoveTo(1, 25);
  rig.screen.Write("last");
  rig.screen.SetTextColour(14);
  rig.screen.SetBackground(1);
  // On the bottom row the line end scrolls, so the colours must be set before it to count for the
  // new row.
  rig.screen.LineEnd();
  ASSERT_EQ(rig.screen.Flush(), 0);
  EXPECT_EQ(rig.screen.At(1, 24).Glyph, 'l');
  for (const int column : {1, 40, 80}) {
    EXPECT_EQ(rig.screen.At(column, 25), (Cell{' ', 14, 1})) << "column " << column;
    // A blank shows no text colour, so on the terminal the background is what can be seen.
    EXPECT_EQ(rig.terminal.At(column, 25).Background, 1) << "the terminal's column " << column;
  }
  EXPECT_EQ(rig.terminal.At(1, 24).Glyph, U'l');
}

TEST(Screen, WithoutATerminalTheModelStillRuns) {
  Screen screen;
  EXPECT_FALSE(screen.HasTerminal());
  screen.Clear();
  screen.Write("hello");
  // With nowhere to send bytes Flush still reports success, so drawing code needs no separate path
  // for a run without a terminal.
  EXPECT_EQ(screen.Flush(), 0);
  EXPECT_EQ(screen.At(5, 1).Glyph, 'o');
  EXPECT_EQ(screen.Column(), 6);
}

}  // namespace
}  // namespace quendril
