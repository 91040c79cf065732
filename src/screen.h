// The console as the program sees it: an 80 x 25 text screen of CP437 glyphs
// in the PC's sixteen colours. The screen is kept as a model; the terminal's
// writer is given only the cells that change.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform.h"
#include "terminal.h"
#include "textmode.h"

namespace quendril {

// Four bytes with no padding, so that runs of cells compare as memory.
struct Cell {
  int16_t Glyph = -1;  // a CP437 byte, or -1 while the terminal's cell is unknown
  int8_t Text = kStartColour;
  int8_t Background = kStartColour;

  bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 4);

class Screen {
 public:
  static constexpr int kColumns = kTextColumns;
  static constexpr int kRows = kTextRows;

  // A plain screen faces a terminal that cannot show 80 x 25 or move the
  // cursor: the model runs as ever, but the terminal gets only plain lines.
  // No writer means no terminal.
  explicit Screen(std::unique_ptr<TerminalWriter> writer = nullptr, bool plain = false);
  // A terminal that takes ANSI bytes through the sink (0 or an error code);
  // an empty sink is no terminal.
  explicit Screen(ByteSink sink, bool plain = false);

  bool HasTerminal() const { return writer_ != nullptr && !plain_; }
  // Sends nothing beyond this column, for a terminal narrower than the screen,
  // which would wrap the rest onto the next row.
  void ClipColumns(int columns) { visible_columns_ = columns; }
  // Something else moved the terminal's cursor; the next draw places it anew.
  void CursorMovedElsewhere() { sent_column_ = 0; }
  // A line for a plain terminal, CR LF after it; nothing on any other.
  int PlainLine(std::string_view text);
  // A line on any terminal, plain or drawn, wherever its cursor stands, CR LF
  // after it: once the screen is handed back, the reason a run failed.
  int LineBelow(std::string_view text);

  // Blanks every cell in the current colours and puts the cursor home.
  void Clear();
  void SetTextColour(int colour) { text_ = static_cast<int8_t>(colour & 15); }
  void SetBackground(int colour) { background_ = static_cast<int8_t>(colour & 7); }
  // Columns and rows count from 1; a position off the screen is ignored.
  void MoveTo(int column, int row);
  int Column() const { return column_; }
  int Row() const { return row_; }

  // CP437 bytes at the cursor in the current colours, the cursor moving on.
  void Write(std::string_view cp437);
  void Put(uint8_t glyph);
  // The same glyph count times, one cell after another; cheap for cells that
  // already show it, which is what a bar redrawn for every record needs.
  void PutRepeated(uint8_t glyph, int count);
  // Column 1 of the next row; the screen scrolls below the last row.
  void LineEnd();

  // Sends what the drawing calls changed since the last flush.
  int Flush();
  // Hands the terminal back as a shell expects it when the run ends: its own
  // colours, and the cursor at the start of the line below the last text
  // drawn. The model, and so the cursor the program reads, stay as they are.
  int Leave();

  const Cell& At(int column, int row) const { return cells_[Index(column, row)]; }

 private:
  static int Index(int column, int row) { return (row - 1) * kColumns + (column - 1); }
  void NextRow();
  void Draw(int column, int row, const Cell& cell);
  void SendCursor(int column, int row);
  void SendColours(int8_t text, int8_t background);

  int LastRowWithText() const;
  // What the writer's flush returned; a terminal that has gone away is let go.
  int Sent(int code);

  std::unique_ptr<TerminalWriter> writer_;
  bool plain_ = false;
  int visible_columns_ = kColumns;
  std::array<Cell, kColumns * kRows> cells_{};
  int column_ = 1;
  int row_ = 1;
  int8_t text_ = kStartColour;
  int8_t background_ = kStartColour;

  // What the terminal itself holds; column 0 while its cursor is unknown.
  int sent_column_ = 0;
  int sent_row_ = 0;
  int8_t sent_text_ = kStartColour;
  int8_t sent_background_ = kStartColour;
};

}  // namespace quendril
