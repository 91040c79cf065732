#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "files.h"
#include "process.h"
#include "screen.h"

namespace quendril {
namespace {

void WriteStandardOutput(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

// The exit status is one byte; every code the program raises fits in it.
int ExitStatusOf(int code) { return code < 0 || code > 255 ? 255 : code; }

extern "C" void OnInterrupt(int signal_number) {
  DiscardPendingBulletin();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

void CheckIo(IoStatus status, Screen& screen) {
  if (!status.Failed()) return;
  screen.Finish();
  DiscardPendingBulletin();
  WriteStandardOutput(FormatRuntimeError(status));
  std::exit(ExitStatusOf(status.Code));
}

void EndRun(int status, Screen& screen) {
  screen.Finish();
  DiscardPendingBulletin();
  std::exit(ExitStatusOf(status));
}

void InstallInterruptCleanup() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    ::sigaction(signal_number, &action, nullptr);
  }
  // A closed standard output must not cost the runtime-error line's exit status.
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace quendril
