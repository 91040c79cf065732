#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "native.h"
#include "terminal.h"

namespace quendril {

namespace {

// The drawn terminal, for a signal handler that must hand it back.
volatile int drawn_terminal = -1;

// A terminal that says it cannot move the cursor.
bool IsDumb() {
  const char* term = std::getenv("TERM");
  return term == nullptr || *term == '\0' || std::string_view(term) == "dumb";
}

bool SizeOf(int fd, int* columns, int* rows) {
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

}  // namespace

FileHandle OpenTerminal(bool* plain_lines) {
  const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  int columns = 0, rows = 0;
  // A terminal that does not know its size is taken for the PC's 80 x 25.
  const bool small =
      SizeOf(fd, &columns, &rows) && (columns < Screen::kColumns || rows < Screen::kRows);
  const bool plain = small || IsDumb();
  if (!plain) drawn_terminal = fd;
  *plain_lines = plain;
  return FileHandle{fd};
}

bool StandardErrorShowsScreen() {
  // Only the controlling terminal, which the screen is drawn on, has a session.
  return ::isatty(STDERR_FILENO) == 1 && ::tcgetsid(STDERR_FILENO) != -1;
}

void LeaveTerminalFromSignal() {
  static constexpr char kLeave[] = "\x1b[0m\r\n";
  if (drawn_terminal >= 0) {
    const ssize_t ignored = ::write(drawn_terminal, kLeave, sizeof kLeave - 1);
    (void)ignored;
  }
}

int native::WriteToTerminal(FileHandle terminal, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(static_cast<int>(terminal.Native), bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return 0;
}

FileHandle StandardOutputHandle() { return FileHandle{STDOUT_FILENO}; }

bool StandardOutputSize(int* columns, int* rows) { return SizeOf(STDOUT_FILENO, columns, rows); }

}  // namespace quendril
