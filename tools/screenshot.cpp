// screenshot DESCRIPTION: lays out the BBS the description gives, runs the
// program there under a pseudo-terminal of 80 x 25 and writes what a terminal
// emulator then shows, as CP437 ANSI art (for ansilove), to standard output.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "cp437.h"
#include "display.h"
#include "harness.h"
#include "vt.h"

namespace {

uint8_t Cp437Of(char32_t glyph) {
  static const std::map<char32_t, uint8_t> bytes = [] {
    std::map<char32_t, uint8_t> table;
    for (int byte = 255; byte >= 1; --byte) {
      table[quendril::Cp437ToUnicode(static_cast<uint8_t>(byte))] = static_cast<uint8_t>(byte);
    }
    table[U' '] = ' ';
    return table;
  }();
  const auto found = bytes.find(glyph);
  return found == bytes.end() ? '?' : found->second;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screenshot DESCRIPTION\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream description;
  description << in.rdbuf();
  harness::Board board(description.str());
  board.LayOut();
  harness::RunOptions options;
  options.Terminal = true;
  const auto result = board.Run(options);
  vt::Terminal screen;
  screen.Feed(result.TerminalBytes);

  // The rows down to the last one with anything on it, then one blank.
  int last_row = 1;
  for (int row = 1; row <= 25; ++row) {
    if (screen.Text(row) != std::string(80, ' ')) last_row = row;
  }
  std::string art = "\x1b[2J\x1b[1;1H";
  for (int row = 1; row <= last_row + 1; ++row) {
    int text = -2, background = -2;
    for (int column = 1; column <= 80; ++column) {
      const vt::Cell cell = screen.At(column, row);
      const int t = cell.Text < 0 ? 7 : cell.Text;
      const int b = cell.Background < 0 ? 0 : cell.Background;
      if (t != text || b != background) {
        art += quendril::AnsiArtColours(t, b);
        text = t;
        background = b;
      }
      art += static_cast<char>(Cp437Of(cell.Glyph));
    }
    art += "\x1b[0m\r\n";
  }
  std::fwrite(art.data(), 1, art.size(), stdout);
  return result.ExitStatus;
}
