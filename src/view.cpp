// quendril-view: shows BBS display files, such as the bulletin, as the BBS
// shows them to its callers, or writes them as CP437 ANSI art.
#include <string>
#include <string_view>
#include <vector>

#include "display.h"
#include "files.h"
#include "htmlpage.h"
#include "platform.h"
#include "screen.h"
#include "terminal.h"

namespace {

constexpr const char* kUsage =
    "usage: quendril-view [--ans | --html] FILE...\n"
    "Shows BBS display files as the BBS shows them: \"%CL\" or \"%cl\" clears the\n"
    "screen, \"|00\" to \"|15\" set the text colour, \"|16\" to \"|23\" the background,\n"
    "\"|24\" to \"|99\" show nothing, \"^0\" to \"^9\" take the stock scheme's colours;\n"
    "every other byte is a CP437 character, and codes that put a caller's or the\n"
    "board's data in their place (\"%UN\", \"%BN\") show as they are written.\n"
    "\n"
    "  --ans   write the files as CP437 ANSI art instead, for ANSI-art viewers\n"
    "          and converters (ansilove FILE.ans makes a PNG of it)\n"
    "  --html  write one web page of the files instead, UTF-8 with nothing it\n"
    "          loads: 80 columns of 8 x 16 pixel cells in the PC's colours\n"
    "  --help  show this text\n";

// Reads the whole file into bytes; 0 or the system's error.
int ReadWhole(const std::string& path, std::string& bytes) {
  quendril::FileHandle file;
  if (const int code = quendril::System().OpenForReading(path, &file)) return code;
  char buffer[65536];
  int code = 0;
  for (size_t got = 1; code == 0 && got > 0;) {
    code = quendril::System().ReadSome(file, buffer, sizeof buffer, &got);
    if (code == 0) bytes.append(buffer, got);
  }
  quendril::System().CloseFile(&file);
  return code;
}

// The last part of a path, which names the page.
std::string_view BaseName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\:");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Text for a person, in the system's own line ends: standard output takes
// bytes as they are, for the ANSI art.
int WriteText(std::string_view text) {
  return quendril::System().WriteStandardOutput(quendril::WithSystemLineEnds(text));
}
void Tell(std::string_view text) {
  quendril::System().WriteStandardError(quendril::WithSystemLineEnds(text));
}

bool WriteAll(std::string_view bytes) { return quendril::System().WriteStandardOutput(bytes) == 0; }

// Draws the files as the BBS's 80 x 25 screen. A narrower terminal shows
// what fits, and is told so; a taller one scrolls only its first 25 rows, as
// the PC's screen would.
int ShowOnTerminal(const std::vector<std::string>& files) {
  quendril::OutputTerminal terminal = quendril::OpenStandardOutput();
  const bool sized = terminal.Columns > 0 && terminal.Rows > 0;
  const quendril::ByteSink raw = terminal.Raw;
  quendril::Screen screen(std::move(terminal.Writer));
  if (sized && terminal.Columns < quendril::Screen::kColumns) {
    screen.ClipColumns(terminal.Columns);
    Tell("quendril-view: this terminal has " + std::to_string(terminal.Columns) +
         " columns; the screen's last " +
         std::to_string(quendril::Screen::kColumns - terminal.Columns) + " are not shown\n");
  }
  // The console of Windows scrolls the PC's rows by itself.
  const bool taller = terminal.Ansi && sized && terminal.Rows > quendril::Screen::kRows;
  if (taller && raw("\x1b[1;25r") != 0) return 1;
  screen.Clear();
  for (const auto& file : files) quendril::ShowDisplayFile(screen, file);
  // The whole terminal scrolls again, which homes its cursor; then the
  // shell's own colours and a fresh line below the picture.
  if (screen.Flush() != 0) return 1;
  if (taller) {
    if (raw("\x1b[r") != 0) return 1;
    screen.CursorMovedElsewhere();
  }
  return screen.Leave() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  quendril::System().UseBinaryStandardOutput();
  bool ansi_art = false;
  bool html = false;
  std::vector<const char*> paths;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (arg == "--help" || arg == "-h") {
      return WriteText(kUsage) == 0 ? 0 : 1;
    }
    if (arg == "--ans") {
      ansi_art = true;
    } else if (arg == "--html") {
      html = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      Tell("quendril-view: unknown option " + std::string(arg) + "\n" + kUsage);
      return 2;
    } else {
      paths.push_back(argv[k]);
    }
  }
  if (ansi_art && html) {
    Tell(std::string("quendril-view: --ans and --html do not go together\n") + kUsage);
    return 2;
  }
  if (paths.empty()) {
    Tell(kUsage);
    return 2;
  }

  std::vector<std::string> files(paths.size());
  for (size_t k = 0; k < paths.size(); ++k) {
    if (const int code = ReadWhole(paths[k], files[k])) {
      Tell("quendril-view: cannot read " + std::string(paths[k]) + ": " +
           quendril::ErrorText(code) + "\n");
      return 1;
    }
  }

  if (ansi_art) {
    for (const auto& file : files) {
      if (!WriteAll(quendril::AnsiArtOf(file))) return 1;
    }
    return 0;
  }
  if (html) return WriteAll(quendril::HtmlPageOf(files, BaseName(paths[0]))) ? 0 : 1;
  return ShowOnTerminal(files);
}
