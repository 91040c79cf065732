// The screen's changes for a console driven by calls rather than by escape
// sequences (the Windows console), as steps on its cells: the PC's colour
// attributes and Unicode text, the PC's colour numbers being the console's
// own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform.h"
#include "terminalwriter.h"

namespace quendril {

class ConsoleWriter final : public TerminalWriter {
 public:
  // The console's colours now are what "the terminal's own" means, and the
  // window's top left is the screen's.
  explicit ConsoleWriter(std::unique_ptr<ConsoleCells> console);

  void Clear() override;
  void MoveCursor(int column, int row) override;
  void SetColours(int text, int background) override;
  void PutGlyph(uint8_t glyph) override;
  // The PC's 25 rows scroll, whatever the size of the console around them.
  void ScrollUp() override;
  void PlainText(std::string_view cp437) override;
  void NewLine() override;
  int Flush() override;
  void LeaveFromSignal() override;

 private:
  ConsoleStep Step(ConsoleStep::Kind what) const;
  void Add(ConsoleStep step);
  // Ends the text gathered since the last step as a step of its own.
  void EndText();

  std::unique_ptr<ConsoleCells> console_;
  uint16_t start_ = 0x07;
  uint16_t attribute_ = 0x07;
  int left_ = 0;
  int top_ = 0;
  std::vector<ConsoleStep> steps_;
  // The text of every write step of the drawing, and where each one's
  // begins and ends; the steps see it only once it is whole.
  std::u16string text_;
  size_t text_begin_ = 0;
  std::vector<std::pair<size_t, size_t>> writes_;
};

}  // namespace quendril
