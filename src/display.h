// BBS display files as the BBS shows them: "%CL" clears the screen, "|00" to
// "|15" set the text colour and "|16" to "|23" the background, and every other
// byte is a CP437 character.
#pragma once

#include <string>
#include <string_view>

#include "screen.h"

namespace quendril {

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
