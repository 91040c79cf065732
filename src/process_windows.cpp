#include <windows.h>
// After windows.h.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "files.h"
#include "process.h"
#include "terminal.h"

namespace quendril {
namespace {

void WriteHandle(DWORD which, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(which);
  while (!text.empty()) {
    DWORD put = 0;
    if (!::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) ||
        put == 0) {
      return;
    }
    text.remove_prefix(put);
  }
}

// Ctrl-C, Ctrl-Break, a closed console window, a logoff or a shutdown: the
// unfinished bulletin goes, then the system ends the process as it would.
BOOL WINAPI OnConsoleEvent(DWORD) {
  DiscardPendingFile();
  LeaveTerminalFromSignal();
  return FALSE;
}

}  // namespace

void WriteStandardOutput(std::string_view text) { WriteHandle(STD_OUTPUT_HANDLE, text); }

void WriteStandardError(std::string_view text) { WriteHandle(STD_ERROR_HANDLE, text); }

void EndProcess(int status) { std::exit(status); }

void UseBinaryStandardOutput() { ::_setmode(::_fileno(stdout), _O_BINARY); }

void OpenClosedStandardStreams() {
  // Handles are never reused for the standard streams here; a missing one
  // only needs somewhere harmless for what is written to it.
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = ::GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    const HANDLE null =
        ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) ::SetStdHandle(which, null);
  }
}

void InstallInterruptCleanup() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace quendril
