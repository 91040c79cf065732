// The run from start to end: banner, files, scan, ranking, bulletin, close.
#include <cstdio>
#include <new>
#include <string_view>
#include <utility>

#include "bbsconfig.h"
#include "bulletin.h"
#include "console.h"
#include "ranking.h"
#include "runend.h"
#include "terminal.h"
#include "userscan.h"

namespace quendril {
namespace {

constexpr const char* kUsage =
    "usage: quendril [2]\n"
    "Makes the top-ten-users bulletin of a Renegade BBS. Run it in the BBS's\n"
    "directory: it reads RENEGADE.DAT and USERS.DAT, ranks the users by calls +\n"
    "posts + uploads, and writes QUENDRIL.ASC in the misc directory that\n"
    "RENEGADE.DAT names, in place of the old one only once the new one is whole.\n"
    "\n"
    "  2          exchange the two shading colours of the bulletin's boxes\n"
    "  --help     show this text (also -h and /?)\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 when the new bulletin is in place; otherwise the system's\n"
    "error number, 100 for a file that ends inside a record, or 101 for a full\n"
    "disk. A runtime-error line on standard output names the check that failed.\n"
    "QUENDRIL_DRIVE_C=/srv/dos (any drive letter) sets where a DOS drive's root\n"
    "is. See quendril(1).\n";

// Asked for help or the version, the program answers and touches nothing.
bool AnswersQuestion(std::string_view argument) {
  if (argument == "--help" || argument == "-h" || argument == "/?") {
    std::fputs(kUsage, stdout);
    return true;
  }
  if (argument == "--version") {
    std::fputs("quendril " QUENDRIL_VERSION "\n", stdout);
    return true;
  }
  return false;
}

}  // namespace

}  // namespace quendril

// Memory that runs out where no step looks for it ends the run as any
// failure does, not by an abort.
int main(int argc, char** argv) try {
  using namespace quendril;
  OpenClosedStandardStreams();
  if (argc > 1 && AnswersQuestion(argv[1])) return std::fflush(stdout) == 0 ? 0 : 1;
  InstallInterruptCleanup();
  CatchMemoryShortage();
  KeepFailureLog(!StandardErrorShowsScreen());
  ControllingTerminal terminal = OpenControllingTerminal();
  Screen screen(std::move(terminal.Writer), terminal.Plain);
  CheckIo(ShowTitle(screen), screen);

  const Shades shades = ChooseShades(argc > 1 ? argv[1] : nullptr);
  BbsFiles files;
  const OpenOutcome opened = OpenFiles(CurrentBoardPlace(), files);
  if (opened.Refused()) {
    // The one failure the run reports in its own words: a BBS file that
    // cannot be opened. The log gets where it looked and why.
    CheckIo(ShowMessage(screen, opened.Message, opened.MessageSite), screen);
    LogFailure(opened.Log);
    EndRun(opened.Code, screen);
  }
  // A stored path that leads nowhere the bulletin may be made says why first.
  if (opened.Status.Failed() && !opened.Log.empty()) LogFailure(opened.Log);
  CheckIo(opened.Status, screen);
  FenceRun(files);

  KeptUsers kept;
  ScanResult scan;
  CheckIo(ScanUsers(screen, files.Users, *files.Config.Layout, kept, scan), screen);
  TopTen top;
  CheckIo(RankUsers(files.Users, *files.Config.Layout, kept, top), screen);

  CheckIo(WriteBulletin(files.Bulletin, top, shades), screen);
  CheckIo(CloseFiles(files), screen);
  EndRun(0, screen);
} catch (const std::bad_alloc&) {
  quendril::EndWantingMemory();
}
