// How a run ends: the one check that every file and console operation goes
// through, and the exit status the process hands back to the BBS's batch file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "iostatus.h"

namespace quendril {

class Screen;

// "Runtime error 005 at 0003:0003." followed by CR LF.
std::string FormatRuntimeError(const IoStatus& status);

// "runtime error 005 at 0003:0003", as a log line names the failure.
std::string RuntimeErrorName(const IoStatus& status);

// The same failure as one line for a log, with what failed, on which file
// and why: "quendril: runtime error 002 at 0003:0003: cannot create
// misc/QUENDRIL.ASC: No such file or directory".
std::string FormatFailureLine(const IoStatus& status);

// Where the reasons are told, decided once at the start. The terminal, plain
// or drawn, gets each failure's line below the screen once it is handed back.
// Standard error, unless it is that terminal, gets the line as a log does,
// with the date and time in front where nothing else gives them: not on a
// terminal, read as it comes, nor in the journal, which dates its lines
// itself (JOURNAL_STREAM names its stream).
void ChooseFailureLog();
// A line for the log alone.
void LogFailure(const std::string& line);
// Something the run did or could not do that is no failure, for the same
// log: "quendril: " and the text, as one line.
void LogNote(const std::string& text);

// "2026-12-24T04:30:01+01:00": a moment, given in seconds since 1970-01-01
// 00:00 UTC, as the local time of a zone so many minutes ahead of UTC.
std::string FormatLogDate(int64_t seconds, int minutes_east);

// Returns when the operation succeeded. Otherwise hands the screen back,
// writes the runtime-error line to standard output, tells why (the given
// line, where the step knows more than the system's words, else what
// failed and the system's reason), throws away the
// unfinished bulletin and ends the process with the code as exit status.
void EndRunIfFailed(const IoStatus& status, Screen& screen, std::string_view why = {});

// Ends the process with the given status after handing the screen back,
// telling why where there is a line that says it, and throwing away an
// unfinished bulletin.
[[noreturn]] void EndRun(int status, Screen& screen, std::string_view why = {});

// Ends the run when memory runs out where no step checks for it, once the
// run's objects are gone: the runtime-error line for NoMemory() at
// MemoryTaken, made without taking memory, and the unfinished bulletin
// thrown away.
[[noreturn]] void EndWantingMemory();

// Memory that runs out makes the step that asked for it fail, as a
// std::bad_alloc; where even the little that throwing it takes is gone, the
// run ends at once by EndWantingMemory() instead of an abort.
void CatchMemoryShortage();

// Opens each of the standard streams that is closed on the null device, so
// that no file the run opens can take its place and receive what is meant for
// it; without a null device, on something that takes no writes; and where
// neither can be opened the run ends at once. Must come before anything else
// is opened.
void OpenClosedStandardStreams();

// Removes an unfinished bulletin when a signal ends the run (Ctrl-C, hang-up,
// kill, a timer or CPU limit), so that the BBS keeps showing the last good
// one, and hands the terminal back; the process then ends by that signal. A
// signal that was ignored when the run began stays ignored. A file-size limit
// makes the write fail instead, and a closed pipe a write.
//
// Such a stop is caught only from when it would leave something behind:
// from CatchStops(), which the run calls once it has a terminal, and which
// the bulletin calls before it makes a named file that stays named while it
// is written. Until then a stop ends the run at once, as it would anyway,
// and an unnamed file goes with it. The moment between naming a finished
// unnamed file and putting it in place is held from stops instead.
void InstallInterruptCleanup();
void CatchStops();

}  // namespace quendril
