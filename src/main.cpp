// The run from start to end: banner, files, scan, ranking, bulletin, close.
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bbsconfig.h"
#include "boardpath.h"
#include "bulletin.h"
#include "commandline.h"
#include "console.h"
#include "dosboxconf.h"
#include "ranking.h"
#include "runend.h"
#include "terminal.h"
#include "userscan.h"

namespace quendril {
namespace {

constexpr const char* kUsage =
    "usage: quendril [-C DIR] [--dosbox FILE] [2]\n"
    "Makes the top-ten-users bulletin of a Renegade BBS. Run it in the BBS's\n"
    "directory: it reads RENEGADE.DAT and USERS.DAT, ranks the users by calls +\n"
    "posts + uploads, and writes QUENDRIL.ASC in the misc directory that\n"
    "RENEGADE.DAT names, in place of the old one only once the new one is whole.\n"
    "\n"
    "  2              exchange the two shading colours of the bulletin's boxes\n"
    "  -C DIR         run in the BBS directory DIR, as if started there\n"
    "  --dosbox FILE  take the DOS drives from the mount lines of the [autoexec]\n"
    "                 section of the board's DOSBox configuration FILE\n"
    "  --help         show this text (also -h and /?)\n"
    "  --version      show the version\n"
    "\n"
    "Exit status: 0 when the new bulletin is in place; otherwise the system's\n"
    "error number, 100 for a file that ends inside a record, or 101 for a full\n"
    "disk. A runtime-error line on standard output names the check that failed.\n"
    "QUENDRIL_DRIVE_C=/srv/dos (any drive letter) sets where a DOS drive's root\n"
    "is, before any DOSBox configuration. See quendril(1).\n";

// Asked for help or the version, the program answers and touches nothing.
int Answer(CommandLine::Question asked) {
  const std::string_view text =
      asked == CommandLine::Question::Help ? kUsage : "quendril " QUENDRIL_VERSION "\n";
  return System().WriteStandardOutput(WithSystemLineEnds(text)) == 0 ? 0 : 1;
}

// A command line the run cannot follow ends it before anything is drawn or
// opened, with one line on standard error, wherever that goes.
[[noreturn]] void RefuseCommandLine(const std::string& why, int code) {
  std::string line = "quendril: " + why;
  line += System().LineEnd();
  System().WriteStandardError(line);
  System().EndProcess(code);
  std::abort();  // a wrapper of the system's exit may not return
}

// The board's place: its directory (-C), entered before anything is opened,
// and the roots of its drives set by QUENDRIL_DRIVE_<letter>.
BoardPlace EnterBoard(const CommandLine& line) {
  BoardPlace place = CurrentBoardPlace();
  std::string failed;
  if (const int code = EnterBoardDirectories(line.Directories, place, &failed)) {
    RefuseCommandLine("cannot enter the BBS directory " + failed + " (-C): " + ErrorText(code),
                      code);
  }
  return place;
}

// The DOSBox configuration's drives beneath those the variables set. It is
// one of the board's own files, so it is read once the run acts as the
// board's owner.
void TakeDosBoxDrives(const CommandLine& line, BoardPlace& place, Screen& screen) {
  if (line.DosBoxConfig.empty()) return;
  DosBoxDrives drives;
  if (const int code = ReadDosBoxConfig(line.DosBoxConfig, &drives)) {
    EndRun(code, screen,
           "quendril: cannot read the DOSBox configuration " + line.DosBoxConfig +
               " (--dosbox): " + ErrorText(code));
  }
  for (const std::string& note : drives.Notes) LogNote(line.DosBoxConfig + ", " + note);
  place.DriveRoot = WithDosBoxDrives(std::move(place.DriveRoot), std::move(drives));
}

}  // namespace

}  // namespace quendril

// Memory that runs out where no step looks for it ends the run as any
// failure does, not by an abort.
int main(int argc, char** argv) try {
  using namespace quendril;
  OpenClosedStandardStreams();
  const CommandLine line = ReadCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
  if (line.Asked != CommandLine::Question::None) return Answer(line.Asked);
  if (!line.Problem.empty()) RefuseCommandLine(line.Problem, errors::Invalid());
  InstallInterruptCleanup();
  CatchMemoryShortage();
  ChooseFailureLog();
  for (const std::string& ignored : line.Ignored) LogNote(IgnoredArgumentNote(ignored));
  BoardPlace place = EnterBoard(line);
  ControllingTerminal terminal = OpenControllingTerminal();
  // A stop must hand the terminal back from the first thing drawn on it.
  if (terminal.Writer) CatchStops();
  Screen screen(std::move(terminal.Writer), terminal.Plain);
  EndRunIfFailed(ShowTitle(screen), screen);

  const Shades shades = ChooseShades(line.HasFirstArgument ? line.FirstArgument.c_str() : nullptr);
  BbsFiles files;
  EndRunIfFailed(ActAsBoardOwner(place), screen);
  TakeDosBoxDrives(line, place, screen);
  const OpenOutcome opened = OpenFiles(std::move(place), files);
  for (const std::string& note : files.Bulletin.Notes()) LogNote(note);
  if (opened.Refused()) {
    // The one failure the run reports in its own words: a BBS file that
    // cannot be opened. The log gets where it looked and why.
    EndRunIfFailed(ShowMessage(screen, opened.Message, opened.MessageSite), screen);
    EndRun(opened.Code, screen, opened.Log);
  }
  // A stored path that leads nowhere the bulletin may be made says why first.
  EndRunIfFailed(opened.Status, screen, opened.Log);
  if (const std::string note = FenceRun(files); !note.empty()) LogNote(note);

  KeptUsers kept;
  ScanResult scan;
  EndRunIfFailed(ScanUsers(screen, files.Users, *files.Config.Layout, kept, scan), screen);
  TopTen top;
  EndRunIfFailed(RankUsers(files.Users, *files.Config.Layout, kept, top), screen);

  EndRunIfFailed(WriteBulletin(files.Bulletin, top, shades), screen);
  EndRunIfFailed(CloseFiles(files), screen);
  EndRun(0, screen);
} catch (const std::bad_alloc&) {
  quendril::EndWantingMemory();
}
