/*
 * Splits a BBS display file into steps and carries them out in two ways: on a Screen, or as ANSI
 * art text. NextDisplayStep alone decides what the bytes at a position mean, and both outputs walk
 * the file through it, so they agree on every code. The ANSI side holds colour changes back until
 * something is drawn in them.
 */
#include "display.h"

#include <algorithm>
#include <array>

#include "text.h"

namespace quendril {
namespace {

// The two characters after "%" of every code the BBS replaces or acts on,
// in upper case. "DF" begins "%DF" with a file name and a closing "%".
constexpr std::array<std::string_view, 100> kPercentCodes = {
    "AB", "AD", "AO", "BD", "BF", "BM", "BN", "BP", "CL", "CM", "CN", "CR", "CT", "D1", "D2",
    "D3", "DA", "DB", "DD", "DE", "DF", "DK", "DL", "DS", "DT", "ED", "ES", "EW", "EX", "F#",
    "FB", "FD", "FK", "FN", "FP", "GN", "HM", "IL", "IP", "KD", "KR", "LC", "LF", "LN", "LO",
    "M#", "MB", "ML", "MO", "MR", "ND", "NR", "O1", "O2", "O3", "O4", "O5", "O6", "O7", "O8",
    "O9", "OL", "ON", "OZ", "PA", "PC", "PN", "PO", "PS", "QD", "QU", "RN", "S1", "S2", "S3",
    "SA", "SC", "SL", "SN", "SX", "TA", "TB", "TC", "TD", "TI", "TK", "TL", "TN", "TO", "TT",
    "TU", "UA", "UB", "UC", "UK", "UL", "UN", "UU", "VR", "ZP"};

// Colours 1 to 10 of the BBS's stock scheme, which "^0" to "^9" take: text
// on background, as the PC's attributes.
constexpr std::array<std::array<int, 2>, 10> kSchemeColours = {
    {{3, 0}, {14, 0}, {9, 0}, {15, 1}, {11, 0}, {9, 0}, {3, 0}, {11, 3}, {12, 0}, {10, 0}}};

DisplayStep Colours(int text, int background) {
  return {DisplayStep::kColours, 0, text, background, 3};
}

// Codes up to 15 change only the text and 16 to 23 only the background: 18 becomes background 2.
// Higher codes still take their three bytes, so their digits are not shown as glyphs.
DisplayStep BarCode(int code) {
  if (code <= 15) return Colours(code, -1);
  if (code <= 23) return Colours(-1, code - 16);
  return {DisplayStep::kNothing, 0, -1, -1, 3};
}

bool IsClear(std::string_view rest) {
  return rest.size() >= 3 && rest[0] == '%' && UpperAscii(rest[1]) == 'C' &&
         UpperAscii(rest[2]) == 'L';
}

}  // namespace

// Recognises more than NextDisplayStep acts on: "%TI" counts as a code here, yet there its "%" is
// an ordinary glyph. A code cut short by the end of the text does not count.
bool BeginsDisplayCode(std::string_view text, size_t at) {
  const std::string_view rest = text.substr(at);
  if (rest.size() >= 3 && rest[0] == '%') {
    const char pair[2] = {UpperAscii(rest[1]), UpperAscii(rest[2])};
    const std::string_view code(pair, 2);
    return std::find(kPercentCodes.begin(), kPercentCodes.end(), code) != kPercentCodes.end();
  }
  if (rest.size() >= 3 && rest[0] == '|') return IsDigit(rest[1]) && IsDigit(rest[2]);
  if (rest.size() >= 2 && rest[0] == '^') return IsDigit(rest[1]);
  return false;
}

DisplayStep NextDisplayStep(std::string_view file, size_t at) {
  const std::string_view rest = file.substr(at);
  // Each step returned takes at least one byte, which is what keeps ForEachDisplayStep moving to
  // the end of the file.
  if (IsClear(rest)) return {DisplayStep::kClear, 0, -1, -1, 3};
  if (rest[0] == '|' && rest.size() >= 3 && IsDigit(rest[1]) && IsDigit(rest[2])) {
    return BarCode((rest[1] - '0') * 10 + (rest[2] - '0'));
  }
  if (rest[0] == '^' && rest.size() >= 2 && IsDigit(rest[1])) {
    // The digit is the index: "^3" gives text 15 on background 1.
    const auto& [text, background] = kSchemeColours[static_cast<size_t>(rest[1] - '0')];
    return {DisplayStep::kColours, 0, text, background, 2};
  }
  if (rest[0] == '\r') return {DisplayStep::kCarriageReturn, 0, -1, -1, 1};
  if (rest[0] == '\n') return {DisplayStep::kLineFeed, 0, -1, -1, 1};
  // An incomplete or unknown code ends up here one byte at a time, so "|1x" is shown as three
  // glyphs.
  return {DisplayStep::kGlyph, static_cast<uint8_t>(rest[0]), -1, -1, 1};
}

void ShowDisplayFile(Screen& screen, std::string_view file) {
  ForEachDisplayStep(file, [&screen](const DisplayStep& step) {
    switch (step.Kind) {
      case DisplayStep::kClear:
        screen.Clear();
        break;
      case DisplayStep::kColours:
        // A value of -1 leaves that colour alone, so "|12" keeps the background set before it.
        if (step.Text >= 0) screen.SetTextColour(step.Text);
        if (step.Background >= 0) screen.SetBackground(step.Background);
        break;
      case DisplayStep::kNothing:
        break;
      case DisplayStep::kCarriageReturn:
        // Only the column changes; moving down is left to the line feed.
        screen.MoveTo(1, screen.Row());
        break;
      case DisplayStep::kLineFeed:
        screen.LineEnd();
        break;
      case DisplayStep::kGlyph:
        screen.Put(step.Glyph);
        break;
    }
  });
}

std::string AnsiArtColours(int text, int background) {
  // The leading 0 resets the terminal, as bold from an earlier bright colour would otherwise stay
  // on for a dark one.
  std::string sequence = "\x1b[0;";
  if (text >= 8) sequence += "1;";
  // Bright colours use the same eight numbers as dark ones: 12 is bold plus the entry for 4. The
  // table is needed because ANSI numbers its colours in another order than the PC.
  sequence += std::to_string(30 + kAnsiOfPc[text & 7]);
  sequence += ';';
  sequence += std::to_string(40 + kAnsiOfPc[background & 7]);
  sequence += 'm';
  return sequence;
}

std::string AnsiArtOf(std::string_view file) {
  std::string out;
  int text = 7;
  int background = 0;
  // False means the terminal has yet to be told of the current colours; it starts so, which puts a
  // colour sequence ahead of the first glyph.
  bool colours_sent = false;
  auto send_colours = [&] {
    out += AnsiArtColours(text, background);
    colours_sent = true;
  };
  ForEachDisplayStep(file, [&](const DisplayStep& step) {
    switch (step.Kind) {
      case DisplayStep::kClear:
        // A terminal clears in the colours it has, and the PC in those set
        // last: they are sent first.
        send_colours();
        // The cursor is sent to the top left explicitly, as clearing alone need not move it.
        out += "\x1b[2J\x1b[1;1H";
        break;
      case DisplayStep::kColours:
        if (step.Text >= 0) text = step.Text;
        if (step.Background >= 0) background = step.Background;
        // The change is only noted here, so "|12|17A" writes one sequence, just before the "A".
        colours_sent = false;
        break;
      case DisplayStep::kNothing:
        break;
      case DisplayStep::kCarriageReturn:
        out += '\r';
        break;
      case DisplayStep::kLineFeed:
        out += '\n';
        break;
      case DisplayStep::kGlyph:
        if (!colours_sent) send_colours();
        out += static_cast<char>(step.Glyph);
        break;
    }
  });
  return out;
}

}  // namespace quendril
