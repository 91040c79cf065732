#include "runend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "files.h"
#include "screen.h"
#include "standings.h"
#include "terminal.h"
#include "text.h"

namespace quendril {
namespace {

// What standard error gets: nothing while it is the terminal the screen is
// drawn on, which is told directly.
enum class FailureLog { None, Plain, Dated };
FailureLog failure_log = FailureLog::None;

// The code a failure is shown and ends with: the program's own short read
// and short write as the 100 and 101 of old.
int ShownCode(int code) {
  if (code == kShortRead) return 100;
  if (code == kShortWrite) return 101;
  return code;
}
// What throwing a std::bad_alloc takes, with room to spare.
constexpr size_t kRoomToThrow = 1024;

// The exit status is one byte; every code the program raises fits in it.
int ExitStatusOf(int code) {
  const int shown = ShownCode(code);
  return shown < 0 || shown > 255 ? 255 : shown;
}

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
    case IoSite::OwnerTaken:
      return "cannot act as the owner of";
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
  if (status.Site == IoSite::BulletinRefused && status.Code == errors::Changed()) {
    return "another file took its place after it was checked";
  }
  return ErrorText(status.Code);
}

// The one change that mends a failure, where there is one that always does.
std::string RemedyFor(const IoStatus& status) {
  if (status.Site != IoSite::BulletinCreated || status.Path.empty()) return {};
  const std::string directory = DirectoryOf(status.Path);
  const std::string folder = ShownPath(directory);
  if (status.Code == errors::NotFound() || status.Code == errors::PathNotFound()) {
    // A name no folder could have was read from damaged bytes; a Windows
    // log's backslashes are no sign of it.
    if (PrintableText(directory) != directory) {
      return "the bulletin directory stored in RENEGADE.DAT is damaged; set it again in the BBS";
    }
    if (IsLinkToNothing(directory)) {
      return folder +
             " is a link that leads nowhere: mend it or correct the bulletin directory "
             "stored in RENEGADE.DAT";
    }
    return "make the folder " + folder +
           " or correct the bulletin directory stored in RENEGADE.DAT";
  }
  if (status.Code == errors::AccessDenied()) {
    return "run quendril as a user who may write in " + folder;
  }
  return {};
}

// Whether standard error is the stream that the journal reads, which
// JOURNAL_STREAM names as "device:inode".
bool IsTheJournal(const FileInfo& error) {
  std::string stream;
  if (!error.Exists || !System().EnvironmentVariable("JOURNAL_STREAM", &stream)) return false;
  return stream == std::to_string(error.Device) + ":" + std::to_string(error.Number);
}

std::string Now() {
  int minutes_east = 0;
  const int64_t seconds = System().Now(&minutes_east);
  return FormatLogDate(seconds, minutes_east);
}

// The calendar date of a day counted from 1970-01-01, in the Gregorian
// calendar carried back as far as need be.
struct Date {
  int64_t Year;
  int Month;
  int Day;
};
Date DateOfDay(int64_t day) {
  // Years from March, so that a leap day ends its year; eras of 400 years.
  const int64_t shifted = day + 719468;
  const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const int64_t of_era = shifted - era * 146097;
  const int64_t year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
  const int64_t day_of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_from_march = (5 * day_of_year + 2) / 153;
  const int day_of_month = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  const int month =
      static_cast<int>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day_of_month};
}

// Tells the person: on the terminal, below the handed-back screen, and in the
// log.
void Explain(Screen& screen, std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  screen.LineBelow(line);
  LogFailure(std::string(line) + "\n");
}

// "005 at 0003:0003": the code in three digits and the check's location.
std::string CodeAndLocation(const IoStatus& status) {
  const auto site = static_cast<uint32_t>(status.Site);
  char text[32];
  std::snprintf(text, sizeof text, "%03d at %04X:%04X", ShownCode(status.Code),
                static_cast<unsigned>(site >> 16), static_cast<unsigned>(site & 0xFFFF));
  return text;
}

}  // namespace

std::string FormatRuntimeError(const IoStatus& status) {
  return "Runtime error " + CodeAndLocation(status) + ".\r\n";
}

std::string RuntimeErrorName(const IoStatus& status) {
  return "runtime error " + CodeAndLocation(status);
}

std::string FormatFailureLine(const IoStatus& status) {
  std::string line = "quendril: " + RuntimeErrorName(status) + ": ";
  line += ActionAt(status.Site);
  if (!status.Path.empty()) {
    line += ' ';
    line += ShownPath(status.Path);
  }
  line += ": " + ReasonFor(status);
  if (const std::string remedy = RemedyFor(status); !remedy.empty()) line += "; " + remedy;
  line += '\n';
  return line;
}

