#include "runend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "files.h"
#include "screen.h"
#include "standings.h"
#include "terminal.h"

namespace quendril {
namespace {

bool keep_failure_log = false;
// What throwing a std::bad_alloc takes, with room to spare.
constexpr size_t kRoomToThrow = 1024;

// The exit status is one byte; every code the program raises fits in it.
int ExitStatusOf(int code) { return code < 0 || code > 255 ? 255 : code; }

// The system's exit, which no wrapper of it may return from.
[[noreturn]] void EndProcess(int status) {
  System().EndProcess(status);
  std::abort();
}

std::string_view ActionAt(IoSite site) {
  switch (site) {
    case IoSite::ConfigRead:
    case IoSite::UserRecordRead:
      return "cannot read";
    case IoSite::ConfigMeasured:
    case IoSite::ConfigIdentified:
    case IoSite::UsersIdentified:
    case IoSite::BulletinInspected:
    case IoSite::BulletinFollowed:
      return "cannot look at";
    case IoSite::BulletinOpened:
      return "cannot open for writing";
    case IoSite::BulletinLocked:
      return "cannot lock the new file beside";
    case IoSite::BulletinModeTaken:
      return "cannot give the old mode and owner to the new";
    case IoSite::BulletinRefused:
      return "will not replace";
    case IoSite::BulletinNamed:
      return "cannot name the new";
    case IoSite::ConfigClosed:
    case IoSite::UsersClosed:
    case IoSite::BulletinClosed:
      return "cannot close";
    case IoSite::BulletinCreated:
      return "cannot create";
    case IoSite::UsersMeasured:
    case IoSite::UsersEndTested:
      return "cannot measure";
    case IoSite::UsersKept:
      return "cannot keep every user of";
    case IoSite::UsersNumbered:
      return "cannot rank every user of";
    case IoSite::BulletinWritten:
    case IoSite::BulletinFlushed:
      return "cannot write";
    case IoSite::BulletinSynced:
      return "cannot sync";
    case IoSite::BulletinPublished:
      return "cannot put in place";
    default:
      return "cannot draw on the terminal";
  }
}

// A stored path may hold any byte; a log line keeps to printable ASCII and
// shows the rest as \xNN, so that it stays one readable line.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

std::string ReasonFor(const IoStatus& status) {
  if (status.Code == kShortRead) return "the file ends inside a record";
  if (status.Code == kShortWrite) return "the disk took fewer bytes than written";
  if (status.Site == IoSite::UsersNumbered) {
    return "it holds more than the " + std::to_string(uint64_t{StandingKey::kMaxIndex} + 1) +
           " records the ranking can hold";
  }
  if (status.Site == IoSite::BulletinRefused && status.Code == errors::Invalid()) {
    return "that is a file the run reads";
  }
  return ErrorText(status.Code);
}

// "005 at 0003:0003": the code in three digits and the check's location.
std::string CodeAndLocation(const IoStatus& status) {
  const auto site = static_cast<uint32_t>(status.Site);
  char text[32];
  std::snprintf(text, sizeof text, "%03d at %04X:%04X", status.Code,
                static_cast<unsigned>(site >> 16), static_cast<unsigned>(site & 0xFFFF));
  return text;
}

}  // namespace

std::string FormatRuntimeError(const IoStatus& status) {
  return "Runtime error " + CodeAndLocation(status) + ".\r\n";
}

std::string FormatFailureLine(const IoStatus& status) {
  std::string line = "quendril: runtime error " + CodeAndLocation(status) + ": ";
  line += ActionAt(status.Site);
  if (!status.Path.empty()) {
    line += ' ';
    line += Printable(status.Path);
  }
  line += ": " + ReasonFor(status) + "\n";
  return line;
}

void KeepFailureLog(bool keep) { keep_failure_log = keep; }

void LogFailure(const std::string& line) {
  if (!keep_failure_log) return;
  // Lines are made with LF; the system's own text may want CR LF.
  std::string text = line;
  if (text.ends_with('\n')) {
    text.pop_back();
    text += System().LineEnd();
  }
  System().WriteStandardError(text);
}

void LogNote(const std::string& text) { LogFailure("quendril: " + Printable(text) + "\n"); }

void CheckIo(const IoStatus& status, Screen& screen) {
  if (!status.Failed()) return;
  // The line starts on a fresh line in the terminal's own colours, where a
  // shell's prompt follows it.
  screen.Leave();
  DiscardPendingFile();
  System().WriteStandardOutput(FormatRuntimeError(status));
  LogFailure(FormatFailureLine(status));
  EndProcess(ExitStatusOf(status.Code));
}

void EndRun(int status, Screen& screen) {
  screen.Leave();
  DiscardPendingFile();
  EndProcess(ExitStatusOf(status));
}

void EndWantingMemory() {
  DiscardPendingFile();
  const IoStatus status{errors::NoMemory(), IoSite::MemoryTaken, {}};
  const auto site = static_cast<uint32_t>(status.Site);
  const unsigned module = site >> 16, check = site & 0xFFFF;
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", status.Code, module,
                check);
  System().WriteStandardOutput(line);
  if (keep_failure_log) {
    std::snprintf(line, sizeof line, "quendril: runtime error %03d at %04X:%04X: out of memory",
                  status.Code, module, check);
    System().WriteStandardError(line);
    System().WriteStandardError(System().LineEnd());
  }
  EndProcess(ExitStatusOf(status.Code));
}

void CatchMemoryShortage() {
  std::set_new_handler([] {
    if (void* room = std::malloc(kRoomToThrow)) {
      std::free(room);
      throw std::bad_alloc();
    }
    EndWantingMemory();
  });
}

void OpenClosedStandardStreams() { System().OpenClosedStandardStreams(); }

void InstallInterruptCleanup() {
  System().CatchInterrupts([] {
    DiscardPendingFile();
    LeaveTerminalFromSignal();
  });
}

}  // namespace quendril
