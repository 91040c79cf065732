// The drawing operations every terminal's writer takes: the ANSI writer
// (terminal.h) and the console writer (consolewriter.h) alike.
#pragma once

#include <cstdint>
#include <string_view>

namespace quendril {

// The drawing operations a terminal is given; the screen model decides what
// changed and sends only that. Colour -1 is the terminal's own.
class TerminalWriter {
 public:
  virtual ~TerminalWriter() = default;
  // Every cell blank in the colours in effect, the cursor home.
  virtual void Clear() = 0;
  virtual void MoveCursor(int column, int row) = 0;
  virtual void SetColours(int text, int background) = 0;
  // A CP437 glyph at the cursor, which moves on.
  virtual void PutGlyph(uint8_t glyph) = 0;
  // The 80 x 25 screen's rows one up, its last row blank in the colours in
  // effect; the cursor then stands at column 1 of that row.
  virtual void ScrollUp() = 0;
  // A plain line for a terminal that gets no cells, CP437, with its line end.
  virtual void PlainText(std::string_view cp437) = 0;
  // A new line below the cursor, in the terminal's own colours.
  virtual void NewLine() = 0;
  // Sends what was given since the last flush.
  virtual int Flush() = 0;
  // The terminal's own colours and a fresh line, for a run a signal ends:
  // safe to call from a signal handler.
  virtual void LeaveFromSignal() = 0;
};

}  // namespace quendril
