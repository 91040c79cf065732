// A real terminal emulator (libvterm) that the tests feed with what the
// program sent, to read back the screen a sysop would see.
#pragma once

#include <string>

struct VTerm;
struct VTermScreen;

namespace vt {

struct Cell {
  char32_t Glyph = 0;
  int Text = -1;        // PC colour 0-15, or -1 for the terminal's default
  int Background = -1;  // PC colour 0-7, or -1
};

class Terminal {
 public:
  // bold_is_bright: show bold text in the bright colours, as ANSI art means it.
  explicit Terminal(int rows = 25, int columns = 80, bool bold_is_bright = false);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Feed(const std::string& bytes);
  // Columns and rows count from 1, as on the PC.
  Cell At(int column, int row) const;
  // The glyphs of columns first to last of a row, as UTF-8.
  std::string Text(int row, int first = 1, int last = 80) const;
  int CursorColumn() const;
  int CursorRow() const;

 private:
  VTerm* vterm_;
  VTermScreen* screen_;
};

std::string Utf8(char32_t code);

}  // namespace vt
