#include "main.h"

#include <string_view>

#include "bulletin.h"
#include "console.h"
#include "ranking.h"
#include "terminal.h"
#include "userscan.h"

namespace quendril {

Shades ChooseShades(const char* first_argument) {
  if (first_argument != nullptr && std::string_view(first_argument) == "2") return {"09", "00"};
  return {"00", "09"};
}

IoStatus CloseFiles(BbsFiles& files) {
  const std::string& bulletin = files.BulletinPath;
  if (const int code = files.Users.Close())
    return Check(code, IoSite::UsersClosed, files.UsersPath);
  if (const int code = files.Bulletin.Flush())
    return Check(code, IoSite::BulletinFlushed, bulletin);
  if (const int code = files.Bulletin.Sync()) return Check(code, IoSite::BulletinSynced, bulletin);
  if (const int code = files.Bulletin.Close()) return Check(code, IoSite::BulletinClosed, bulletin);
  return Check(files.Bulletin.Publish(), IoSite::BulletinPublished, bulletin);
}

}  // namespace quendril

int main(int argc, char** argv) {
  using namespace quendril;
  OpenClosedStandardStreams();
  InstallInterruptCleanup();
  KeepFailureLog(!StandardErrorShowsScreen());
  Screen screen(OpenControllingTerminal());
  CheckIo(ShowTitle(screen), screen);

  const Shades shades = ChooseShades(argc > 1 ? argv[1] : nullptr);
  BbsFiles files;
  CheckIo(OpenFiles(screen, CurrentBoardPlace(), files), screen);

  StandingsTable table;
  ScanResult scan;
  CheckIo(ScanUsers(screen, files.Users, *files.Config.Layout, table, scan), screen);
  const auto kept = static_cast<int32_t>(table.size());
  SortStandings(table, 0, kept - 1, TopPositionsFrom(kept));
  const TopTen top = SelectTopTen(table);

  CheckIo(WriteBulletin(files.Bulletin, top, shades), screen);
  // The last drawing call left the terminal's cursor where the model's is, so
  // there is nothing more to send.
  CheckIo(CloseFiles(files), screen);
  return 0;
}
