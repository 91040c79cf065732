#include "screen.h"

#include <algorithm>
#include <cstring>

#include "terminal.h"

namespace quendril {

Screen::Screen(std::unique_ptr<TerminalWriter> writer, bool plain)
    : writer_(std::move(writer)), plain_(plain) {}

Screen::Screen(ByteSink sink, bool plain)
    : Screen(sink ? std::make_unique<AnsiWriter>(std::move(sink)) : nullptr, plain) {}

int Screen::PlainLine(std::string_view text) {
  // A plain terminal is sent no cells, only its lines.
  return plain_ ? LineBelow(text) : 0;
}

int Screen::LineBelow(std::string_view text) {
  if (writer_ == nullptr) return 0;
  std::string line(text);
  line += "\r\n";
  writer_->PlainText(line);
  // The line moved the terminal's cursor where the model does not follow.
  sent_column_ = 0;
  return Sent(writer_->Flush());
}

void Screen::Clear() {
  cells_.fill(Cell{' ', text_, background_});
  column_ = row_ = 1;
  if (!HasTerminal()) return;
  // The terminal clears in the colours in effect, as the PC does.
  SendColours(text_, background_);
  writer_->Clear();
  sent_column_ = 0;
}

void Screen::MoveTo(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  column_ = column;
  row_ = row;
}

void Screen::Write(std::string_view cp437) {
  for (const char c : cp437) Put(static_cast<uint8_t>(c));
}

void Screen::Put(uint8_t glyph) {
  const Cell cell{glyph, text_, background_};
  Cell& held = cells_[Index(column_, row_)];
  // A cell that already shows this glyph in these colours costs nothing.
  if (held != cell) {
    held = cell;
    if (HasTerminal()) Draw(column_, row_, cell);
  }
  if (++column_ > kColumns) {
    column_ = 1;
    NextRow();
  }
}

void Screen::PutRepeated(uint8_t glyph, int count) {
  const Cell cell{glyph, text_, background_};
  // When every cell up to the end of the run already holds it, the cursor
  // just moves on: the cells compared as plain words, with no branch a cell.
  // The row's last column is left to Put, as writing there moves to the next.
  const int run = std::min(count, kColumns - column_);
  uint32_t want;
  std::memcpy(&want, &cell, sizeof want);
  uint32_t differ = 0;
  const Cell* held = &cells_[Index(column_, row_)];
  for (int k = 0; k < run; ++k) {
    uint32_t bits;
    std::memcpy(&bits, &held[k], sizeof bits);
    differ |= bits ^ want;
  }
  if (run > 0 && differ == 0) {
    column_ += run;
    count -= run;
  }
  for (; count > 0; --count) Put(glyph);
}

void Screen::LineEnd() {
  column_ = 1;
  NextRow();
}

void Screen::NextRow() {
  if (row_ < kRows) {
    ++row_;
    return;
  }
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', text_, background_});
  if (!HasTerminal()) return;
  SendCursor(1, kRows);
  SendColours(text_, background_);
  writer_->ScrollUp();
  sent_column_ = 0;
}

void Screen::Draw(int column, int row, const Cell& cell) {
  if (column > visible_columns_) return;
  SendCursor(column, row);
  SendColours(cell.Text, cell.Background);
  writer_->PutGlyph(static_cast<uint8_t>(cell.Glyph));
  // After the last column the terminal waits to wrap; the next draw places
  // the cursor anew rather than guess what it did.
  sent_column_ = column < visible_columns_ ? column + 1 : 0;
}

void Screen::SendCursor(int column, int row) {
  if (column == sent_column_ && row == sent_row_) return;
  writer_->MoveCursor(column, row);
  sent_column_ = column;
  sent_row_ = row;
}

void Screen::SendColours(int8_t text, int8_t background) {
  if (text == sent_text_ && background == sent_background_) return;
  writer_->SetColours(text, background);
  sent_text_ = text;
  sent_background_ = background;
}

int Screen::Flush() {
  // Colours set since the last drawing reach the terminal too, so that the
  // terminal is left in the colours the model holds.
  if (!HasTerminal()) return 0;
  SendColours(text_, background_);
  return Sent(writer_->Flush());
}

// A terminal that has hung up or been closed takes nothing more: the run goes
// on as one without a terminal, and finishes its job. A terminal that is
// still there and fails is an error as any other.
int Screen::Sent(int code) {
  if (code == 0 || !System().TerminalIsGone(code)) return code;
  ForgetTerminal(writer_.get());
  writer_.reset();
  return 0;
}

int Screen::LastRowWithText() const {
  for (int row = kRows; row >= 1; --row) {
    for (int column = 1; column <= kColumns; ++column) {
      const int16_t glyph = At(column, row).Glyph;
      if (glyph != ' ' && glyph != -1 && glyph != 0) return row;
    }
  }
  return 0;
}

int Screen::Leave() {
  if (const int code = Flush()) return code;
  if (!HasTerminal()) return 0;
  SendColours(kStartColour, kStartColour);
  const int row = LastRowWithText();
  if (row < kRows) {
    SendCursor(1, row + 1);
  } else {
    SendCursor(1, kRows);
    writer_->NewLine();
  }
  return Sent(writer_->Flush());
}

}  // namespace quendril
