// quendril-view: shows BBS display files, such as the bulletin, as the BBS
// shows them to its callers, or writes them as CP437 ANSI art.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "display.h"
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

// Reads the whole file into bytes; false with errno set when it cannot.
bool ReadWhole(const char* path, std::string& bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  const int code = errno;
  std::fclose(file);
  errno = code;
  return !failed;
}

// The last part of a path, which names the page.
std::string_view BaseName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\:");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Text for a person, in the system's own line ends: standard output takes
// bytes as they are, for the ANSI art.
void WriteText(std::FILE* stream, std::string_view text) {
  std::string lines;
  for (const char c : text) {
    if (c == '\n') {
      lines += quendril::System().LineEnd();
    } else {
      lines += c;
    }
  }
  std::fwrite(lines.data(), 1, lines.size(), stream);
}

bool WriteAll(std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
         std::fflush(stdout) == 0;
}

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
    std::fprintf(stderr,
                 "quendril-view: this terminal has %d columns; the screen's last %d are not "
                 "shown\n",
                 terminal.Columns, quendril::Screen::kColumns - terminal.Columns);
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
      WriteText(stdout, kUsage);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (arg == "--ans") {
      ansi_art = true;
    } else if (arg == "--html") {
      html = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "quendril-view: unknown option %s\n%s", argv[k], kUsage);
      return 2;
    } else {
      paths.push_back(argv[k]);
    }
  }
  if (ansi_art && html) {
    std::fprintf(stderr, "quendril-view: --ans and --html do not go together\n%s", kUsage);
    return 2;
  }
  if (paths.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::vector<std::string> files(paths.size());
  for (size_t k = 0; k < paths.size(); ++k) {
    if (!ReadWhole(paths[k], files[k])) {
      std::fprintf(stderr, "quendril-view: cannot read %s: %s\n", paths[k], std::strerror(errno));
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
