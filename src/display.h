// BBS display files as the BBS shows them: "%CL" in either case clears the
// screen, "|00" to "|15" set the text colour and "|16" to "|23" the
// background, "|24" to "|99" show nothing, "^0" to "^9" take the colours of
// the BBS's stock scheme, and every other byte is a CP437 character. Codes
// that put a caller's or the board's data in their place are shown as they
// are written, since that data is the BBS's alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen.h"

namespace quendril {

// One step through a display file: what the BBS does with the bytes there.
struct DisplayStep {
  enum Kinds { kGlyph, kClear, kColours, kNothing, kCarriageReturn, kLineFeed } Kind;
  uint8_t Glyph;   // for kGlyph
  int Text;        // for kColours: the new text colour, or -1 where it stays
  int Background;  // for kColours: the new background, or -1 where it stays
  size_t Length;   // the bytes of the file it takes
};

// The step at file[at], which must be inside the file.
DisplayStep NextDisplayStep(std::string_view file, size_t at);

template <typename Visit>
void ForEachDisplayStep(std::string_view file, Visit visit) {
  for (size_t at = 0; at < file.size();) {
    const DisplayStep step = NextDisplayStep(file, at);
    visit(step);
    at += step.Length;
  }
}

// Whether a code that the BBS acts on in a display file begins at text[at]:
// "%" and two characters of its list in either letter case (and "%DF", which
// shows another file), "|" and two digits, "^" and a digit. The BBS shows
// everything else as it stands.
bool BeginsDisplayCode(std::string_view text, size_t at);

// Draws the file on the screen at the cursor, in the colours in effect.
void ShowDisplayFile(Screen& screen, std::string_view file);

// The same file as a CP437 ANSI file, the format ANSI-art viewers read: ANSI
// colour sequences, bright colours as bold, the CP437 bytes as they are.
std::string AnsiArtOf(std::string_view file);

// The ANSI-art sequence that sets both colours at once.
std::string AnsiArtColours(int text, int background);

}  // namespace quendril
