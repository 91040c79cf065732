#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "posix_calls.h"
#include "terminal.h"

namespace quendril {

namespace {

ScreenSink SinkTo(int fd) {
  return [fd](std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t put = sys::WriteConsole(fd, bytes.data(), bytes.size());
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      bytes.remove_prefix(static_cast<size_t>(put));
    }
    return 0;
  };
}

}  // namespace

ScreenSink OpenControllingTerminal() {
  const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  return SinkTo(fd);
}

bool StandardErrorShowsScreen() {
  // Only the controlling terminal, which the screen is drawn on, has a session.
  return ::isatty(STDERR_FILENO) == 1 && ::tcgetsid(STDERR_FILENO) != -1;
}

ScreenSink StandardOutputSink() { return SinkTo(STDOUT_FILENO); }

}  // namespace quendril
