#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "files.h"
#include "process.h"
#include "screen.h"
#include "terminal.h"

namespace quendril {
namespace {

// As much as the stream takes; a stream that takes nothing more is left.
void WriteAllTo(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text.remove_prefix(static_cast<size_t>(put));
  }
}

extern "C" void OnFatalSignal(int signal_number) {
  DiscardPendingFile();
  LeaveTerminalFromSignal();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Signals whose default does not end the process, and those that cannot be
// caught.
bool LeavesProcessRunning(int signal_number) {
  switch (signal_number) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      return true;
    default:
      return false;
  }
}

}  // namespace

void WriteStandardOutput(std::string_view text) { WriteAllTo(STDOUT_FILENO, text); }

void WriteStandardError(std::string_view text) { WriteAllTo(STDERR_FILENO, text); }

void EndProcess(int status) { std::exit(status); }

void UseBinaryStandardOutput() {}

void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the one just found closed.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

void InstallInterruptCleanup() {
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigfillset(&action.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (LeavesProcessRunning(signal_number)) continue;
    struct sigaction before {};
    if (::sigaction(signal_number, nullptr, &before) != 0) continue;
    // nohup, or a batch file that ignores a signal, meant it.
    if (before.sa_handler == SIG_IGN) continue;
    if (signal_number == SIGPIPE || signal_number == SIGXFSZ) {
      // A closed standard output must not cost the runtime-error line's exit
      // status, and a file-size limit is a failed write like a full disk.
      ::signal(signal_number, SIG_IGN);
      continue;
    }
    ::sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace quendril