std::string FormatLogDate(int64_t seconds, int minutes_east) {
  constexpr int64_t kDay = 86400;
  const int64_t local = seconds + int64_t{minutes_east} * 60;
  const int64_t day = (local >= 0 ? local : local - (kDay - 1)) / kDay;
  const int64_t second_of_day = local - day * kDay;
  const Date date = DateOfDay(day);
  const int east = minutes_east < 0 ? -minutes_east : minutes_east;
  char text[96];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                static_cast<long long>(date.Year), date.Month, date.Day,
                static_cast<int>(second_of_day / 3600), static_cast<int>(second_of_day / 60 % 60),
                static_cast<int>(second_of_day % 60), minutes_east < 0 ? '-' : '+', east / 60,
                east % 60);
  return text;
}

void ChooseFailureLog() {
  if (StandardErrorShowsScreen()) {
    failure_log = FailureLog::None;
    return;
  }
  FileInfo error;
  bool terminal = false;
  if (System().InfoOfStandardError(&error, &terminal) != 0) error = {};
  failure_log = terminal || IsTheJournal(error) ? FailureLog::Plain : FailureLog::Dated;
}

void LogFailure(const std::string& line) {
  if (failure_log == FailureLog::None) return;
  std::string text;
  if (failure_log == FailureLog::Dated) {
    text = Now();
    if (!text.empty()) text += ' ';
  }
  text += line;
  // Lines are made with LF; the system's own text may want CR LF.
  if (text.ends_with('\n')) {
    text.pop_back();
    text += System().LineEnd();
  }
  System().WriteStandardError(text);
}

void LogNote(const std::string& text) { LogFailure("quendril: " + PrintableText(text) + "\n"); }

void EndRunIfFailed(const IoStatus& status, Screen& screen, std::string_view why) {
  if (!status.Failed()) return;
  // The line starts on a fresh line in the terminal's own colours, where a
  // shell's prompt follows it.
  screen.Leave();
  DiscardPendingFile();
  System().WriteStandardOutput(FormatRuntimeError(status));
  // A step that knows more than the system's words says it in their place.
  Explain(screen, why.empty() ? FormatFailureLine(status) : why);
  EndProcess(ExitStatusOf(status.Code));
}

void EndRun(int status, Screen& screen, std::string_view why) {
  screen.Leave();
  DiscardPendingFile();
  if (!why.empty()) Explain(screen, why);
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
  if (failure_log != FailureLog::None) {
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

// A closed stream's number would be the next file the run opens, and what
// is meant for the stream would go into that file: the bulletin, or a file
// of the board. So each is filled first, from the null device, or where
// there is none (a bare chroot or container), with something that takes no
// writes; a run that can do neither ends here, before it opens anything.
void OpenClosedStandardStreams() {
  for (int stream = 0; stream <= 2; ++stream) {
    if (!System().StandardStreamIsClosed(stream)) continue;
    FileHandle filler;
    int code = System().OpenNullDevice(stream == 0, &filler);
    if (code != 0) code = System().OpenInert(&filler);
    if (code == 0) code = System().FillStandardStream(stream, &filler);
    if (code != 0) EndProcess(ExitStatusOf(code));
  }
}

namespace {

SignalPlan PlanFor(const EndingSignal& signal) {
  // nohup, or a batch file that ignores a signal, meant it.
  if (signal.IgnoredAtStart) return SignalPlan::kLeave;
  // A closed standard output must not cost the runtime-error line's exit
  // status, and a file-size limit is a failed write like a full disk.
  return signal.Cause == SignalCause::kStop ? SignalPlan::kCatch : SignalPlan::kIgnore;
}

void OnStop() {
  DiscardPendingFile();
  LeaveTerminalFromSignal();
}

bool stops_caught = false;

}  // namespace

void InstallInterruptCleanup() {
  System().PlanEndingSignals(
      CauseBit(SignalCause::kClosedPipe) | CauseBit(SignalCause::kFileSizeLimit), PlanFor, OnStop);
  SetNamingGuard(CatchStops);
}

// Catching every signal that can stop a process costs a call each, some
// sixty, as much as the rest of a small board's run beyond reading and
// writing: so they are caught only once a stop would leave something behind.
void CatchStops() {
  if (stops_caught) return;
  stops_caught = true;
  System().PlanEndingSignals(CauseBit(SignalCause::kStop), PlanFor, OnStop);
}

}  // namespace quendril
