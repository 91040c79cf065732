#include "display.h"

#include <algorithm>
#include <array>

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

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// What one step through the file found.
struct Token {
  enum Kind { kGlyph, kClear, kTextColour, kBackground, kCarriageReturn, kLineFeed } kind;
  int value;      // the byte or the colour
  size_t length;  // bytes taken from the file
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

Token NextToken(std::string_view file, size_t at) {
  const char c = file[at];
  if (c == '%' && file.substr(at, 3) == "%CL") return {Token::kClear, 0, 3};
  if (c == '|' && at + 2 < file.size() && IsDigit(file[at + 1]) && IsDigit(file[at + 2])) {
    const int code = (file[at + 1] - '0') * 10 + (file[at + 2] - '0');
    if (code <= 15) return {Token::kTextColour, code, 3};
    if (code <= 23) return {Token::kBackground, code - 16, 3};
  }
  if (c == '\r') return {Token::kCarriageReturn, 0, 1};
  if (c == '\n') return {Token::kLineFeed, 0, 1};
  return {Token::kGlyph, static_cast<unsigned char>(c), 1};
}

template <typename Visit>
void ForEachToken(std::string_view file, Visit visit) {
  for (size_t at = 0; at < file.size();) {
    const Token token = NextToken(file, at);
    visit(token);
    at += token.length;
  }
}

}  // namespace

bool BeginsDisplayCode(std::string_view text, size_t at) {
  const std::string_view rest = text.substr(at);
  if (rest.size() >= 3 && rest[0] == '%') {
    const char pair[2] = {Upper(rest[1]), Upper(rest[2])};
    const std::string_view code(pair, 2);
    return std::find(kPercentCodes.begin(), kPercentCodes.end(), code) != kPercentCodes.end();
  }
  if (rest.size() >= 3 && rest[0] == '|') return IsDigit(rest[1]) && IsDigit(rest[2]);
  if (rest.size() >= 2 && rest[0] == '^') return IsDigit(rest[1]);
  return false;
}

void ShowDisplayFile(Screen& screen, std::string_view file) {
  ForEachToken(file, [&screen](const Token& token) {
    switch (token.kind) {
      case Token::kClear:
        screen.Clear();
        break;
      case Token::kTextColour:
        screen.SetTextColour(token.value);
        break;
      case Token::kBackground:
        screen.SetBackground(token.value);
        break;
      case Token::kCarriageReturn:
        screen.MoveTo(1, screen.Row());
        break;
      case Token::kLineFeed:
        screen.LineEnd();
        break;
      case Token::kGlyph:
        screen.Put(static_cast<uint8_t>(token.value));
        break;
    }
  });
}

std::string AnsiArtColours(int text, int background) {
  std::string sequence = "\x1b[0;";
  if (text >= 8) sequence += "1;";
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
  bool colours_sent = false;
  auto send_colours = [&] {
    out += AnsiArtColours(text, background);
    colours_sent = true;
  };
  ForEachToken(file, [&](const Token& token) {
    switch (token.kind) {
      case Token::kClear:
        out += "\x1b[2J\x1b[1;1H";
        colours_sent = false;
        break;
      case Token::kTextColour:
        text = token.value;
        colours_sent = false;
        break;
      case Token::kBackground:
        background = token.value;
        colours_sent = false;
        break;
      case Token::kCarriageReturn:
        out += '\r';
        break;
      case Token::kLineFeed:
        out += '\n';
        break;
      case Token::kGlyph:
        if (!colours_sent) send_colours();
        out += static_cast<char>(token.value);
        break;
    }
  });
  return out;
}

}  // namespace quendril
