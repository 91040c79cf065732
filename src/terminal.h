// The terminal the screen is drawn on, decided once at the start from what
// the system can tell of it, and the writer that speaks ANSI.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform.h"
#include "terminalwriter.h"

namespace quendril {

// Where escape bytes go; returns 0 or an error code.
using ByteSink = std::function<int(std::string_view)>;

// The screen's changes as ANSI sequences and UTF-8 glyphs, for a POSIX
// terminal or any stream that takes them.
class AnsiWriter final : public TerminalWriter {
 public:
  // The handle, where there is one, serves a signal handler, which must not
  // go through the sink.
  explicit AnsiWriter(ByteSink sink, FileHandle handle = {});

  void Clear() override;
  void MoveCursor(int column, int row) override;
  void SetColours(int text, int background) override;
  void PutGlyph(uint8_t glyph) override;
  void ScrollUp() override;
  void PlainText(std::string_view cp437) override;
  void NewLine() override;
  int Flush() override;
  void LeaveFromSignal() override;

 private:
  ByteSink sink_;
  FileHandle handle_;
  std::string out_;
  int text_ = -1;
  int background_ = -1;
};

struct ControllingTerminal {
  std::unique_ptr<TerminalWriter> Writer;  // none when the process has no terminal
  bool Plain = false;                      // too small for 80 x 25, or unable to move the cursor
};

// Decided once at the start: a terminal that can show 80 x 25 and move the
// cursor gets the drawn screen, a smaller or dumb one plain lines.
ControllingTerminal OpenControllingTerminal();

// Whether standard error is the terminal the screen is drawn on, where a
// line for a log would only spoil the picture.
bool StandardErrorShowsScreen();

// Gives a drawn terminal its own colours back and starts a fresh line, for a
// run that a signal ends. Safe to call from a signal handler.
void LeaveTerminalFromSignal();
// The writer is going: the signal handler must no longer use it.
void ForgetTerminal(const TerminalWriter* writer);

// Standard output as a terminal, for a program whose output is the picture
// itself: its writer, and its size when it has one.
struct OutputTerminal {
  std::unique_ptr<TerminalWriter> Writer;
  ByteSink Raw;       // bytes that go to it as they are
  bool Ansi = false;  // it takes escape sequences
  int Columns = 0;
  int Rows = 0;
};
OutputTerminal OpenStandardOutput();

}  // namespace quendril
