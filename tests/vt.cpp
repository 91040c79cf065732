/*
 * Wraps a libvterm instance, so that bytes fed to it can be read back as glyphs, colours and a
 * cursor position. Feed changes the state that At, Text and the cursor calls then read. Positions
 * are 1-based here and 0-based in libvterm, so they shift by one on the way in or out.
 */
#include "vt.h"

#include <vterm.h>

#include "cp437.h"
#include "screen.h"

namespace vt {
namespace {

// Gives -1 for the terminal's default and -2 for a colour outside the palette. Otherwise bit 8,
// the brightness, stays and the low three bits are looked up: 9 becomes 8 plus the entry for 1.
int PcColour(const VTermColor& colour, bool background) {
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&colour) : VTERM_COLOR_IS_DEFAULT_FG(&colour)) {
    return -1;
  }
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -2;
  const int index = colour.indexed.idx;
  // The mapping between the two orders of colours is its own inverse.
  return (index & 8) | quendril::kAnsiOfPc[index & 7];
}

}  // namespace

std::string Utf8(char32_t code) {
  std::string out;
  quendril::AppendUtf8(out, code);
  return out;
}

Terminal::Terminal(int rows, int columns, bool bold_is_bright) : vterm_(vterm_new(rows, columns)) {
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_reset(screen_, 1);
  vterm_state_set_bold_highbright(vterm_obtain_state(vterm_), bold_is_bright);
}

// The screen belongs to the vterm and goes with it.
Terminal::~Terminal() { vterm_free(vterm_); }

void Terminal::Feed(const std::string& bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
}

Cell Terminal::At(int column, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  // A cell nothing was written to holds 0 and reads as a space, so Text keeps its columns aligned.
  return {cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]),
          PcColour(cell.fg, false), PcColour(cell.bg, true)};
}

std::string Terminal::Text(int row, int first, int last) const {
  std::string text;
  for (int column = first; column <= last; ++column) text += Utf8(At(column, row).Glyph);
  return text;
}

int Terminal::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.col + 1;
}

int Terminal::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.row + 1;
}

}  // namespace vt
